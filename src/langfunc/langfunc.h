/*
 * langfunc.h - the eighteen exports of morvalin.dll.
 *
 * Seventeen of them carry the names, argument lists and stdcall convention of
 * the user32 and kernel32 text functions; the eighteenth, GetANSICharset, is
 * the library's own. All of them answer for one fixed, compiled-in Estonian
 * locale.
 *
 * A Windows host gets the seventeen system declarations from <windows.h>
 * (included here, so either order of inclusion works) and binds them to
 * morvalin.dll by linking its import library before user32 and kernel32, or
 * at run time with GetProcAddress. Elsewhere, and inside the library itself,
 * this header declares all eighteen with types of the same size and meaning.
 * A Windows host that defines NOUSER or NONLS before <windows.h> removes the
 * system declarations of the user32 or NLS names, and then has only
 * GetANSICharset from here.
 */
#ifndef MORVALIN_LANGFUNC_H
#define MORVALIN_LANGFUNC_H

#if defined(_WIN32) && !defined(MORVALIN_BUILDING)

#include <windows.h>

#else

#include <stdint.h>

#if defined(__i386__) || defined(_M_IX86)
#ifndef WINAPI
#if defined(_MSC_VER)
#define WINAPI __stdcall
#else
#define WINAPI __attribute__((stdcall))
#endif
#endif
#else
/* Only 32-bit x86 has a separate stdcall convention. */
#ifndef WINAPI
#define WINAPI
#endif
#endif

typedef int BOOL;
typedef BOOL *LPBOOL;
typedef char CHAR;
typedef unsigned int UINT;
#if defined(_WIN32)
typedef unsigned long DWORD; /* 32 bits on Win32, and the type windows.h uses */
typedef wchar_t WCHAR;
#elif defined(__cplusplus)
typedef uint32_t DWORD;
typedef char16_t WCHAR;
#else
typedef uint32_t DWORD;
typedef uint_least16_t WCHAR;
#endif
typedef unsigned short LANGID;
typedef DWORD LCID;
typedef DWORD LCTYPE;
typedef CHAR *LPSTR;
typedef const CHAR *LPCSTR;
typedef WCHAR *LPWSTR;
typedef const WCHAR *LPCWSTR;

#ifdef __cplusplus
extern "C" {
#endif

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

#ifdef __cplusplus
}
#endif

#endif /* the seventeen system names */

#ifdef __cplusplus
extern "C" {
#endif

/* A Windows host imports it, as <windows.h> imports the system's names. */
#if defined(_WIN32) && !defined(MORVALIN_BUILDING)
#define MORVALIN_IMPORT __declspec(dllimport)
#else
#define MORVALIN_IMPORT
#endif

/* The character set that goes with the ANSI code page 1257: 186, BALTIC_CHARSET. */
MORVALIN_IMPORT int WINAPI GetANSICharset(void);

#ifdef __cplusplus
}
#endif

#endif /* MORVALIN_LANGFUNC_H */
