// morvalin-bind: binds the seventeen system names that a 32-bit Windows
// program imports to morvalin.dll, on disk, and gives the original back.
// Exit codes: 0 done (for --check: no selected name left to the system),
// 1 --check found selected names still bound to the system, 2 error.
//
// A run reads and checks everything first: the input, what it becomes, the
// DLL to copy, every destination, the report. Only then does it write, the
// backup first and the output last; a failure on the way takes back what the
// run made.

#include <CLI/CLI.hpp>
#include <cstdio>
#include <string>
#include <vector>

#include "bind.h"
#include "bundled_dll.h"
#include "imports.h"
#include "names.h"
#include "output.h"
#include "pe_image.h"
#include "platform.h"
#include "printable.h"
#include "report.h"
#include "restore.h"
#include "summary.h"

#ifndef MORVALIN_BIND_VERSION
#define MORVALIN_BIND_VERSION "unknown"
#endif

namespace {

using mvbind::Fail;
using mvbind::Result;
using mvbind::platform::FileInfo;
using mvbind::platform::Kind;

constexpr int kExitLeft = 1;
constexpr int kExitError = 2;

// One line on standard error about `file`.
void Say(const std::string &file, const std::string &text) {
    const std::string name = file.empty() ? std::string() : mvbind::Printable(file) + ": ";
    mvbind::platform::Print("morvalin-bind: " + name + mvbind::Printable(text) + "\n", true);
}

int Error(const std::string &file, const std::string &reason) {
    Say(file, reason);
    return kExitError;
}

bool ParseNames(const std::vector<std::string> &names, mvbind::Selection &selection, std::string &bad) {
    selection = 0;
    for (const std::string &item : names) {
        const int index = mvbind::SharedNameIndex(item);
        if (index < 0) {
            bad = item;
            return false;
        }
        selection |= mvbind::Selection{1} << index;
    }
    return true;
}

// The summary of a file whose first `size` bytes hold every section.
Result<mvbind::Summary> SummarizeBytes(const std::uint8_t *data, std::size_t size, std::size_t file_size,
                                       const std::string &target) {
    Result<mvbind::PeImage> img = mvbind::ReadPeImage(data, size);
    if (!img.ok()) return Fail(img.error());
    Result<mvbind::ImportTables> imports = mvbind::ReadImports(*img);
    if (!imports.ok()) return Fail(imports.error());
    Result<mvbind::Summary> summary = mvbind::Summarize(*img, *imports, target);
    if (summary.ok()) summary->overlay = file_size - img->end_of_sections;
    return summary;
}

struct Options {
    std::string file;
    std::string out;
    bool check = false;
    bool json = false;
    bool in_place = false;
    bool no_backup = false;
    bool restore = false;
    std::vector<std::string> only;
    std::vector<std::string> except;
    std::string dll = "morvalin.dll";
    bool strip_signature = false;
    bool clear_force_integrity = false;
    bool keep_changes = false;
    bool copy_dll = false;
    std::string dll_from;
};

mvbind::ReportInput Report(const Options &o, mvbind::Selection selection, const mvbind::Summary &summary) {
    mvbind::ReportInput in;
    in.file = o.file;
    in.target = o.dll;
    in.selection = selection;
    in.summary = summary;
    return in;
}

// A file that the run will write, once everything has been checked.
struct Planned {
    std::string name;     // the file that a message names
    std::string failure;  // what a message says first, when not only the reason
    std::string path;     // where it goes: the name with its links followed
    std::vector<mvbind::Span> pieces;
    mvbind::WriteOptions how;
    bool is_new = false;  // nothing was there: removed again if a later write fails
};

// Where a file named `name` is written, and what is there now. A failure
// for anything that is not a regular file, or not yet one.
Result<std::string> Destination(const std::string &name, FileInfo &there) {
    Result<std::string> path = mvbind::platform::FollowLinks(name);
    if (!path.ok()) return Fail(path.error());
    Result<FileInfo> seen = mvbind::platform::Inspect(*path);
    if (!seen.ok()) return Fail(seen.error());
    if (seen->kind == Kind::kOther) {
        const std::string through = *path == name ? std::string() : ", through the link to " + *path;
        return Fail("not a regular file (" + seen->what + through + "), so the output cannot take its place");
    }
    there = *seen;
    return *path;
}

// The notes about how a destination is written: through a link, or in
// place of a file with other names.
void NoteDestination(const std::string &name, const std::string &path, const FileInfo &there,
                     std::vector<std::string> &notes) {
    if (path != name)
        notes.push_back(mvbind::Printable(name) + " is a symbolic link: the file it names, " + mvbind::Printable(path) +
                        ", is written, and the link is kept.");
    if (there.kind == Kind::kRegular && there.links > 1)
        notes.push_back(mvbind::Printable(name) + " had " + std::to_string(there.links - 1) +
                        " other name(s) (hard links): a new file takes its place, as every output does, so those "
                        "names keep the file as it was.");
}

// The DLL that --copy-dll puts beside the output, when it is not there
// already; `copy` is left empty then.
int PlanDllCopy(const Options &o, const std::string &beside, const FileInfo &input, const FileInfo &output,
                std::vector<std::uint8_t> &dll, std::string &from, Planned &copy) {
    from = o.dll_from;
    if (from.empty()) {
        Result<std::string> bundled = mvbind::FindBundledDll();
        if (!bundled.ok()) return Error("", bundled.error());
        from = *bundled;
    }
    FileInfo source;
    Result<std::vector<std::uint8_t>> read = mvbind::ReadWholeFile(from, &source);
    if (!read.ok()) return Error(from, read.error() + " (give --dll-from PATH)");
    dll = std::move(*read);
    Result<mvbind::PeImage> img = mvbind::ReadPeImage(dll.data(), dll.size());
    if (!img.ok()) return Error(from, img.error());
    if ((img->file_header.characteristics & mvbind::pe::kFileDll) == 0) return Error(from, "not a DLL");
    const std::string name = mvbind::platform::FolderOf(beside) + o.dll;
    // Compared without regard to case, as Windows names are.
    if (mvbind::EqualsIgnoreCase(name, beside))
        return Error(name, "--copy-dll would put the DLL where the output goes");
    FileInfo there;
    Result<std::string> path = Destination(name, there);
    if (!path.ok()) return Error(name, path.error());
    if (mvbind::SameFile(there, input) || mvbind::SameFile(there, output))
        return Error(name, "--copy-dll would put the DLL in place of the program");
    if (there.kind == Kind::kRegular) {
        Result<std::vector<std::uint8_t>> now = mvbind::ReadWholeFile(*path);
        if (now.ok() && *now == dll) return 0;
    }
    copy.name = name;
    copy.path = *path;
    copy.pieces = {{dll.data(), dll.size()}};
    copy.how.mode = source.mode;
    copy.is_new = there.kind == Kind::kMissing;
    return 0;
}

// Writes the planned files in order. On a failure the files that the run
// made are removed again, so that a rerun finds things as they were.
int WriteAll(const std::vector<Planned> &files) {
    std::vector<const Planned *> made;
    for (const Planned &f : files) {
        Result<std::string> w = mvbind::WriteAtomically(f.path, f.pieces, f.how);
        if (!w.ok()) {
            for (const Planned *m : made) mvbind::platform::Remove(m->path);
            return Error(f.name, f.failure.empty() ? w.error() : f.failure + " (" + w.error() + ")");
        }
        if (!w->empty()) Say(f.path, "note: " + *w);
        if (f.is_new) made.push_back(&f);
    }
    return 0;
}

// --check, or FILE alone: the report, and whether names are left.
int Check(const Options &o, mvbind::Selection selection, const std::vector<std::uint8_t> &input) {
    Result<mvbind::Summary> summary = SummarizeBytes(input.data(), input.size(), input.size(), o.dll);
    if (!summary.ok()) return Error(o.file, summary.error());
    // A dry run, so that --check fails on a file that binding would refuse;
    // a signature is only noted here.
    mvbind::BindOptions trial;
    trial.selection = selection;
    trial.dll = o.dll;
    trial.strip_signature = true;
    trial.clear_force_integrity = true;
    trial.keep_changes = o.keep_changes;
    Result<mvbind::BindOutput> bound = mvbind::Bind(input, trial);
    if (!bound.ok()) return Error(o.file, bound.error());
    const mvbind::ReportInput report = Report(o, selection, *summary);
    mvbind::platform::Print(o.json ? mvbind::JsonReport(report) : mvbind::TextReport(report));
    return mvbind::LeftToSystem(*summary, selection) != 0 ? kExitLeft : 0;
}

int Run(const Options &o) {
    mvbind::Selection selection = mvbind::kAllNames;
    std::string bad;
    if (!o.only.empty() && !ParseNames(o.only, selection, bad))
        return Error("", "--only: " + bad + " is not one of the seventeen names");
    if (!o.except.empty()) {
        mvbind::Selection excluded = 0;
        if (!ParseNames(o.except, excluded, bad))
            return Error("", "--except: " + bad + " is not one of the seventeen names");
        selection = mvbind::kAllNames & ~excluded;
    }
    if (selection == 0) return Error("", "the selection leaves no name to bind");
    const bool writes = o.in_place || !o.out.empty();
    if (o.check && writes) return Error("", "--check changes nothing; it takes no -o or --in-place");
    if (o.restore && !writes) return Error("", "--restore needs -o OUT or --in-place");
    if (o.copy_dll && !writes) return Error("", "--copy-dll needs -o OUT or --in-place");
    if (o.copy_dll && o.restore) return Error("", "--copy-dll is for binding: a restored file does not use the DLL");

    FileInfo input_info;
    Result<std::vector<std::uint8_t>> input = mvbind::ReadWholeFile(o.file, &input_info);
    if (!input.ok()) return Error(o.file, input.error());

    if (!writes) return Check(o, selection, *input);

    const std::string backup = o.file + ".orig";
    const bool keeps_backup = o.in_place && !o.no_backup;
    if (keeps_backup && mvbind::platform::Exists(backup))
        return Error(o.file, backup + " exists; move it away or give --no-backup");

    // What FILE becomes.
    mvbind::PieceFile restored;
    Result<mvbind::BindOutput> bound = Fail("");
    const mvbind::PieceFile *product = &restored;
    bool changed = true;
    bool changes_kept = false;
    if (o.restore) {
        Result<mvbind::Restored> original = mvbind::Restore(*input, o.keep_changes);
        if (!original.ok()) return Error(o.file, original.error());
        restored = std::move(original->file);
        changes_kept = original->changes_kept;
    } else {
        mvbind::BindOptions options;
        options.selection = selection;
        options.dll = o.dll;
        options.strip_signature = o.strip_signature;
        options.clear_force_integrity = o.clear_force_integrity;
        options.keep_changes = o.keep_changes;
        bound = mvbind::Bind(*input, options);
        if (!bound.ok()) return Error(o.file, bound.error());
        product = &bound->file;
        changed = bound->facts.changed;
    }

    // Where it goes, and what else is written.
    const std::string named = o.in_place ? o.file : o.out;
    FileInfo there;
    Result<std::string> target = Destination(named, there);
    if (!target.ok()) return Error(named, target.error());
    if (!o.in_place && mvbind::SameFile(there, input_info)) return Error(o.file, "OUT is FILE itself: use --in-place");
    const bool writes_output = changed || !o.in_place;
    std::vector<std::string> notes;
    if (writes_output) NoteDestination(named, *target, there, notes);

    std::vector<Planned> files;
    if (keeps_backup && writes_output) {
        Planned b{o.file, "cannot keep the original as " + backup, backup, {{input->data(), input->size()}}, {}, true};
        b.how.mode = input_info.mode;
        b.how.owner_from = &input_info;
        b.how.replace = false;
        files.push_back(std::move(b));
    }
    std::vector<std::uint8_t> dll;
    std::string dll_from;
    std::string dll_to;
    if (o.copy_dll) {
        Planned copy;
        if (PlanDllCopy(o, named, input_info, there, dll, dll_from, copy) != 0) return kExitError;
        dll_to = copy.name;
        if (!copy.path.empty()) files.push_back(std::move(copy));
    }
    if (writes_output) {
        Planned out{named, "", *target, product->Spans(), {}, there.kind == Kind::kMissing};
        out.how.mode = input_info.mode;
        if (o.in_place) out.how.owner_from = &input_info;
        files.push_back(std::move(out));
    }

    // The report, before anything is written.
    std::string report;
    const std::string written = writes_output ? named : std::string();
    if (o.restore) {
        const mvbind::RestoreInput in{o.file, written, restored.size(), changes_kept, notes};
        report = o.json ? mvbind::JsonReport(in) : mvbind::TextReport(in);
    } else {
        // The head of the output holds every section; what follows is overlay.
        const mvbind::Span first = bound->file.head.empty() ? bound->file.rest.front() : bound->file.Spans().front();
        Result<mvbind::Summary> summary = SummarizeBytes(first.data, first.size, bound->file.size(), o.dll);
        if (!summary.ok()) return Error(o.file, "internal error, nothing written: " + summary.error());
        // It describes what FILE becomes, so it names OUT.
        mvbind::ReportInput in = Report(o, selection, *summary);
        in.file = named;
        in.from = o.file;
        in.facts = &bound->facts;
        in.written = written;
        in.writing = notes;
        in.dll_copied_from = dll_to.empty() ? std::string() : dll_from;
        in.dll_copied_to = dll_to;
        report = o.json ? mvbind::JsonReport(in) : mvbind::TextReport(in);
    }

    if (WriteAll(files) != 0) return kExitError;
    mvbind::platform::Print(report);
    return 0;
}

int ParseAndRun(std::vector<std::string> args, Options &o) {
    CLI::App app{
        "Binds the seventeen system text functions that a 32-bit Windows program imports to "
        "morvalin.dll, on disk and reversibly.\nWith FILE alone it reports and changes nothing.",
        "morvalin-bind"};
    // Options are -x and --name only, so that /apps/x.exe is a path on
    // Windows too.
    app.allow_windows_style_options(false);
    app.add_option("FILE", o.file, "the program or DLL")->required();
    auto *check = app.add_flag("--check", o.check,
                               "report only (the default); exit 1 when a selected name is left to the system");
    app.add_flag("--json", o.json, "the report as one JSON object");
    auto *out = app.add_option("-o,--output", o.out, "write the rebound (or restored) copy to OUT; FILE is untouched");
    auto *in_place = app.add_flag("--in-place", o.in_place, "rewrite FILE, keeping FILE.orig");
    app.add_flag("--no-backup", o.no_backup, "with --in-place: keep no FILE.orig")->needs(in_place);
    app.add_flag("--restore", o.restore, "give back the original, byte for byte");
    auto *only = app.add_option("--only", o.only, "bind only these of the seventeen names")->delimiter(',');
    app.add_option("--except", o.except, "bind all seventeen but these")->delimiter(',')->excludes(only);
    app.add_option("--dll", o.dll, "the DLL to bind to (default morvalin.dll)");
    auto *strip =
        app.add_flag("--strip-signature", o.strip_signature, "allow a signed file: remove its Authenticode signature");
    app.add_flag("--clear-force-integrity", o.clear_force_integrity,
                 "with --strip-signature: clear FORCE_INTEGRITY, so that Windows loads the unsigned file")
        ->needs(strip);
    app.add_flag("--keep-changes", o.keep_changes,
                 "restore or rebind a file changed after binding, keeping the changes outside the bytes that "
                 "binding wrote");
    auto *copy = app.add_flag("--copy-dll", o.copy_dll,
                              "put morvalin.dll beside OUT (from beside the tool, ../share/morvalin/ or --dll-from)");
    app.add_option("--dll-from", o.dll_from, "where --copy-dll takes morvalin.dll from")->needs(copy);
    app.set_version_flag("--version", "morvalin-bind " MORVALIN_BIND_VERSION);
    out->excludes(in_place);
    check->excludes(out)->excludes(in_place);
#ifdef _WIN32
    // The help switch of Windows programs; no file can be called "?".
    for (std::size_t i = 1; i < args.size(); ++i)
        if (args[i] == "/?") {
            mvbind::platform::Print(app.help());
            return 0;
        }
#endif
    std::vector<char *> argv;
    for (std::string &a : args) argv.push_back(a.data());
    try {
        app.parse(static_cast<int>(argv.size()), argv.data());
    } catch (const CLI::Success &e) {
        return app.exit(e);
    } catch (const CLI::ParseError &e) {
        return Error("", std::string(e.what()) + " (see --help)");
    }
    return Run(o);
}

// Every failure, expected or not, is one line that names the file, and
// exit code 2.
int Main(std::vector<std::string> args) {
    Options o;
    try {
        return ParseAndRun(std::move(args), o);
    } catch (const std::bad_alloc &) {
        return Error(o.file, "out of memory");
    } catch (const std::exception &e) {
        return Error(o.file, std::string("internal error: ") + e.what());
    } catch (...) {
        return Error(o.file, "internal error");
    }
}

}  // namespace

#ifdef _WIN32
int wmain(int argc, wchar_t **argv) { return Main(mvbind::platform::Arguments(argc, argv)); }
#else
int main(int argc, char **argv) { return Main(std::vector<std::string>(argv, argv + argc)); }
#endif
