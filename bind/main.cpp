// morvalin-bind: binds the seventeen system names that a 32-bit Windows
// program imports to morvalin.dll, on disk, and gives the original back.
// Exit codes: 0 done (for --check: no selected name left to the system),
// 1 --check found selected names still bound to the system, 2 error.

#include <CLI/CLI.hpp>
#include <cstdio>
#include <iostream>
#include <string>
#include <vector>

#include "bind.h"
#include "imports.h"
#include "names.h"
#include "output.h"
#include "pe_image.h"
#include "report.h"
#include "restore.h"
#include "summary.h"

#ifndef MORVALIN_BIND_VERSION
#define MORVALIN_BIND_VERSION "unknown"
#endif

namespace {

constexpr int kExitLeft = 1;
constexpr int kExitError = 2;

int Error(const std::string &file, const std::string &reason) {
    std::cerr << "morvalin-bind: " << (file.empty() ? "" : file + ": ") << reason << "\n";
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
mvbind::Result<mvbind::Summary> SummarizeBytes(const std::uint8_t *data, std::size_t size, std::size_t file_size,
                                               const std::string &target) {
    mvbind::Result<mvbind::PeImage> img = mvbind::ReadPeImage(data, size);
    if (!img.ok()) return mvbind::Fail(img.error());
    mvbind::Result<mvbind::ImportTables> imports = mvbind::ReadImports(*img);
    if (!imports.ok()) return mvbind::Fail(imports.error());
    mvbind::Result<mvbind::Summary> summary = mvbind::Summarize(*img, *imports, target);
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
    bool keep_changes = false;
    bool copy_dll = false;
    std::string dll_from;
};

// Writes `bytes` where the options say: OUT, or FILE in place with its
// backup. `original` is FILE's bytes as read.
mvbind::Result<std::string> Deliver(const Options &o, const mvbind::PieceFile &bytes,
                                    const std::vector<std::uint8_t> &original, bool changed) {
    if (!o.in_place) {
        if (mvbind::SameFile(o.out, o.file)) return mvbind::Fail("OUT is FILE itself: use --in-place");
        mvbind::Result<bool> w = mvbind::WriteAtomically(o.out, bytes.Spans(), o.file);
        if (!w.ok()) return mvbind::Fail(w.error());
        return o.out;
    }
    if (!changed) return std::string();
    if (!o.no_backup) {
        const std::string backup = o.file + ".orig";
        mvbind::Result<bool> b = mvbind::WriteNew(backup, original, o.file);
        if (!b.ok()) return mvbind::Fail("cannot keep the original as " + backup + " (" + b.error() + ")");
    }
    mvbind::Result<bool> w = mvbind::WriteAtomically(o.file, bytes.Spans(), o.file);
    if (!w.ok()) return mvbind::Fail(w.error());
    return o.file;
}

int CopyDll(const Options &o) {
    std::string from = o.dll_from;
    if (from.empty()) {
        const std::string tool = mvbind::ToolPath();
        if (tool.empty()) return Error("", "cannot tell where the tool is; give --dll-from PATH");
        from = mvbind::FolderOf(tool) + "morvalin.dll";
    }
    mvbind::Result<std::vector<std::uint8_t>> dll = mvbind::ReadWholeFile(from);
    if (!dll.ok()) return Error(from, dll.error() + " (give --dll-from PATH)");
    mvbind::Result<mvbind::PeImage> img = mvbind::ReadPeImage(dll->data(), dll->size());
    if (!img.ok()) return Error(from, img.error());
    if ((img->file_header.characteristics & mvbind::pe::kFileDll) == 0) return Error(from, "not a DLL");
    const std::string to = mvbind::FolderOf(o.in_place ? o.file : o.out) + o.dll;
    if (mvbind::FileExists(to)) {
        mvbind::Result<std::vector<std::uint8_t>> there = mvbind::ReadWholeFile(to);
        if (there.ok() && *there == *dll) return 0;
    }
    mvbind::Result<bool> w = mvbind::WriteAtomically(to, *dll, from);
    if (!w.ok()) return Error(to, w.error());
    std::cout << "Copied " << from << " to " << to << "\n";
    return 0;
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

    mvbind::Result<std::vector<std::uint8_t>> input = mvbind::ReadWholeFile(o.file);
    if (!input.ok()) return Error(o.file, input.error());

    if (o.restore) {
        mvbind::Result<mvbind::Restored> original = mvbind::Restore(*input, o.keep_changes);
        if (!original.ok()) return Error(o.file, original.error());
        if (o.in_place && !o.no_backup && mvbind::FileExists(o.file + ".orig"))
            return Error(o.file, o.file + ".orig exists; move it away or give --no-backup");
        mvbind::Result<std::string> to = Deliver(o, original->file, *input, true);
        if (!to.ok()) return Error(o.file, to.error());
        std::cout << o.file << ": restored the original (" << original->file.size() << " bytes) to " << *to << "\n";
        if (original->changes_kept)
            std::cout << "The file was changed after binding; the changes outside the bytes that binding wrote are "
                         "kept in the original.\n";
        return 0;
    }

    if (!writes) {
        mvbind::Result<mvbind::Summary> summary = SummarizeBytes(input->data(), input->size(), input->size(), o.dll);
        if (!summary.ok()) return Error(o.file, summary.error());
        // A dry run, so that --check fails on a file that binding would
        // refuse; a signature is only noted here.
        mvbind::BindOptions trial;
        trial.selection = selection;
        trial.dll = o.dll;
        trial.strip_signature = true;
        trial.keep_changes = o.keep_changes;
        mvbind::Result<mvbind::BindOutput> bound = mvbind::Bind(*input, trial);
        if (!bound.ok()) return Error(o.file, bound.error());
        mvbind::ReportInput report{o.file, o.dll, selection, *summary, nullptr, ""};
        std::cout << (o.json ? mvbind::JsonReport(report) : mvbind::TextReport(report));
        return mvbind::LeftToSystem(*summary, selection) != 0 ? kExitLeft : 0;
    }

    if (o.in_place && !o.no_backup && mvbind::FileExists(o.file + ".orig"))
        return Error(o.file, o.file + ".orig exists; move it away or give --no-backup");
    mvbind::BindOptions options;
    options.selection = selection;
    options.dll = o.dll;
    options.strip_signature = o.strip_signature;
    options.keep_changes = o.keep_changes;
    mvbind::Result<mvbind::BindOutput> bound = mvbind::Bind(*input, options);
    if (!bound.ok()) return Error(o.file, bound.error());
    // The head of the output holds every section; what follows is overlay.
    const mvbind::Span first = bound->file.head.empty() ? bound->file.rest.front() : bound->file.Spans().front();
    mvbind::Result<mvbind::Summary> summary = SummarizeBytes(first.data, first.size, bound->file.size(), o.dll);
    if (!summary.ok()) return Error(o.file, "internal error, nothing written: " + summary.error());
    mvbind::Result<std::string> to = Deliver(o, bound->file, *input, bound->facts.changed);
    if (!to.ok()) return Error(o.file, to.error());
    mvbind::ReportInput report{o.file, o.dll, selection, *summary, &bound->facts, *to};
    std::cout << (o.json ? mvbind::JsonReport(report) : mvbind::TextReport(report));
    if (o.copy_dll) return CopyDll(o);
    return 0;
}

}  // namespace

int main(int argc, char **argv) {
    CLI::App app{
        "Binds the seventeen system text functions that a 32-bit Windows program imports to "
        "morvalin.dll, on disk and reversibly.\nWith FILE alone it reports and changes nothing.",
        "morvalin-bind"};
    Options o;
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
    app.add_flag("--strip-signature", o.strip_signature, "allow a signed file: remove its Authenticode signature");
    app.add_flag("--keep-changes", o.keep_changes,
                 "restore or rebind a file changed after binding, keeping the changes outside the bytes that "
                 "binding wrote");
    auto *copy =
        app.add_flag("--copy-dll", o.copy_dll, "put morvalin.dll beside OUT (from beside the tool, or --dll-from)");
    app.add_option("--dll-from", o.dll_from, "where --copy-dll takes morvalin.dll from")->needs(copy);
    app.set_version_flag("--version", "morvalin-bind " MORVALIN_BIND_VERSION);
    out->excludes(in_place);
    check->excludes(out)->excludes(in_place);
    try {
        app.parse(argc, argv);
    } catch (const CLI::Success &e) {
        return app.exit(e);
    } catch (const CLI::ParseError &e) {
        std::cerr << "morvalin-bind: " << e.what() << " (see --help)\n";
        return kExitError;
    }
    try {
        return Run(o);
    } catch (const std::bad_alloc &) {
        return Error(o.file, "out of memory");
    }
}
