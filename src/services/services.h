// The eighteen exports as the library itself declares and defines them.
//
// In the Windows build the seventeen system names come from <windows.h>. The
// library's sources are compiled with _KERNEL32_ and _USER32_ defined, which
// makes mingw-w64's headers declare those functions without dllimport, so
// each definition here meets the SDK's own declaration: a difference in a
// type, a qualifier or the calling convention fails to compile.
//
// The native build (the tests under the sanitizers, fuzzing) has no
// <windows.h>: the declarations below stand in, in the types of
// platform/windows_types.h.
#pragma once

#include "platform/windows_types.h"

#if !defined(_WIN32)

extern "C" {

int WINAPI MultiByteToWideChar(UINT CodePage, DWORD dwFlags, LPCSTR lpMultiByteStr, int cbMultiByte,
                               LPWSTR lpWideCharStr, int cchWideChar);
int WINAPI WideCharToMultiByte(UINT CodePage, DWORD dwFlags, LPCWSTR lpWideCharStr, int cchWideChar,
                               LPSTR lpMultiByteStr, int cbMultiByte, LPCSTR lpDefaultChar, LPBOOL lpUsedDefaultChar);
BOOL WINAPI OemToCharBuffA(LPCSTR lpszSrc, LPSTR lpszDst, DWORD cchDstLength);
BOOL WINAPI OemToCharA(LPCSTR lpszSrc, LPSTR lpszDst);
BOOL WINAPI IsCharUpperA(CHAR ch);
BOOL WINAPI IsCharLowerA(CHAR ch);
BOOL WINAPI IsCharAlphaA(CHAR ch);
LANGID WINAPI GetUserDefaultLangID(void);
LANGID WINAPI GetSystemDefaultLangID(void);
int WINAPI GetLocaleInfoA(LCID Locale, LCTYPE LCType, LPSTR lpLCData, int cchData);
int WINAPI CompareStringA(LCID Locale, DWORD dwCmpFlags, LPCSTR lpString1, int cchCount1, LPCSTR lpString2,
                          int cchCount2);
DWORD WINAPI CharUpperBuffA(LPSTR lpsz, DWORD cchLength);
LPSTR WINAPI CharUpperA(LPSTR lpsz);
BOOL WINAPI CharToOemBuffA(LPCSTR lpszSrc, LPSTR lpszDst, DWORD cchDstLength);
BOOL WINAPI CharToOemA(LPCSTR lpszSrc, LPSTR lpszDst);
DWORD WINAPI CharLowerBuffA(LPSTR lpsz, DWORD cchLength);
LPSTR WINAPI CharLowerA(LPSTR lpsz);

}  // extern "C"

#endif

// The library's own export, defined (not imported) here.
extern "C" int WINAPI GetANSICharset(void);
