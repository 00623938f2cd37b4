// What a binding is asked for: the mode, the target DLL and the names that
// go to it, and what it may change besides the imports.
#pragma once

#include <string>

#include "binding/names.h"
#include "common/result.h"

namespace mvbind {

struct BindOptions {
    Mode mode = Mode::kBridge;
    Selection selection = NamesOf(Mode::kBridge);  // of the names of the mode
    // The file name that the bound imports give: the bridge's, or with
    // Mode::kDirect morvalin.dll's (--dll names another).
    std::string dll = DefaultDll(Mode::kBridge);
    bool strip_signature = false;
    // Rebind a file that was changed after it was bound, keeping the
    // changes outside the bytes that binding wrote.
    bool keep_changes = false;
    // With strip_signature: clear FORCE_INTEGRITY, without which a file that
    // demands a signature is refused once it has none.
    bool clear_force_integrity = false;
};

// Whether `options` name a target that a binding can have: the DLL a plain
// file name, and not the name of morvalin's other DLL (the bridge imports
// morvalin.dll by its name, so under that name it would load itself; and
// morvalin.dll under the bridge's would stand where a copy of the bridge
// goes); the selection one of the mode's names. The reason when not. Every
// binding asks it (bind.cpp), and the command line asks it once first.
Status CheckTarget(const BindOptions &options);

}  // namespace mvbind
