// The working files that a run which was stopped (killed, or cut off by a
// power loss) left beside the files it worked on: a temporary file that
// never took its place, or the copy of a file that it kept to put the file
// back. A later run knows them by their names (WorkingName), never takes
// one for a program, tells the user of each, and removes those of which it
// can prove that they hold nothing that is not elsewhere:
//
// - a temporary file, once the process that made it no longer runs: it
//   never took its place, so what it was written from is where it was;
// - a kept copy that holds the bytes of the file beside it, or those that
//   the file's undo record gives back, or the file's own original, or (of
//   the DLL that --copy-dll replaced) another copy of the same DLL.
//
// Any other is named, and the run ends before it writes.
#pragma once

#include <string>

#include "run/atomic_file.h"

namespace mvbind {

struct Leftover {
    std::string what;        // what it is, for the report
    bool removable = false;  // proved to hold nothing that is not elsewhere
    std::string reason;      // why it is not, for the message
};

// What the working file `w` at `place` is, and whether it can go.
Leftover JudgeLeftover(const Place &place, const WorkingName &w);

}  // namespace mvbind
