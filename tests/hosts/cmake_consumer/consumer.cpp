// A C++ host that binds at load time through the installed package: the
// system's declarations from <windows.h>, GetANSICharset from <langfunc.h>.
#include <windows.h>

#include <langfunc.h>

#include <cstdio>
#include <cstring>

int main() {
    int failures = 0;
    const auto check = [&failures](bool ok, const char *what) {
        if (!ok) ++failures;
        std::printf("consumer: %-44s %s\n", what, ok ? "ok" : "FAILED");
    };

    check(GetUserDefaultLangID() == 0x0425, "GetUserDefaultLangID() == 0x0425");
    check(GetANSICharset() == 186, "GetANSICharset() == 186");
    check(reinterpret_cast<ULONG_PTR>(CharUpperA(reinterpret_cast<LPSTR>(0xFF))) == 0xDF,
          "CharUpperA((LPSTR)0xFF) == 0xDF");
    char abbrev[8] = {};
    check(GetLocaleInfoA(0x0425, LOCALE_SABBREVLANGNAME, abbrev, sizeof abbrev) == 4 && std::strcmp(abbrev, "ETI") == 0,
          "GetLocaleInfoA(0x0425, SABBREVLANGNAME) == \"ETI\"");

    // The DLL that answered is the one the package pointed at, copied here.
    char path[MAX_PATH] = {};
    HMODULE morvalin = GetModuleHandleA("morvalin.dll");
    GetModuleFileNameA(morvalin, path, MAX_PATH);
    std::printf("consumer: morvalin.dll loaded from %s\n", path);
    check(morvalin != nullptr, "morvalin.dll is loaded");

    std::printf("consumer: %s\n", failures == 0 ? "all calls answered by morvalin.dll" : "FAILED");
    return failures == 0 ? 0 : 1;
}
