// The DLLs that Windows itself carries, as a program names them in its
// imports. A file that imports any other DLL (one of its own, or a runtime
// that it ships beside it) has code that binding this file does not reach.
#pragma once

#include <string_view>

namespace mvbind {

// Whether `dll` is one of Windows' own DLLs or an API set; case does not
// matter.
bool IsWindowsDll(std::string_view dll);

}  // namespace mvbind
