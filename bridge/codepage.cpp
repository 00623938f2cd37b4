// MultiByteToWideChar and WideCharToMultiByte: the fixed ANSI code page to
// morvalin.dll, every other code page to the system.
#include "reach.h"

using namespace bridge;

namespace {

// The code pages that mean the fixed ANSI code page: 0 (CP_ACP), its own
// number, and CP_THREAD_ACP in a thread whose locale the program has not set.
// morvalin.dll is asked for them as code page 0. CP_OEMCP, CP_MACCP and the
// rest stay the system's: the console, for one, converts in the system's OEM
// code page.
bool IsFixedCodePage(UINT CodePage) {
    if (CodePage == CP_ACP) return true;
    if (CodePage == CP_THREAD_ACP) return !ProgramSetThreadLocale();
    return CodePage == FixedAnsiCodePage();
}

}  // namespace

// Every code page but 0, which the exports below take first. Called with the
// exports' own arguments, as they lie on the stack.
extern "C" int WINAPI BridgeToUnits(UINT CodePage, DWORD dwFlags, LPCSTR lpMultiByteStr, int cbMultiByte,
                                    LPWSTR lpWideCharStr, int cchWideChar) {
    if (IsFixedCodePage(CodePage)) {
        if (!ReachesLibrary(&MorvalinMultiByteToWideChar, &::MultiByteToWideChar)) return Unreachable();
        return MorvalinMultiByteToWideChar(CP_ACP, dwFlags, lpMultiByteStr, cbMultiByte, lpWideCharStr, cchWideChar);
    }
    if (!ReachesSystem(&SystemMultiByteToWideChar, &::MultiByteToWideChar, &MorvalinMultiByteToWideChar))
        return Unreachable();
    return SystemMultiByteToWideChar(CodePage, dwFlags, lpMultiByteStr, cbMultiByte, lpWideCharStr, cchWideChar);
}

extern "C" int WINAPI BridgeToBytes(UINT CodePage, DWORD dwFlags, LPCWSTR lpWideCharStr, int cchWideChar,
                                    LPSTR lpMultiByteStr, int cbMultiByte, LPCSTR lpDefaultChar,
                                    LPBOOL lpUsedDefaultChar) {
    if (IsFixedCodePage(CodePage)) {
        if (!ReachesLibrary(&MorvalinWideCharToMultiByte, &::WideCharToMultiByte)) return Unreachable();
        return MorvalinWideCharToMultiByte(CP_ACP, dwFlags, lpWideCharStr, cchWideChar, lpMultiByteStr, cbMultiByte,
                                           lpDefaultChar, lpUsedDefaultChar);
    }
    if (!ReachesSystem(&SystemWideCharToMultiByte, &::WideCharToMultiByte, &MorvalinWideCharToMultiByte))
        return Unreachable();
    return SystemWideCharToMultiByte(CodePage, dwFlags, lpWideCharStr, cchWideChar, lpMultiByteStr, cbMultiByte,
                                     lpDefaultChar, lpUsedDefaultChar);
}

extern "C" {

// CP_ACP, by far the most common call, costs a test and a jump to
// morvalin.dll, with the guard on the slot: written out, since the compiler
// copies all of a stdcall function's arguments before a jump that leaves
// them where they are. Everything else goes to the functions above.
__attribute__((naked)) int WINAPI MultiByteToWideChar(UINT, DWORD, LPCSTR, int, LPWSTR, int) {
    asm("cmpl $0, 4(%esp)\n\t"  // CodePage, CP_ACP?
        "jne 1f\n\t"
        "movl __imp__MorvalinMultiByteToWideChar@24, %eax\n\t"
        "cmpl $_MultiByteToWideChar@24, %eax\n\t"  // the slot leads back here
        "je 1f\n\t"
        "jmp *%eax\n"
        "1:\n\t"
        "jmp _BridgeToUnits@24");
}

__attribute__((naked)) int WINAPI WideCharToMultiByte(UINT, DWORD, LPCWSTR, int, LPSTR, int, LPCSTR, LPBOOL) {
    asm("cmpl $0, 4(%esp)\n\t"
        "jne 1f\n\t"
        "movl __imp__MorvalinWideCharToMultiByte@32, %eax\n\t"
        "cmpl $_WideCharToMultiByte@32, %eax\n\t"
        "je 1f\n\t"
        "jmp *%eax\n"
        "1:\n\t"
        "jmp _BridgeToBytes@32");
}

}  // extern "C"
