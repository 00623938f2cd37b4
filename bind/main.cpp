// morvalin-bind: binds the system text functions that a 32-bit Windows
// program imports to morvalin-bridge.dll (or, with --direct, the seventeen
// of them to morvalin.dll), on disk, and gives the original back.
// Exit codes: 0 done (for --check: no selected name left to the system),
// 1 --check found selected names still bound to the system, 2 error.
//
// The command line alone: the options are parsed into a plain record,
// which becomes the run's Request (run/request.h) once their combinations
// are checked, and the run (run/run.h) hands back how it ended, which is
// printed here and nowhere else.

#include <CLI/CLI.hpp>
#include <cstdio>
#include <string>
#include <vector>

#include "binding/names.h"
#include "binding/options.h"
#include "platform/platform.h"
#include "report/printable.h"
#include "run/run.h"

#ifndef MORVALIN_BIND_VERSION
#define MORVALIN_BIND_VERSION "unknown"
#endif

namespace {

using mvbind::Ending;
using mvbind::Request;
using mvbind::Result;
using mvbind::Selection;

// The options as the command line spells them.
struct CommandLine {
    std::vector<std::string> paths;
    std::string out;
    bool check = false;
    bool json = false;
    bool in_place = false;
    bool no_backup = false;
    bool restore = false;
    std::vector<std::string> only;
    std::vector<std::string> except;
    bool direct = false;
    std::string dll;  // "": the mode's
    bool strip_signature = false;
    bool clear_force_integrity = false;
    bool keep_changes = false;
    bool copy_dll = false;
    std::string dll_from;
    bool skip_refused = false;
    unsigned jobs = 0;  // 0: one a core
    bool quiet = false;

