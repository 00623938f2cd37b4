// morvalin-bind: binds the system text functions that a 32-bit Windows
// program imports to morvalin-bridge.dll (or, with --direct, the seventeen
// of them to morvalin.dll), on disk, and gives the original back.
// Exit codes: 0 done (for --check: no selected name left to the system),
// 1 --check found selected names still bound to the system, 2 an error
// with every file as it was, 3 an error after writing began that left files
// changed, each named on standard error.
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
#include "cli/completion.h"
#include "cli/options.h"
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
    bool replace_dll = false;
    bool skip_refused = false;
    unsigned jobs = 0;  // 0: one a core
    bool quiet = false;

    bool writes() const { return in_place || !out.empty(); }
};

constexpr int kExitLeft = 1;
constexpr int kExitError = 2;
constexpr int kExitLeftChanged = 3;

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
        case Ending::Exit::kLeftChanged: return kExitLeftChanged;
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
    r.replace_dll = c.replace_dll;
    r.skip_refused = c.skip_refused;
    r.json = c.json;
    r.jobs = c.jobs;
    r.progress = !c.quiet;
    return r;
}

int ParseAndRun(std::vector<std::string> args, CommandLine &o) {
    using mvbind::cli::OptionNamed;
    using mvbind::cli::Spelling;
    CLI::App app{"", "morvalin-bind"};
    // Options are -x and --name only, so that /apps/x.exe is a path on
    // Windows too.
    app.allow_windows_style_options(false);
    // Every option is spelled as the list (cli/options.h) has it, which
    // also makes the help; CLI11 only parses.
    const auto flag = [&](std::string_view name, bool &into) {
        return app.add_flag(Spelling(OptionNamed(name)), into);
    };
    const auto option = [&](std::string_view name, auto &into) {
        return app.add_option(Spelling(OptionNamed(name)), into)->type_name(std::string(OptionNamed(name).value));
    };
    app.set_help_flag(Spelling(OptionNamed("--help")));
    app.add_option("PATH", o.paths)->required();
    auto *check = flag("--check", o.check);
    flag("--json", o.json);
    auto *out = option("--output", o.out);
    auto *in_place = flag("--in-place", o.in_place);
    flag("--no-backup", o.no_backup)->needs(in_place);
    flag("--restore", o.restore);
    auto *only = option("--only", o.only)->delimiter(',');
    option("--except", o.except)->delimiter(',')->excludes(only);
    flag("--direct", o.direct);
    option("--dll", o.dll);
    auto *strip = flag("--strip-signature", o.strip_signature);
    flag("--clear-force-integrity", o.clear_force_integrity)->needs(strip);
    flag("--keep-changes", o.keep_changes);
    auto *copy = flag("--copy-dll", o.copy_dll);
    option("--dll-from", o.dll_from)->needs(copy);
    flag("--replace-dll", o.replace_dll)->needs(copy);
    flag("--skip-refused", o.skip_refused);
    option("--jobs", o.jobs)->check(CLI::Range(1u, 4096u));
    flag("--quiet", o.quiet);
    // These two print and end the run as soon as they are read, before
    // CLI11 asks for a PATH.
    app.add_flag_callback(Spelling(OptionNamed("--version")), [] {
        mvbind::platform::Print("morvalin-bind " MORVALIN_BIND_VERSION "\n");
        throw CLI::Success();
    });
    std::vector<std::string> kinds(std::begin(mvbind::cli::kGenerateKinds), std::end(mvbind::cli::kGenerateKinds));
    app.add_option_function<std::string>(Spelling(OptionNamed("--generate")),
                                         [](const std::string &kind) {
                                             mvbind::platform::Print(*mvbind::cli::Generate(kind));
                                             throw CLI::Success();
                                         })
        ->check(CLI::IsMember(kinds));
    out->excludes(in_place);
    check->excludes(out)->excludes(in_place);
#ifdef _WIN32
    // The help switch of Windows programs; no file can be called "?".
    for (std::size_t i = 1; i < args.size(); ++i)
        if (args[i] == "/?") {
            mvbind::platform::Print(mvbind::cli::HelpText());
            return 0;
        }
#endif
    std::vector<char *> argv;
    for (std::string &a : args) argv.push_back(a.data());
    try {
        app.parse(static_cast<int>(argv.size()), argv.data());
    } catch (const CLI::CallForHelp &) {
        mvbind::platform::Print(mvbind::cli::HelpText());
        return 0;
    } catch (const CLI::Success &) {
        return 0;
    } catch (const CLI::ParseError &e) {
        return Error("", std::string(e.what()) + " (see --help)");
    }
    Result<Request> request = RequestOf(o);
    if (!request.ok()) return Error("", request.error());
    return Show(mvbind::Run(*request, [](const std::string &part) { mvbind::platform::Print(part); }));
}

// Started with a console of its own, from Explorer (files dropped on the
// tool, or a double-click), whose window closes as the tool ends: given
// paths alone, the report, then what binding them in place does and, if the
// user goes on, the binding with backups and the DLL beside each bound
// program; given nothing, the help; given options, the run they ask for.
int FromExplorer(const std::vector<std::string> &args, CommandLine &o) {
    using mvbind::platform::Print;
    if (args.size() == 1) {
        Print(mvbind::cli::HelpText());
        return 0;
    }
    for (std::size_t i = 1; i < args.size(); ++i)
        if (args[i].empty() || args[i][0] == '-' || args[i] == "/?") return ParseAndRun(args, o);
    const int checked = ParseAndRun(args, o);
    if (checked == 0) Print("\nNothing to bind.\n");
    if (checked != kExitLeft) return checked;
    Print(
        "\nmorvalin-bind can bind them in place: it keeps each file that it rewrites as\n"
        "FILE.orig beside it, and puts morvalin-bridge.dll and morvalin.dll beside each\n"
        "bound program.\n"
        "Go on? [y/N] ");
    const std::string answer = mvbind::platform::ReadLine();
    if (answer != "y" && answer != "Y" && answer != "yes") {
        Print("Nothing was written.\n");
        return checked;
    }
    std::vector<std::string> bind = {args.front(), "--in-place", "--copy-dll"};
    bind.insert(bind.end(), args.begin() + 1, args.end());
    CommandLine again;
    return ParseAndRun(bind, again);
}

// Every failure, expected or not, is one line that names the file, and
// exit code 2: the writes of a run take themselves back on one.
int Main(std::vector<std::string> args) {
    mvbind::platform::ReturnLargeBuffers();
    mvbind::platform::PrepareProcess();
    const bool own_console = mvbind::platform::ConsoleOfItsOwn();
    CommandLine o;
    const auto file = [&o] { return o.paths.size() == 1 ? o.paths.front() : std::string(); };
    int exit = kExitError;
    try {
        exit = own_console ? FromExplorer(args, o) : ParseAndRun(std::move(args), o);
    } catch (const std::bad_alloc &) {
        exit = Error(file(), "out of memory");
    } catch (const std::exception &e) {
        exit = Error(file(), std::string("internal error: ") + e.what());
    } catch (...) {
        exit = Error(file(), "internal error");
    }
    // Else the window would close before anyone could read it.
    if (own_console) {
        mvbind::platform::Print("\nPress a key to close this window.\n");
        mvbind::platform::WaitForKey();
    }
    return exit;
}

}  // namespace

#ifdef _WIN32
int wmain(int argc, wchar_t **argv) { return Main(mvbind::platform::Arguments(argc, argv)); }
#else
int main(int argc, char **argv) { return Main(std::vector<std::string>(argv, argv + argc)); }
#endif
