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

extern "C" {

int WINAPI MultiByteToWideChar(UINT CodePage, DWORD dwFlags, LPCSTR lpMultiByteStr, int cbMultiByte,
                               LPWSTR lpWideCharStr, int cchWideChar) {
    if (IsFixedCodePage(CodePage)) {
        if (!ReachesLibrary(&MorvalinMultiByteToWideChar, &::MultiByteToWideChar)) return Unreachable();
        return MorvalinMultiByteToWideChar(CP_ACP, dwFlags, lpMultiByteStr, cbMultiByte, lpWideCharStr, cchWideChar);
    }
    if (!ReachesSystem(&SystemMultiByteToWideChar, &::MultiByteToWideChar, &MorvalinMultiByteToWideChar))
        return Unreachable();
    return SystemMultiByteToWideChar(CodePage, dwFlags, lpMultiByteStr, cbMultiByte, lpWideCharStr, cchWideChar);
}

int WINAPI WideCharToMultiByte(UINT CodePage, DWORD dwFlags, LPCWSTR lpWideCharStr, int cchWideChar,
                               LPSTR lpMultiByteStr, int cbMultiByte, LPCSTR lpDefaultChar, LPBOOL lpUsedDefaultChar) {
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

}  // extern "C"
