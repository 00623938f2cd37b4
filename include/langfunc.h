/*
 * langfunc.h - morvalin.dll for a 32-bit Windows host, from C or C++.
 *
 * morvalin.dll exports eighteen functions. Seventeen carry the names,
 * argument lists and stdcall convention of the user32 and kernel32 text
 * functions, so their declarations are the system's own: this header includes
 * <windows.h> for them (before or after the host's own inclusion, either order
 * works). The host binds them to morvalin.dll by linking its import library
 * before user32 and kernel32, or at run time with GetProcAddress. A host that
 * defines NOUSER or NONLS before <windows.h> removes the system declarations
 * of the user32 or NLS names, and then has only GetANSICharset from here.
 *
 * The eighteenth, GetANSICharset, is the library's own and is declared here,
 * imported from morvalin.dll.
 *
 * The header defines one macro of its own, its include guard
 * MORVALIN_LANGFUNC_H.
 */
#ifndef MORVALIN_LANGFUNC_H
#define MORVALIN_LANGFUNC_H

#if !defined(_WIN32)
#error "langfunc.h is for 32-bit Windows hosts of morvalin.dll"
#endif

#include <windows.h>

#ifdef __cplusplus
extern "C" {
#endif

/* The character set that goes with the ANSI code page 1257: 186, BALTIC_CHARSET. */
__declspec(dllimport) int WINAPI GetANSICharset(void);

#ifdef __cplusplus
}
#endif

#endif /* MORVALIN_LANGFUNC_H */
