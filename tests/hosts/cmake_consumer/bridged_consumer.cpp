// A C++ host bound through the bridge by the installed package: the fixed
// locale where morvalin.dll answers, the system's where it refuses, and
// GetANSICharset from morvalin.dll itself.
#include <windows.h>

#include <langfunc.h>

#include <cstdio>
#include <cstring>

int main() {
    int failures = 0;
    const auto check = [&failures](bool ok, const char *what) {
        if (!ok) ++failures;
        std::printf("bridged_consumer: %-44s %s\n", what, ok ? "ok" : "FAILED");
    };

    check(GetACP() == 1257, "GetACP() == 1257");
    check(GetUserDefaultLCID() == 0x0425, "GetUserDefaultLCID() == 0x0425");
    check(GetANSICharset() == 186, "GetANSICharset() == 186");
    WCHAR unit = 0;
    check(MultiByteToWideChar(CP_ACP, 0, "\xC0", 1, &unit, 1) == 1 && unit == 0x0104, "CP_ACP: 0xC0 is U+0104");
    check(MultiByteToWideChar(CP_UTF8, 0, "\xC3\xA4", 2, &unit, 1) == 1 && unit == 0x00E4, "CP_UTF8: the system's");
    char name[8] = {};
    check(GetLocaleInfoA(LOCALE_USER_DEFAULT, LOCALE_SABBREVLANGNAME, name, sizeof name) == 4 &&
              std::strcmp(name, "ETI") == 0,
          "GetLocaleInfoA(LOCALE_USER_DEFAULT) == \"ETI\"");
    check(GetModuleHandleA("morvalin-bridge.dll") != nullptr && GetModuleHandleA("morvalin.dll") != nullptr,
          "both DLLs are loaded");

    std::printf("bridged_consumer: %s\n", failures == 0 ? "all calls answered through the bridge" : "FAILED");
    return failures == 0 ? 0 : 1;
}
