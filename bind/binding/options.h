// What a binding is asked for: the target DLL and the names that go to it,
// and what it may change besides the imports.
#pragma once

#include <string>

#include "binding/names.h"

namespace mvbind {

struct BindOptions {
    Selection selection = kAllNames;
    std::string dll = "morvalin.dll";
    bool strip_signature = false;
    // Rebind a file that was changed after it was bound, keeping the
    // changes outside the bytes that binding wrote.
    bool keep_changes = false;
    // With strip_signature: clear FORCE_INTEGRITY, without which a file that
    // demands a signature is refused once it has none.
    bool clear_force_integrity = false;
};

}  // namespace mvbind
