// What a run is asked to do, as the work needs it: a plain record that the
// command line fills (main.cpp) and hands over, and that nothing of the
// options' spelling reaches.
#pragma once

#include <string>
#include <vector>

#include "binding/options.h"

namespace mvbind {

struct Request {
    enum class Mode {
        kCheck,    // report, change nothing
        kBind,     // write each file's binding
        kRestore,  // write each file's original
    };
    Mode mode = Mode::kCheck;
    std::vector<std::string> paths;  // files and folders, at least one
    // Where the outputs go when a run writes: in place of each file, or
    // `out` (the output file of one FILE; the folder of a set's copy).
    bool in_place = false;
    std::string out;
    bool keep_backup = true;  // in place: keep each original as FILE.orig
    BindOptions binding;      // the target DLL and the names; for kRestore, keep_changes
    // --copy-dll: the DLL beside each bound program, from `dll_from` or, when
    // that is "", from where the tool's own bundle keeps it.
    bool copy_dll = false;
    std::string dll_from;
    // --replace-dll: a copy may take the place of a file of the DLL's name
    // that is not a copy of the DLL, which is kept as FILE.orig.
    bool replace_dll = false;
    bool skip_refused = false;  // a set binds what it can and lists the rest
    bool json = false;
    unsigned jobs = 0;     // files worked on at once; 0: one a core
    bool progress = true;  // a progress line, where standard error is a terminal

    bool writes() const { return mode != Mode::kCheck; }
    bool restores() const { return mode == Mode::kRestore; }
};

}  // namespace mvbind
