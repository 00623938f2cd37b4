// The bridge's rows of morvalin_bench: what a call costs through the bridge,
// against the same call to morvalin.dll and to the system. The bridge adds a
// test of the code page or the locale before it hands the call on, so the
// rows are short calls, where that test is not lost in the work: a few
// characters, one locale string, one identifier. The three sides take turns
// within each round, and each keeps its best time.
#include "bridge_rows.h"

#include <windows.h>

#include <stdint.h>
#include <stdio.h>
#include <string.h>

#include <functional>
#include <string>
#include <vector>

namespace {

volatile uintptr_t g_sink;

double Seconds() {
    LARGE_INTEGER count, frequency;
    QueryPerformanceCounter(&count);
    QueryPerformanceFrequency(&frequency);
    return static_cast<double>(count.QuadPart) / static_cast<double>(frequency.QuadPart);
}

// The three places a bound program's call may go.
enum Side { kBridge, kLibrary, kSystem, kSides };

struct Modules {
    HMODULE bridge, library, kernel32, user32;
};

// `name` from a side's module (the system's from user32 or kernel32), or null.
template <class F>
F Find(const Modules &m, Side side, const char *name, bool user32) {
    HMODULE module = side == kBridge ? m.bridge : side == kLibrary ? m.library : user32 ? m.user32 : m.kernel32;
    return reinterpret_cast<F>(reinterpret_cast<void *>(GetProcAddress(module, name)));
}

struct Row {
    std::string name;
    double ns[kSides];  // per call; 0 where the side does not run the row
};

// Runs each side's `call` `calls` times a turn, `rounds` turns, and keeps the
// best time of each as nanoseconds per call. A null call leaves its side out.
Row Measure(const std::string &name, int calls, int rounds, const std::function<uintptr_t()> (&call)[kSides]) {
    Row row{name, {0, 0, 0}};
    double best[kSides] = {1e30, 1e30, 1e30};
    for (int round = 0; round <= rounds; ++round) {  // round 0 warms up
        for (int k = 0; k < kSides; ++k) {
            const int side = (k + round) % kSides;
            if (!call[side]) continue;
            const double start = Seconds();
            uintptr_t sum = 0;
            for (int i = 0; i < calls; ++i) sum += call[side]();
            const double seconds = Seconds() - start;
            g_sink = sum;
            if (round > 0 && seconds < best[side]) best[side] = seconds;
        }
    }
    for (int side = 0; side < kSides; ++side)
        if (call[side]) row.ns[side] = best[side] * 1e9 / calls;
    return row;
}

// The calls of one row on each side, made from one function of the side's
// pointer: the same arguments everywhere, and a side whose module lacks the
// name left out.
template <class F, class Call>
void Sides(const Modules &m, const char *name, bool user32, bool library, Call call,
           std::function<uintptr_t()> (&out)[kSides]) {
    for (int side = 0; side < kSides; ++side) {
        const F f = side == kLibrary && !library ? nullptr : Find<F>(m, static_cast<Side>(side), name, user32);
        out[side] = f ? std::function<uintptr_t()>([f, call] { return call(f); }) : nullptr;
    }
}

}  // namespace

