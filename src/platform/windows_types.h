// The Windows types that the library's code is written in: in the Windows
// build <windows.h>'s own, natively (the tests under the sanitizers, fuzzing)
// a few typedefs of the same size and meaning. The kernels and the services
// include this; services/services.h adds the declarations of the exports.
#pragma once

#if defined(_WIN32)

#if !defined(_KERNEL32_) || !defined(_USER32_)
#error "the library's sources are compiled with _KERNEL32_ and _USER32_ defined"
#endif
#include <windows.h>

#else

#include <stdint.h>

#if defined(__i386__)
#define WINAPI __attribute__((stdcall))
#else
#define WINAPI  // only 32-bit x86 has a separate stdcall convention
#endif

typedef int BOOL;
typedef BOOL *LPBOOL;
typedef char CHAR;
typedef unsigned int UINT;
typedef uint32_t DWORD;
typedef char16_t WCHAR;
typedef unsigned short LANGID;
typedef DWORD LCID;
typedef DWORD LCTYPE;
typedef CHAR *LPSTR;
typedef const CHAR *LPCSTR;
typedef WCHAR *LPWSTR;
typedef const WCHAR *LPCWSTR;

#endif
