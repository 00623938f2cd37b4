// How a run ends, as a value that only the top prints: the lines for
// standard error, the report for standard output after them, and the exit.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace mvbind {

// A line for the user about a file: "morvalin-bind: FILE: TEXT" ("TEXT"
// alone when it is about no one file).
struct Message {
    std::string file;
    std::string text;
};

// Where the report of a run that writes it as the run goes (a set's JSON)
// goes out, part by part: main prints each to standard output.
using ReportOut = std::function<void(const std::string &)>;

struct Ending {
    enum class Exit {
        kDone,   // for --check: no selected name left to the system
        kLeft,   // --check found selected names still bound to the system
        kError,  // an error, and every file is as it was before the run: the messages say what
        // An error after the run began to write that it could not take back
        // in full: files are left changed, and the messages name each.
        kLeftChanged,
    };
    Exit exit = Exit::kDone;
    std::vector<Message> messages;
    std::string report;
};

// A run that ends on `text` about `file`, with nothing written.
inline Ending Stopped(const std::string &file, const std::string &text) {
    Ending end;
    end.exit = Ending::Exit::kError;
    end.messages.push_back({file, text});
    return end;
}

}  // namespace mvbind
