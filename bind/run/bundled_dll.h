// Where --copy-dll takes morvalin.dll from when no --dll-from names it:
// beside the tool, as the install tree and the Windows archive have both in
// bin/; else share/morvalin/ under the tool's own prefix, where the Debian
// package puts it beside /usr/bin/morvalin-bind.
#pragma once

#include <string>

#include "common/result.h"

namespace mvbind {

// The first of those places that holds a file, for the running tool; or a
// reason that names every place looked at.
Result<std::string> FindBundledDll();

}  // namespace mvbind
