#include "cli/options.h"

#include <stdexcept>

namespace mvbind::cli {

namespace {

constexpr std::size_t kWidth = 80;
// Where an option's help starts: an option wider than this leaves its line
// to its name alone.
constexpr std::size_t kHelpColumn = 27;

// `text` in words, into lines that start `indent` columns in and end by
// kWidth; the first goes on after `line`, which reaches that column.
std::string Wrapped(std::string line, std::string_view text, std::size_t indent) {
    std::string out;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find(' ', start);
        if (end == std::string_view::npos) end = text.size();
        const std::string_view word = text.substr(start, end - start);
        const bool first = line.size() <= indent;
        if (!first && line.size() + 1 + word.size() > kWidth) {
            out += line + "\n";
            line = std::string(indent, ' ');
        }
        if (line.size() > indent) line += ' ';
        line += word;
        start = end + 1;
    }
    return out + line + "\n";
}

}  // namespace

const Option &OptionNamed(std::string_view long_name) {
    for (const Option &o : kOptions)
        if (o.long_name == long_name) return o;
    throw std::logic_error("no option " + std::string(long_name));
}

std::string Spelling(const Option &option) {
    std::string names(option.long_name);
    if (!option.short_name.empty()) names = std::string(option.short_name) + "," + names;
    return names;
}

std::string HelpText() {
    std::string out = "Usage: morvalin-bind [OPTIONS] PATH...\n\n";
    out += Wrapped("",
                   "Binds the system text functions that a 32-bit Windows program imports to "
                   "morvalin-bridge.dll, which answers from morvalin.dll and passes to the system what it refuses "
                   "by design (with --direct, the seventeen of them to morvalin.dll itself), on disk and "
                   "reversibly. With PATH alone it reports and changes nothing. A PATH that is a folder stands for "
                   "every program and DLL under it.",
                   0);
    out += "\nOptions:\n";
    for (const Option &o : kOptions) {
        std::string line = o.short_name.empty() ? "      " : "  " + std::string(o.short_name) + ", ";
        line += o.long_name;
        if (!o.value.empty()) line += " " + std::string(o.value);
        if (line.size() + 2 > kHelpColumn) {
            out += line + "\n";
            line.clear();
        }
        line.resize(kHelpColumn, ' ');
        out += Wrapped(line, o.help, kHelpColumn);
    }
    out += "\n";
    out += Wrapped("",
                   "Exit status: 0 done (for --check: no selected name left to the system); 1 when --check "
                   "finds selected names left to the system; 2 an error, every file as it was; 3 an error after "
                   "writing began, each file left changed named on standard error.",
                   0);
    return out;
}

}  // namespace mvbind::cli
