// The Windows types and declarations for the tests that the native and Wine
// builds share: <windows.h> when the tests run against the DLL, the core's
// own stand-ins natively.
#pragma once

#if defined(_WIN32)
#include <windows.h>
#else
#include "services/services.h"
#endif
