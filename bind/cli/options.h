// The command line's options in one list, with the name of the value each
// takes as the manual page spells it: main.cpp parses by it, and --help and
// the completions for bash, zsh and fish (completion.h) are made from it, so
// that none of them drifts from the options. The manual page's OPTIONS are
// held to --help by a test (tests/package/manual_page_test.sh).
#pragma once

#include <string>
#include <string_view>

namespace mvbind::cli {

// What the word after an option is, for the completions.
enum class Value {
    kNone,      // a flag
    kPath,      // a file or a folder
    kDll,       // a DLL file
    kDllName,   // a DLL's file name, no folder
    kNames,     // names of the list that the tool binds, comma-separated
    kNumber,    // a count
    kGenerate,  // one of the things that --generate makes
};

struct Option {
    std::string_view short_name;  // "-o", or ""
    std::string_view long_name;   // "--output"
    std::string_view value;       // "OUT"; "" for a flag
    Value kind;
    std::string_view help;  // a phrase, wrapped by the help
};

inline constexpr Option kOptions[] = {
    {"", "--check", "", Value::kNone, "report only (the default); exit 1 when a selected name is left to the system"},
    {"", "--json", "", Value::kNone, "the report as one JSON object"},
    {"-o", "--output", "OUT", Value::kPath,
     "write the bound (or restored) copy to OUT, or of a folder to the folder OUT; PATH is untouched"},
    {"", "--in-place", "", Value::kNone, "rewrite each file, keeping FILE.orig"},
    {"", "--no-backup", "", Value::kNone, "with --in-place: keep no FILE.orig"},
    {"", "--restore", "", Value::kNone, "give back the original, byte for byte"},
    {"", "--only", "NAME[,NAME...]", Value::kNames,
     "bind only these of the names (the twenty-four; with --direct, the seventeen)"},
    {"", "--except", "NAME[,NAME...]", Value::kNames, "bind all the names but these"},
    {"", "--direct", "", Value::kNone,
     "bind the seventeen names to morvalin.dll itself, for its exact answers and refusals, not through the bridge"},
    {"", "--dll", "NAME", Value::kDllName,
     "the file name that the bound imports give: the bridge's (default morvalin-bridge.dll), with --direct "
     "morvalin.dll's"},
    {"", "--strip-signature", "", Value::kNone, "allow a signed file: remove its Authenticode signature"},
    {"", "--clear-force-integrity", "", Value::kNone,
     "with --strip-signature: clear FORCE_INTEGRITY, so that Windows loads the unsigned file"},
    {"", "--keep-changes", "", Value::kNone,
     "restore or rebind a file changed after binding, keeping the changes outside the bytes that binding wrote"},
    {"", "--copy-dll", "", Value::kNone,
     "put the bridge and morvalin.dll (with --direct, morvalin.dll) beside OUT, or beside each bound .exe and DLL "
     "of a folder (from beside the tool, ../share/morvalin/ or --dll-from)"},
    {"", "--dll-from", "PATH", Value::kDll,
     "the morvalin.dll that --copy-dll copies, with morvalin-bridge.dll beside it"},
    {"", "--replace-dll", "", Value::kNone,
     "with --copy-dll: replace a file of a DLL's name that is not a copy of it, keeping it as FILE.orig"},
    {"", "--skip-refused", "", Value::kNone,
     "of a folder or several PATHs, bind the files that can be bound and list those refused"},
    {"-j", "--jobs", "N", Value::kNumber, "work on N files at once (default: one a core)"},
    {"-q", "--quiet", "", Value::kNone, "show no progress line on standard error"},
    {"", "--generate", "KIND", Value::kGenerate,
     "print the completion for bash, zsh or fish (KIND: complete-bash, complete-zsh, complete-fish)"},
    {"-h", "--help", "", Value::kNone, "print this help and exit"},
    {"", "--version", "", Value::kNone, "print the version and exit"},
};

// The option of that long name; every name main.cpp asks for is in the list.
const Option &OptionNamed(std::string_view long_name);
// Its names as CLI11 takes them: "-o,--output".
std::string Spelling(const Option &option);

// The help, no line wider than 80 columns.
std::string HelpText();

}  // namespace mvbind::cli