    bool writes() const { return in_place || !out.empty(); }
};

constexpr int kExitLeft = 1;
constexpr int kExitError = 2;

// One line on standard error about `file`: "morvalin-bind: FILE: TEXT".
void Say(const std::string &file, const std::string &text) {
    const std::string name = file.empty() ? std::string() : mvbind::Printable(file) + ": ";
    mvbind::platform::Print("morvalin-bind: " + name + mvbind::Printable(text) + "\n", true);
}

int Error(const std::string &file, const std::string &reason) {
    Say(file, reason);
    return kExitError;
}

// The messages, then the report; the exit code.
int Show(const Ending &end) {
    for (const mvbind::Message &m : end.messages) Say(m.file, m.text);
    if (!end.report.empty()) mvbind::platform::Print(end.report);
    switch (end.exit) {
        case Ending::Exit::kDone: return 0;
        case Ending::Exit::kLeft: return kExitLeft;
        case Ending::Exit::kError: return kExitError;
    }
    return kExitError;
}

Result<Selection> ParseNames(const std::vector<std::string> &names, const std::string &option, mvbind::Mode mode) {
    Selection selection = 0;
    for (const std::string &item : names) {
        const int index = mvbind::SharedNameIndex(item);
        if (index < 0)
            return mvbind::Fail(option + ": " + item + " is not one of the " +
                                (mode == mvbind::Mode::kDirect ? "seventeen" : "twenty-four") + " names");
        if ((mvbind::NamesOf(mode) >> index & 1) == 0)
            return mvbind::Fail(option + ": " + item + " is not one of the seventeen names: with --direct only " +
                                "those are bound, since morvalin.dll does not answer " + item);
        selection |= Selection{1} << index;
    }
    return selection;
}

// The selection that --only and --except make, or the reason it is wrong.
Result<Selection> SelectionOf(const CommandLine &c, mvbind::Mode mode) {
    Selection selection = mvbind::NamesOf(mode);
    if (!c.only.empty()) {
        Result<Selection> only = ParseNames(c.only, "--only", mode);
        if (!only.ok()) return only;
        selection = *only;
    }
    if (!c.except.empty()) {
        Result<Selection> excluded = ParseNames(c.except, "--except", mode);
        if (!excluded.ok()) return excluded;
        selection = mvbind::NamesOf(mode) & ~*excluded;
    }
    if (selection == 0) return mvbind::Fail("the selection leaves no name to bind");
    return selection;
}

// What the command line asks of a run, or why it asks for nothing sound.
Result<Request> RequestOf(const CommandLine &c) {
    const mvbind::Mode mode = c.direct ? mvbind::Mode::kDirect : mvbind::Mode::kBridge;
    Result<Selection> selection = SelectionOf(c, mode);
    if (!selection.ok()) return mvbind::Fail(selection.error());
    if (c.check && c.writes()) return mvbind::Fail("--check changes nothing; it takes no -o or --in-place");
    if (c.restore && !c.writes()) return mvbind::Fail("--restore needs -o OUT or --in-place");
    if (c.copy_dll && !c.writes()) return mvbind::Fail("--copy-dll needs -o OUT or --in-place");
    if (c.copy_dll && c.restore) return mvbind::Fail("--copy-dll is for binding: a restored file does not use the DLL");
    Request r;
    r.mode = !c.writes() ? Request::Mode::kCheck : c.restore ? Request::Mode::kRestore : Request::Mode::kBind;
    r.paths = c.paths;
    r.in_place = c.in_place;
    r.out = c.out;
    r.keep_backup = !c.no_backup;
    r.binding.mode = mode;
    r.binding.selection = *selection;
    r.binding.dll = c.dll.empty() ? mvbind::DefaultDll(mode) : c.dll;
    if (mvbind::Status target = mvbind::CheckTarget(r.binding); !target.ok())
        return mvbind::Fail("--dll " + c.dll + ": " + target.error());
    r.binding.strip_signature = c.strip_signature;
    r.binding.clear_force_integrity = c.clear_force_integrity;
    r.binding.keep_changes = c.keep_changes;
    r.copy_dll = c.copy_dll;
    r.dll_from = c.dll_from;
    r.skip_refused = c.skip_refused;
    r.json = c.json;
    r.jobs = c.jobs;
    r.progress = !c.quiet;
    return r;
}

int ParseAndRun(std::vector<std::string> args, CommandLine &o) {
    CLI::App app{
        "Binds the system text functions that a 32-bit Windows program imports to morvalin-bridge.dll, which "
        "answers from morvalin.dll and passes to the system what it refuses by design (with --direct: the "
        "seventeen of them to morvalin.dll itself), on disk and reversibly.\nWith PATH alone it reports and "
        "changes nothing. A PATH that is a folder stands for every program and DLL under it.",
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
    auto *only = app.add_option("--only", o.only, "bind only these of the names (twenty-four; seventeen with --direct)")
                     ->delimiter(',');
    app.add_option("--except", o.except, "bind all the names but these")->delimiter(',')->excludes(only);
    app.add_flag("--direct", o.direct,
                 "bind the seventeen names to morvalin.dll itself, for its exact answers and refusals, not through "
                 "the bridge");
    app.add_option("--dll", o.dll,
                   "the file name that the bound imports give: the bridge's (default morvalin-bridge.dll), with "
                   "--direct morvalin.dll's");
    auto *strip =
        app.add_flag("--strip-signature", o.strip_signature, "allow a signed file: remove its Authenticode signature");
    app.add_flag("--clear-force-integrity", o.clear_force_integrity,
                 "with --strip-signature: clear FORCE_INTEGRITY, so that Windows loads the unsigned file")
        ->needs(strip);
    app.add_flag("--keep-changes", o.keep_changes,
                 "restore or rebind a file changed after binding, keeping the changes outside the bytes that "
                 "binding wrote");
    auto *copy = app.add_flag("--copy-dll", o.copy_dll,
                              "put the bridge and morvalin.dll (with --direct, morvalin.dll) beside OUT, or beside "
                              "each bound .exe and DLL of a folder (from beside the tool, ../share/morvalin/ or "
                              "--dll-from)");
    app.add_option("--dll-from", o.dll_from,
                   "the path of morvalin.dll for --copy-dll to copy, with morvalin-bridge.dll beside it")
        ->needs(copy);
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
    Result<Request> request = RequestOf(o);
    if (!request.ok()) return Error("", request.error());
    return Show(mvbind::Run(*request));
}

// Every failure, expected or not, is one line that names the file, and
// exit code 2.
int Main(std::vector<std::string> args) {
    mvbind::platform::ReturnLargeBuffers();
    CommandLine o;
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