void PrintBridgeRows(const std::string &folder, bool quick, int rounds, const char *only) {
    Modules m{LoadLibraryA((folder + "morvalin-bridge.dll").c_str()), GetModuleHandleA("morvalin.dll"),
              GetModuleHandleA("kernel32.dll"), LoadLibraryA("user32.dll")};
    if (m.bridge == nullptr || m.library == nullptr) {
        printf("the bridge: cannot load morvalin-bridge.dll beside the program (error %lu)\n", GetLastError());
        return;
    }
    const int calls = quick ? 2000 : 200000;
    std::vector<Row> rows;
    std::function<uintptr_t()> call[kSides];
    auto add = [&](const std::string &name) {
        if (only == nullptr || strstr(name.c_str(), only) != nullptr)
            rows.push_back(Measure(name, calls, rounds, call));
    };

    const char bytes[] = "p\xE4ike";  // 5 bytes, one above 0x7F
    WCHAR units[8] = {};
    using ToWide = decltype(&::MultiByteToWideChar);
    for (UINT cp : {UINT{CP_ACP}, UINT{1257}, UINT{CP_THREAD_ACP}, UINT{CP_UTF8}}) {
        Sides<ToWide>(
            m, "MultiByteToWideChar", false, cp != CP_UTF8,
            [&units, &bytes, cp](ToWide f) { return static_cast<uintptr_t>(f(cp, 0, bytes, 5, units, 8)); }, call);
        add("MultiByteToWideChar, 5 bytes, code page " + std::to_string(cp));
    }
    const WCHAR source[] = {L'p', 0x00E4, L'i', L'k', L'e'};
    char out[8] = {};
    using ToBytes = decltype(&::WideCharToMultiByte);
    for (UINT cp : {UINT{CP_ACP}, UINT{CP_UTF8}}) {
        Sides<ToBytes>(
            m, "WideCharToMultiByte", false, cp != CP_UTF8,
            [&source, &out, cp](ToBytes f) {
                return static_cast<uintptr_t>(f(cp, 0, source, 5, out, 8, nullptr, nullptr));
            },
            call);
        add("WideCharToMultiByte, 5 units, code page " + std::to_string(cp));
    }
    char data[64] = {};
    using LocaleInfo = decltype(&::GetLocaleInfoA);
    const struct {
        const char *name;
        LCID locale;
        LCTYPE type;
    } questions[] = {
        {"GetLocaleInfoA(0x0425, LOCALE_SDAYNAME1)", 0x0425, LOCALE_SDAYNAME1},
        {"GetLocaleInfoA(LOCALE_USER_DEFAULT, LOCALE_SDAYNAME1)", LOCALE_USER_DEFAULT, LOCALE_SDAYNAME1},
        {"GetLocaleInfoA(LOCALE_USER_DEFAULT, ANSI code page as a number)", LOCALE_USER_DEFAULT,
         LOCALE_IDEFAULTANSICODEPAGE | LOCALE_RETURN_NUMBER},
        {"GetLocaleInfoA(LOCALE_USER_DEFAULT, LOCALE_SNAME)", LOCALE_USER_DEFAULT, LOCALE_SNAME},
        {"GetLocaleInfoA(0x0409, LOCALE_SDAYNAME1)", 0x0409, LOCALE_SDAYNAME1},
    };
    for (const auto &q : questions) {
        const LCID locale = q.locale;
        const LCTYPE type = q.type;
        Sides<LocaleInfo>(
            m, "GetLocaleInfoA", false, locale == 0x0425,
            [&data, locale, type](LocaleInfo f) { return static_cast<uintptr_t>(f(locale, type, data, sizeof data)); },
            call);
        add(q.name);
    }
    using Identity = UINT(WINAPI *)(void);
    for (const char *name : {"GetACP", "GetUserDefaultLCID", "GetSystemDefaultLCID", "GetThreadLocale"}) {
        Sides<Identity>(
            m, name, false, false, [](Identity f) { return static_cast<uintptr_t>(f()); }, call);
        add(std::string(name) + "()");
    }
    using Compare = decltype(&::lstrcmpA);
    for (const char *name : {"lstrcmpA", "lstrcmpiA"}) {
        Sides<Compare>(
            m, name, false, false,
            [](Compare f) {
                return static_cast<uintptr_t>(
                    f("kolmap\xE4"
                      "ev",
                      "Kolmap\xE4"
                      "eval"));
            },
            call);
        add(std::string(name) + ", two short words");
    }
    using Lookup = decltype(&::GetProcAddress);
    Sides<Lookup>(
        m, "GetProcAddress", false, false,
        [&m](Lookup f) { return reinterpret_cast<uintptr_t>(f(m.kernel32, "GetACP")); }, call);
    add("GetProcAddress(kernel32, \"GetACP\")");
    // A forwarded name: the bridge's export is morvalin.dll's function.
    using Classify = decltype(&::IsCharAlphaA);
    Sides<Classify>(
        m, "IsCharAlphaA", true, true, [](Classify f) { return static_cast<uintptr_t>(f('\xE4')); }, call);
    add("IsCharAlphaA (forwarded)");

    printf(
        "\nthe bridge: a short call through morvalin-bridge.dll, to morvalin.dll and to the system, "
        "in ns per call, best of %d rounds of %d calls%s\n",
        rounds, calls, quick ? " (quick mode: figures not meaningful)" : "");
    printf("%-64s %9s %9s %9s %12s %9s\n", "call", "bridge", "library", "system", "bridge-lib", "sys/bridge");
    for (const Row &row : rows) {
        printf("%-64s", row.name.c_str());
        for (double ns : row.ns) {
            if (ns > 0)
                printf(" %9.1f", ns);
            else
                printf(" %9s", "-");
        }
        if (row.ns[kLibrary] > 0)
            printf(" %+12.1f", row.ns[kBridge] - row.ns[kLibrary]);
        else
            printf(" %12s", "-");
        printf(" %8.2fx\n", row.ns[kSystem] / row.ns[kBridge]);
    }
}
