// morvalin-bind: binds the seventeen system names that a 32-bit Windows
// program imports to morvalin.dll, on disk, and gives the original back.
// Exit codes: 0 done (for --check: no selected name left to the system),
// 1 --check found selected names still bound to the system, 2 error.
//
// A run reads and checks everything first: the input, what it becomes, the
// DLL to copy, every destination, the report. Only then does it write, the
// backup first and the output last; a failure on the way takes back what the
// run made. One FILE is reported in full here; a folder, or several PATHs,
// is a set (run/set_run.h).

#include <CLI/CLI.hpp>
#include <cstdio>
#include <string>
#include <vector>

#include "run/set_run.h"
#include "binding/names.h"
#include "run/atomic_file.h"
#include "platform/platform.h"
#include "report/printable.h"
#include "report/file_report.h"
#include "run/transaction.h"
#include "run/work.h"

#ifndef MORVALIN_BIND_VERSION
#define MORVALIN_BIND_VERSION "unknown"
#endif

namespace {

using mvbind::Result;
using mvbind::RunOptions;
using mvbind::Selection;
using mvbind::platform::FileInfo;
using mvbind::platform::Kind;

constexpr int kExitLeft = 1;
constexpr int kExitError = 2;

int Error(const std::string &file, const std::string &reason) {
    mvbind::Say(file, reason);
    return kExitError;
}

mvbind::ReportInput Report(const RunOptions &o, Selection selection, const mvbind::Summary &summary) {
    mvbind::ReportInput in;
    in.file = o.paths.front();
    in.target = o.dll;
    in.selection = selection;
    in.summary = summary;
    return in;
}

// --check, or FILE alone: the report, and whether names are left.
int Check(const RunOptions &o, Selection selection, const std::vector<std::uint8_t> &input) {
    const std::string &file = o.paths.front();
    Result<mvbind::Summary> summary = mvbind::SummarizeBytes(input.data(), input.size(), input.size(), o.dll);
    if (!summary.ok()) return Error(file, summary.error());
    // A dry run, so that --check fails on a file that binding would refuse;
    // a signature is only noted here.
    RunOptions trial = o;
    trial.strip_signature = true;
    trial.clear_force_integrity = true;
    Result<mvbind::Product> bound = mvbind::MakeProduct(input, trial, selection);
    if (!bound.ok()) return Error(file, bound.error());
    const mvbind::ReportInput report = Report(o, selection, *summary);
    mvbind::platform::Print(o.json ? mvbind::JsonReport(report) : mvbind::TextReport(report));
    return mvbind::LeftToSystem(*summary, selection) != 0 ? kExitLeft : 0;
}

// One FILE: -o OUT or --in-place.
int RunFile(const RunOptions &o, Selection selection) {
    const std::string &file = o.paths.front();
    FileInfo input_info;
    Result<std::vector<std::uint8_t>> input = mvbind::ReadWholeFile(file, &input_info);
    if (!input.ok()) return Error(file, input.error());
    if (!o.writes()) return Check(o, selection, *input);

    // What FILE becomes.
    Result<mvbind::Product> product = mvbind::MakeProduct(*input, o, selection);
    if (!product.ok()) return Error(file, product.error());

    // Where it goes, and what else is written.
    const std::string named = o.in_place ? file : o.out;
    FileInfo there;
    Result<std::string> target = mvbind::Destination(named, there);
    if (!target.ok()) return Error(named, target.error());
    if (!o.in_place && mvbind::SameFile(there, input_info)) return Error(file, "OUT is FILE itself: use --in-place");
    const bool writes_output = product->changed || !o.in_place;
    const std::string backup = file + ".orig";
    bool keeps_backup = o.in_place && !o.no_backup && writes_output;
    // A FILE.orig beside a file restored in place that holds the original
    // is the backup that binding kept: the original takes FILE's place, with
    // its time, and the backup goes.
    FileInfo kept_original;
    bool backup_returns = false;
    if (o.in_place && o.restore && mvbind::platform::Exists(backup)) {
        Result<bool> holds = mvbind::FileHolds(backup, product->file().Spans());
        Result<FileInfo> info = mvbind::platform::Inspect(backup);
        backup_returns = holds.ok() && *holds && info.ok();
        if (backup_returns) kept_original = *info;
    }
    if (backup_returns) keeps_backup = false;
    if (keeps_backup && mvbind::platform::Exists(backup))
        return Error(file, backup + " exists; move it away or give --no-backup");
    std::vector<std::string> notes;
    if (writes_output) mvbind::NoteDestination(named, *target, there, notes);

    mvbind::DllSource dll;
    mvbind::DllCopy copy;
    if (o.copy_dll) {
        Result<mvbind::DllSource> source = mvbind::ReadDllSource(o);
        if (!source.ok()) return Error("", source.error());
        dll = std::move(*source);
        const std::string name = mvbind::platform::FolderOf(named) + o.dll;
        // Compared without regard to case, as Windows names are.
        if (mvbind::EqualsIgnoreCase(name, named))
            return Error(name, "--copy-dll would put the DLL where the output goes");
        Result<mvbind::DllCopy> planned = mvbind::PlanDllCopy(name, dll, {&input_info, &there});
        if (!planned.ok()) return Error(name, planned.error());
        copy = std::move(*planned);
    }

    // The report, before anything is written.
    std::string report;
    const std::string written = writes_output ? named : std::string();
    if (o.restore) {
        if (backup_returns)
            notes.push_back(mvbind::Printable(backup) +
                            ", the backup that binding kept, holds the original: it takes the file's place.");
        const mvbind::RestoreInput in{file, written, product->restored.size(), product->changes_kept, notes};
        report = o.json ? mvbind::JsonReport(in) : mvbind::TextReport(in);
    } else {
        Result<mvbind::Summary> summary = mvbind::SummarizeFile(product->file(), o.dll);
        if (!summary.ok()) return Error(file, "internal error, nothing written: " + summary.error());
        // It describes what FILE becomes, so it names OUT.
        mvbind::ReportInput in = Report(o, selection, *summary);
        in.file = named;
        in.from = file;
        in.facts = &product->bound->facts;
        in.written = written;
        in.writing = notes;
        in.dll_copied_from = o.copy_dll ? dll.from : std::string();
        in.dll_copied_to = o.copy_dll ? copy.name : std::string();
        report = o.json ? mvbind::JsonReport(in) : mvbind::TextReport(in);
    }

    // The DLL first, so that the output is the last write and needs no copy
    // kept to be taken back.
    mvbind::Transaction t;
    if (copy.needed) {
        mvbind::Status s = mvbind::WriteDllCopy(t, copy, dll, !writes_output);
        if (!s.ok()) return Error(copy.name, s.error());
    }
    if (writes_output) {
        mvbind::WriteOptions how;
        how.mode = input_info.mode;
        if (o.in_place) how.owner_from = &input_info;
        if (backup_returns) how.modified = kept_original.modified;
        mvbind::Original original;
        original.keep = keeps_backup;
        original.bytes = {{input->data(), input->size()}};
        original.info = input_info;
        original.backup = keeps_backup ? backup : std::string();
        const std::vector<mvbind::Span> bytes = product->file().Spans();
        const mvbind::Status s =
            there.kind == Kind::kMissing ? t.Create(*target, bytes, how) : t.Replace(*target, bytes, how, original);
        if (!s.ok()) {
            t.Rollback();
            return Error(named, s.error());
        }
        if (backup_returns) t.RemoveWhenDone(backup);
    }
    const mvbind::Status committed = t.Commit();
    for (const std::string &note : t.Notes()) mvbind::platform::Print("morvalin-bind: " + note + "\n", true);
    if (!committed.ok()) return Error(file, committed.error());
    mvbind::platform::Print(report);
    return 0;
}

int Run(const RunOptions &o) {
    Result<Selection> selection = mvbind::SelectionOf(o);
    if (!selection.ok()) return Error("", selection.error());
    if (o.check && o.writes()) return Error("", "--check changes nothing; it takes no -o or --in-place");
    if (o.restore && !o.writes()) return Error("", "--restore needs -o OUT or --in-place");
    if (o.copy_dll && !o.writes()) return Error("", "--copy-dll needs -o OUT or --in-place");
    if (o.copy_dll && o.restore) return Error("", "--copy-dll is for binding: a restored file does not use the DLL");
    if (mvbind::IsSet(o)) return mvbind::RunSet(o, *selection);
    return RunFile(o, *selection);
}

int ParseAndRun(std::vector<std::string> args, RunOptions &o) {
    CLI::App app{
        "Binds the seventeen system text functions that a 32-bit Windows program imports to "
        "morvalin.dll, on disk and reversibly.\nWith PATH alone it reports and changes nothing. A PATH that is a "
        "folder stands for every program and DLL under it.",
        "morvalin-bind"};
    // Options are -x and --name only, so that /apps/x.exe is a path on
    // Windows too.
    app.allow_windows_style_options(false);
    app.add_option("PATH", o.paths, "programs, DLLs, or folders of them")->required();
    auto *check = app.add_flag("--check", o.check,
                               "report only (the default); exit 1 when a selected name is left to the system");
    app.add_flag("--json", o.json, "the report as one JSON object");
    auto *out = app.add_option("-o,--output", o.out,
                               "write the rebound (or restored) copy to OUT, or of a folder to the folder OUT; "
                               "PATH is untouched");
    auto *in_place = app.add_flag("--in-place", o.in_place, "rewrite each file, keeping FILE.orig");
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
                              "put morvalin.dll beside OUT, or beside each bound .exe and DLL of a folder (from "
                              "beside the tool, ../share/morvalin/ or --dll-from)");
    app.add_option("--dll-from", o.dll_from, "where --copy-dll takes morvalin.dll from")->needs(copy);
    app.add_flag("--skip-refused", o.skip_refused,
                 "of a folder or several PATHs, bind the files that can be bound and list those refused");
    app.add_option("-j,--jobs", o.jobs, "work on N files at once (default: one a core)")
        ->type_name("N")
        ->check(CLI::Range(1u, 4096u));
    app.add_flag("-q,--quiet", o.quiet, "show no progress line on standard error");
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
    mvbind::platform::ReturnLargeBuffers();
    RunOptions o;
    const auto file = [&o] { return o.paths.size() == 1 ? o.paths.front() : std::string(); };
    try {
        return ParseAndRun(std::move(args), o);
    } catch (const std::bad_alloc &) {
        return Error(file(), "out of memory");
    } catch (const std::exception &e) {
        return Error(file(), std::string("internal error: ") + e.what());
    } catch (...) {
        return Error(file(), "internal error");
    }
}

}  // namespace

#ifdef _WIN32
int wmain(int argc, wchar_t **argv) { return Main(mvbind::platform::Arguments(argc, argv)); }
#else
int main(int argc, char **argv) { return Main(std::vector<std::string>(argv, argv + argc)); }
#endif
