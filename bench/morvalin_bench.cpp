// morvalin_bench: every export of morvalin.dll against the system's function
// of the same name, side by side in one process and on the same inputs.
//
// Each name is bound with GetProcAddress in each build of morvalin.dll that
// the run loads and in user32.dll or kernel32.dll. The builds are this one's
// morvalin.dll (with its AVX2 kernels), the same sources built without them
// (sse2-only/morvalin.dll beside it, so that every row shows what a processor
// without AVX2 gets), and, when --today names one, an earlier build to
// compare against. They take turns on copies of the same input, several
// rounds over, and the best time of each counts. The system is asked for code
// page 1257 and locale 0x0425 wherever it takes them; its answers need not be
// ours (its locale data is its own), and nothing here checks them: this is a
// measurement, not a test.
//
// Every bulk workload runs on every shape of text that text_shapes.h
// generates, and beside it a bound: memcpy or memcmp of the same bytes, or
// the same qsort through strcmp. The bound column gives our time over the
// bound's, so 4.00x memcpy means a quarter of memcpy's throughput.
//
//   morvalin_bench            the full run: 1 MiB texts, 100,000 words
//   morvalin_bench --quick    small inputs, two rounds: shows that the
//                             program still runs; its figures mean little
//   --only TEXT               only the workloads whose names contain TEXT
//   --rounds N                N rounds instead of 5
//   --sse2-only PATH          the build without AVX2 kernels (default
//                             sse2-only/morvalin.dll beside the program;
//                             "none" leaves it out)
//   --today PATH              an earlier morvalin.dll, measured beside the
//                             others ("today": what the new kernels are
//                             held against)
//   --today-name TEXT         what that build is, for the JSON results
//                             (such as "morvalin.dll of commit 04af51d")
//   --json FILE               also the results as JSON, for the charts of
//                             docs/benchmarks.md (docs/tools/benchmarks.py)
#include <windows.h>

#include <cpuid.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "../tests/common/exports.h"
#include "bridge_rows.h"
#include "text_shapes.h"

namespace {

// ---- the sides ---------------------------------------------------------------

using Api = exports::Exports;

// A set of the functions that a row measures: a build of morvalin.dll, or the
// system's (which has no GetANSICharset). The builds come first, the system
// last.
struct Side {
    std::string label;
    Api api;
    bool system;
};

std::vector<Side> g_sides;

constexpr UINT kCodePage = 1257;
constexpr LCID kLocale = 0x0425;
constexpr int kOurs = 0;  // this build

size_t SystemSide() { return g_sides.size() - 1; }

// The side of a build whose label is `label`, if the run has it.
int BuildSide(const char *label) {
    for (size_t k = 0; k < SystemSide(); ++k)
        if (g_sides[k].label == label) return static_cast<int>(k);
    return -1;
}

const char *const kAvx2Label = "AVX2";
const char *const kSse2OnlyLabel = "SSE2 only";
const char *const kTodayLabel = "today";

// What this build's morvalin.dll holds, as CMake built it beside this program
// (MORVALIN_AVX2_KERNELS), which names its column: a build without the AVX2
// kernels is the SSE2-only build.
constexpr bool kOursHasAvx2 = MORVALIN_BENCH_DLL_HAS_AVX2 != 0;
const char *const kOursLabel = kOursHasAvx2 ? kAvx2Label : kSse2OnlyLabel;

// ---- timing ------------------------------------------------------------------

double g_tick;  // seconds per performance-counter tick
int g_rounds = 5;
const char *g_only = nullptr;
volatile uintptr_t g_sink;  // keeps results alive

double Now() {
    LARGE_INTEGER c;
    QueryPerformanceCounter(&c);
    return static_cast<double>(c.QuadPart) * g_tick;
}

struct Unit {
    const char *name;
    double per;  // units of the amount per displayed unit
};

const Unit kMiBs{"MiB/s", 1024.0 * 1024.0};
const Unit kMunits{"Mi units/s", 1024.0 * 1024.0};
const Unit kMcalls{"M calls/s", 1e6};
const Unit kKwords{"k words/s", 1e3};

// What a row measures: its name in the table, and for the chart the
// workload (an export, its form or its flags) and the shape of its input,
// both without the sizes, which differ between the full and the quick run.
struct Label {
    std::string name;
    std::string workload;
    std::string shape;
};

// The label of a bulk workload: "CharUpperBuffA, 1 MiB, Estonian".
Label Bulk(const std::string &workload, const std::string &size, const std::string &shape) {
    return Label{workload + ", " + size + ", " + shape, workload, shape};
}

struct Row {
    std::string name;  // a heading when unit is null
    std::string workload;
    std::string shape;
    double amount;
    const Unit *unit;
    std::vector<double> seconds;  // by side; 0 for a side the row does not run
    bool hasSystem;
    bool bound;             // a bound row runs once, on no side's functions
    std::string boundName;  // the name of the row that bounds this one, if any
    const char *boundLabel;
};

std::vector<Row> g_rows;

void Heading(const std::string &title) { g_rows.push_back(Row{title, "", "", 0, nullptr, {}, false, false, "", ""}); }

// Runs work for each side in turn (the side that goes first moves round from
// round to round), with reset before each run outside the clock, and keeps
// each side's best time. One run of each side before the clock starts brings
// the buffers, tables and code into the caches and the page tables. A bound
// row runs once a turn, on no side's functions.
void Measure(const Label &label, double amount, const Unit &unit, const std::function<void(int)> &reset,
             const std::function<void(const Api &, int)> &work, bool hasSystem = true,
             const std::string &boundName = "", const char *boundLabel = "", bool bound = false) {
    if (g_only != nullptr && strstr(label.name.c_str(), g_only) == nullptr) return;
    const size_t sides = bound ? 1 : hasSystem ? g_sides.size() : g_sides.size() - 1;
    Row row{label.name, label.workload, label.shape, amount, &unit, {}, hasSystem, bound, boundName, boundLabel};
    row.seconds.assign(g_sides.size(), 0.0);
    for (size_t side = 0; side < sides; ++side) {
        if (reset) reset(static_cast<int>(side));
        work(g_sides[side].api, static_cast<int>(side));
        row.seconds[side] = 1e30;
    }
    for (int r = 0; r < g_rounds; ++r) {
        for (size_t k = 0; k < sides; ++k) {
            const size_t side = (k + static_cast<size_t>(r)) % sides;
            if (reset) reset(static_cast<int>(side));
            const double t0 = Now();
            work(g_sides[side].api, static_cast<int>(side));
            const double t = Now() - t0;
            if (t < row.seconds[side]) row.seconds[side] = t;
        }
    }
    g_rows.push_back(row);
    fprintf(stderr, ".");
}

// A bound is measured whatever --only says, so that the rows it bounds have
// it beside them.
void MeasureBound(const std::string &name, double amount, const Unit &unit, const std::function<void(int)> &reset,
                  const std::function<void(int)> &work) {
    const char *only = g_only;
    g_only = nullptr;
    Measure(
        Label{name, "", ""}, amount, unit, reset, [&](const Api &, int side) { work(side); }, false, "", "", true);
    g_only = only;
}

const Row *FindRow(const std::string &name) {
    for (const Row &row : g_rows)
        if (row.unit != nullptr && row.name == name) return &row;
    return nullptr;
}

void PrintRatio(double ratio) { printf(ratio < 10 ? " %8.2fx" : " %8.1fx", ratio); }

// Today's time over a build's on a row (1.00 or more: the build is no
// slower than today's), or 0 where the row has no such pair.
double VsToday(const Row &row, size_t side) {
    const int today = BuildSide(kTodayLabel);
    if (today < 0 || row.bound || row.seconds[side] <= 0 || row.seconds[static_cast<size_t>(today)] <= 0) return 0;
    return row.seconds[static_cast<size_t>(today)] / row.seconds[side];
}

// The summary: every row on which a build is slower than today's, the
// slowest first, or a line that says there is none.
void PrintBelowToday() {
    if (BuildSide(kTodayLabel) < 0) return;
    struct Below {
        double vs;
        const Row *row;
        size_t side;
    };
    std::vector<Below> below;
    for (const Row &row : g_rows) {
        if (row.unit == nullptr) continue;
        for (size_t k = 0; k < SystemSide(); ++k) {
            const double vs = VsToday(row, k);
            if (vs > 0 && vs < 1.0) below.push_back(Below{vs, &row, k});
        }
    }
    std::sort(below.begin(), below.end(), [](const Below &a, const Below &b) { return a.vs < b.vs; });
    printf("\nbelow today (rows where a build is slower than today's; within a few per cent is noise):");
    printf(below.empty() ? " none\n" : "\n");
    for (const Below &b : below)
        printf("  %5.2fx  %-10s %s\n", b.vs, g_sides[b.side].label.c_str(), b.row->name.c_str());
}

// One column of rates per side, then each build's speed-up against the
// system, then this build against today's (today's time over ours: 1.00x or
// more is no slower), then our time over the bound's.
void PrintTable() {
    const int today = BuildSide(kTodayLabel);
    printf("%-68s %-10s", "workload", "unit");
    for (const Side &side : g_sides) printf(" %10s", side.system ? "system" : side.label.c_str());
    for (size_t k = 0; k < SystemSide(); ++k) {
        if (static_cast<int>(k) == today) continue;
        const std::string head = g_sides[k].label == kSse2OnlyLabel ? "SSE2/sys" : g_sides[k].label + "/sys";
        printf(" %9s", head.c_str());
    }
    for (size_t k = 0; k < SystemSide(); ++k) {
        if (today < 0 || static_cast<int>(k) == today) continue;
        const std::string head = g_sides[k].label == kSse2OnlyLabel ? "SSE2/today" : g_sides[k].label + "/today";
        printf(" %10s", head.c_str());
    }
    printf(" %16s\n", "time / bound");
    for (const Row &row : g_rows) {
        if (row.unit == nullptr) {
            printf("-- %s\n", row.name.c_str());
            continue;
        }
        printf("%-68s %-10s", row.name.c_str(), row.unit->name);
        for (size_t side = 0; side < g_sides.size(); ++side) {
            if (row.seconds[side] > 0)
                printf(" %10.1f", row.amount / row.unit->per / row.seconds[side]);
            else
                printf(" %10s", "-");
        }
        for (size_t k = 0; k < SystemSide(); ++k) {
            if (static_cast<int>(k) == today) continue;
            if (row.hasSystem && row.seconds[k] > 0)
                PrintRatio(row.seconds[SystemSide()] / row.seconds[k]);
            else
                printf(" %9s", "-");
        }
        for (size_t k = 0; k < SystemSide(); ++k) {
            if (today < 0 || static_cast<int>(k) == today) continue;
            const double vs = VsToday(row, k);
            if (vs > 0)
                printf(vs < 10 ? " %9.2fx" : " %9.1fx", vs);
            else
                printf(" %10s", "-");
        }
        const Row *bound = row.boundName.empty() ? nullptr : FindRow(row.boundName);
        if (bound != nullptr) {
            char text[32];
            snprintf(text, sizeof text, "%.2fx %s", row.seconds[kOurs] / bound->seconds[kOurs], row.boundLabel);
            printf(" %16s", text);
        }
        printf("\n");
    }
}

// ---- where it ran ------------------------------------------------------------

// The processor's brand string, as CPUID gives it.
std::string ProcessorName() {
    unsigned int regs[12] = {};
    if (__get_cpuid_max(0x80000000u, nullptr) < 0x80000004u) return "an unnamed x86 processor";
    for (unsigned int leaf = 0; leaf < 3; ++leaf)
        __get_cpuid(0x80000002u + leaf, &regs[4 * leaf], &regs[4 * leaf + 1], &regs[4 * leaf + 2], &regs[4 * leaf + 3]);
    std::string name(reinterpret_cast<const char *>(regs), sizeof regs);
    name = name.substr(0, name.find('\0'));
    const size_t first = name.find_first_not_of(' ');
    return first == std::string::npos ? "an unnamed x86 processor"
                                      : name.substr(first, name.find_last_not_of(' ') + 1 - first);
}

unsigned ProcessorCount() {
    SYSTEM_INFO info;
    GetSystemInfo(&info);
    return static_cast<unsigned>(info.dwNumberOfProcessors);
}

// "Wine 8.0" under Wine, which says so through an export of ntdll; else Windows.
std::string PlatformName() {
    using WineVersion = const char *(__cdecl *)();
    HMODULE ntdll = GetModuleHandleA("ntdll.dll");
    const FARPROC proc = ntdll != nullptr ? GetProcAddress(ntdll, "wine_get_version") : nullptr;
    const auto version = reinterpret_cast<WineVersion>(reinterpret_cast<void (*)()>(proc));
    return version != nullptr ? std::string("Wine ") + version() : std::string("Windows");
}

// A string as JSON has it; the names are ASCII.
std::string Quoted(const std::string &text) {
    std::string out = "\"";
    for (char c : text) {
        if (c == '"' || c == '\\') out += '\\';
        out += c;
    }
    return out + "\"";
}

// What sets a shape of input apart: its share of bytes above 0x7F, or of
// units without a byte.
struct ShapeNote {
    std::string name;
    double percent;
    std::string of;
};

// The rows as JSON: the builds that ran, then one object per measured row,
// with the heading it falls under, each side's rate by its label (null for a
// side the row does not run; a bound's rate as "bound"), each build's
// speed-up against the system, this build against today's, and its time
// over the bound's; and the shapes' notes.
bool WriteJson(const char *path, bool quick, const char *todayName, const std::vector<ShapeNote> &shapeNotes) {
    FILE *f = fopen(path, "w");
    if (f == nullptr) return false;
    const int today = BuildSide(kTodayLabel);
    fprintf(f, "{\n  \"rounds\": %d,\n  \"quick\": %s,\n", g_rounds, quick ? "true" : "false");
    fprintf(f, "  \"platform\": %s,\n  \"processor\": %s,\n  \"processors\": %u,\n", Quoted(PlatformName()).c_str(),
            Quoted(ProcessorName()).c_str(), ProcessorCount());
    fprintf(f, "  \"sse2\": %s,\n  \"avx2\": %s,\n  \"builds\": [",
            IsProcessorFeaturePresent(PF_XMMI64_INSTRUCTIONS_AVAILABLE) ? "true" : "false",
            IsProcessorFeaturePresent(PF_AVX2_INSTRUCTIONS_AVAILABLE) ? "true" : "false");
    for (size_t k = 0; k < SystemSide(); ++k) fprintf(f, "%s%s", k ? ", " : "", Quoted(g_sides[k].label).c_str());
    fprintf(f, "],\n");
    if (today >= 0 && todayName != nullptr) fprintf(f, "  \"today\": %s,\n", Quoted(todayName).c_str());
    fprintf(f, "  \"shapes\": [");
    const char *separator = "\n";
    for (const ShapeNote &note : shapeNotes) {
        fprintf(f, "%s    {\"name\": %s, \"percent\": %.1f, \"of\": %s}", separator, Quoted(note.name).c_str(),
                note.percent, Quoted(note.of).c_str());
        separator = ",\n";
    }
    fprintf(f, "\n  ],\n  \"rows\": [");
    std::string group;
    separator = "\n";
    for (const Row &row : g_rows) {
        if (row.unit == nullptr) {
            group = row.name;
            continue;
        }
        fprintf(f, "%s    {\"group\": %s, \"name\": %s, \"workload\": %s, \"shape\": %s, \"unit\": %s,", separator,
                Quoted(group).c_str(), Quoted(row.name).c_str(), Quoted(row.workload).c_str(),
                Quoted(row.shape).c_str(), Quoted(row.unit->name).c_str());
        auto rate = [&](size_t side) { return row.amount / row.unit->per / row.seconds[side]; };
        fprintf(f, "\n     \"rates\": {");
        if (row.bound) {
            fprintf(f, "\"bound\": %.6g", rate(0));
        } else {
            for (size_t side = 0; side < g_sides.size(); ++side) {
                fprintf(f, "%s%s: ", side ? ", " : "", Quoted(g_sides[side].label).c_str());
                if (row.seconds[side] > 0)
                    fprintf(f, "%.6g", rate(side));
                else
                    fprintf(f, "null");
            }
        }
        fprintf(f, "}, \"speed_ups\": {");
        for (size_t k = 0; k < SystemSide(); ++k) {
            fprintf(f, "%s%s: ", k ? ", " : "", Quoted(g_sides[k].label).c_str());
            if (row.hasSystem && row.seconds[k] > 0)
                fprintf(f, "%.6g", row.seconds[SystemSide()] / row.seconds[k]);
            else
                fprintf(f, "null");
        }
        fprintf(f, "}");
        if (today >= 0 && !row.bound && row.seconds[static_cast<size_t>(today)] > 0) {
            fprintf(f, ", \"vs_today\": {");
            const char *comma = "";
            for (size_t k = 0; k < SystemSide(); ++k) {
                if (static_cast<int>(k) == today) continue;
                fprintf(f, "%s%s: %.6g", comma, Quoted(g_sides[k].label).c_str(), VsToday(row, k));
                comma = ", ";
            }
            fprintf(f, "}");
        }
        const Row *bound = row.boundName.empty() ? nullptr : FindRow(row.boundName);
        if (bound != nullptr)
            fprintf(f, ", \"bound\": %s, \"over_bound\": %.6g", Quoted(row.boundLabel).c_str(),
                    row.seconds[kOurs] / bound->seconds[kOurs]);
        fprintf(f, "}");
        separator = ",\n";
    }
    fprintf(f, "\n  ]\n}\n");
    return fclose(f) == 0;
}

std::string SizeName(size_t elements, const char *unit) {
    char text[32];
    if (elements >= 1024 * 1024 && elements % (1024 * 1024) == 0)
        snprintf(text, sizeof text, "%u Mi%s", static_cast<unsigned>(elements / (1024 * 1024)), unit);
    else
        snprintf(text, sizeof text, "%u Ki%s", static_cast<unsigned>(elements / 1024), unit);
    return text;
}

std::string CountName(size_t count) {
    char text[32];
    if (count >= 1000 && count % 1000 == 0)
        snprintf(text, sizeof text, "%u,%03u", static_cast<unsigned>(count / 1000), 0u);
    else
        snprintf(text, sizeof text, "%u", static_cast<unsigned>(count));
    return text;
}

// ---- the inputs ----------------------------------------------------------------

struct ByteShape {
    std::string name;
    std::string bytes;
};

struct UnitShape {
    std::string name;
    std::u16string units;
};

// Each side's own copy of a buffer, so that no two share memory.
template <class T>
struct PerSide {
    std::vector<std::vector<T>> v;
    explicit PerSide(size_t n) : v(g_sides.size(), std::vector<T>(n)) {}
    T *operator[](int side) { return v[static_cast<size_t>(side)].data(); }
};

const WCHAR *Wide(const std::u16string &s) { return reinterpret_cast<const WCHAR *>(s.data()); }

// The percentage of units that no byte of code page 1257 converts to, by our
// MultiByteToWideChar of every byte.
double MissingShare(const std::u16string &units) {
    char bytes[256];
    WCHAR held[256];
    for (int b = 0; b < 256; ++b) bytes[b] = static_cast<char>(b);
    g_sides[kOurs].api.MultiByteToWideChar(kCodePage, 0, bytes, 256, held, 256);
    std::vector<bool> present(65536, false);
    for (WCHAR u : held) present[u] = true;
    size_t missing = 0;
    for (char16_t u : units) missing += present[u] ? 0 : 1;
    return units.empty() ? 0 : 100.0 * static_cast<double>(missing) / static_cast<double>(units.size());
}

// ---- the workloads -------------------------------------------------------------

void ConversionWorkloads(const std::vector<ByteShape> &byteShapes, const std::vector<UnitShape> &unitShapes) {
    Heading("code page conversions; bound: memcpy of the source");
    const size_t n = byteShapes[0].bytes.size();
    const int count = static_cast<int>(n);
    PerSide<WCHAR> wide(n);
    PerSide<char> narrow(n);
    const std::string bytesBound = "memcpy " + SizeName(n, "B") + " of bytes (bound)";
    const std::string unitsBound = "memcpy " + SizeName(2 * n, "B") + " of units (bound)";
    MeasureBound(bytesBound, static_cast<double>(n), kMiBs, nullptr,
                 [&](int side) { memcpy(narrow[side], byteShapes[0].bytes.data(), n); });
    MeasureBound(unitsBound, static_cast<double>(n), kMunits, nullptr,
                 [&](int side) { memcpy(wide[side], unitShapes[0].units.data(), 2 * n); });

    for (const ByteShape &shape : byteShapes) {
        Measure(
            Bulk("MultiByteToWideChar", SizeName(n, "B"), shape.name), static_cast<double>(n), kMiBs, nullptr,
            [&](const Api &api, int side) {
                g_sink = static_cast<uintptr_t>(
                    api.MultiByteToWideChar(kCodePage, 0, shape.bytes.data(), count, wide[side], count));
            },
            true, bytesBound, "memcpy");
    }
    // Two callers: one that passes no lpUsedDefaultChar, and one that asks
    // whether a unit got the default character ("flag"), which the system's
    // function answers by a slower path.
    for (bool flag : {false, true}) {
        for (const UnitShape &shape : unitShapes) {
            Measure(
                Bulk(flag ? "WideCharToMultiByte flag" : "WideCharToMultiByte", SizeName(n, " units"), shape.name),
                static_cast<double>(n), kMunits, nullptr,
                [&, flag](const Api &api, int side) {
                    BOOL used = 0;
                    g_sink = static_cast<uintptr_t>(api.WideCharToMultiByte(kCodePage, 0, Wide(shape.units), count,
                                                                            narrow[side], count, nullptr,
                                                                            flag ? &used : nullptr)) +
                             static_cast<uintptr_t>(used);
                },
                true, unitsBound, "memcpy");
        }
    }
}

void BufferWorkloads(const std::vector<ByteShape> &shapes) {
    const size_t n = shapes[0].bytes.size();
    const DWORD count = static_cast<DWORD>(n);
    const std::string size = SizeName(n, "B");
    const std::string bound = "memcpy " + size + " (bound)";
    PerSide<char> buffer(n);

    Heading("case and OEM buffers; bound: memcpy of the same bytes");
    MeasureBound(bound, static_cast<double>(n), kMiBs, nullptr,
                 [&](int side) { memcpy(buffer[side], shapes[0].bytes.data(), n); });
    using CaseFn = DWORD(WINAPI *)(LPSTR, DWORD);
    using OemFn = BOOL(WINAPI *)(LPCSTR, LPSTR, DWORD);
    const struct {
        const char *name;
        CaseFn Api::*fn;
    } cases[] = {{"CharUpperBuffA", &Api::CharUpperBuffA}, {"CharLowerBuffA", &Api::CharLowerBuffA}};
    const struct {
        const char *name;
        OemFn Api::*fn;
    } oems[] = {{"CharToOemBuffA", &Api::CharToOemBuffA}, {"OemToCharBuffA", &Api::OemToCharBuffA}};
    for (const auto &c : cases) {
        for (const ByteShape &shape : shapes) {
            auto refill = [&](int side) { memcpy(buffer[side], shape.bytes.data(), n); };
            Measure(
                Bulk(c.name, size, shape.name), static_cast<double>(n), kMiBs, refill,
                [&](const Api &api, int side) { g_sink = (api.*c.fn)(buffer[side], count); }, true, bound, "memcpy");
        }
    }
    for (const auto &o : oems) {
        for (const ByteShape &shape : shapes) {
            Measure(
                Bulk(o.name, size, shape.name), static_cast<double>(n), kMiBs, nullptr,
                [&](const Api &api, int side) {
                    g_sink = static_cast<uintptr_t>((api.*o.fn)(shape.bytes.data(), buffer[side], count));
                },
                true, bound, "memcpy");
        }
    }
}

// Two equal strings in different memory: the whole length is compared. A NUL
// ends a comparison whatever the counts say, so the random bytes here have
// none.
void EqualCompareWorkloads(const std::vector<ByteShape> &shapes) {
    const size_t n = shapes[0].bytes.size();
    const int count = static_cast<int>(n);
    const std::string size = SizeName(n, "B");
    const std::string bound = "memcmp, equal " + size + " (bound)";
    Heading("CompareStringA on equal strings; bound: memcmp of the same strings");
    {
        const std::string copy = shapes[0].bytes;
        MeasureBound(bound, static_cast<double>(n), kMiBs, nullptr,
                     [&](int) { g_sink = static_cast<uintptr_t>(memcmp(shapes[0].bytes.data(), copy.data(), n)); });
    }
    for (DWORD flags : {DWORD{0}, DWORD{NORM_IGNORECASE}}) {
        for (const ByteShape &shape : shapes) {
            const std::string copy = shape.bytes;
            Measure(
                Bulk(std::string("CompareStringA") + (flags != 0 ? " IGNORECASE" : ""), "equal " + size, shape.name),
                static_cast<double>(n), kMiBs, nullptr,
                [&](const Api &api, int) {
                    g_sink = static_cast<uintptr_t>(
                        api.CompareStringA(kLocale, flags, shape.bytes.data(), count, copy.data(), count));
                },
                true, bound, "memcmp");
        }
    }
}

// NUL-terminated words, one after another, and where each starts.
struct WordBlob {
    std::vector<char> bytes;
    std::vector<const char *> words;
};

WordBlob MakeBlob(const std::vector<std::string> &words) {
    WordBlob blob;
    std::vector<size_t> offsets;
    for (const std::string &w : words) {
        offsets.push_back(blob.bytes.size());
        blob.bytes.insert(blob.bytes.end(), w.begin(), w.end());
        blob.bytes.push_back('\0');
    }
    for (size_t o : offsets) blob.words.push_back(blob.bytes.data() + o);
    return blob;
}

decltype(&::CompareStringA) g_sortCompare;
DWORD g_sortFlags;

int __cdecl CompareWords(const void *a, const void *b) {
    return g_sortCompare(kLocale, g_sortFlags, *static_cast<const char *const *>(a), -1,
                         *static_cast<const char *const *>(b), -1) -
           CSTR_EQUAL;
}

// What qsort costs with the cheapest comparison of all.
int __cdecl CompareBytes(const void *a, const void *b) {
    return strcmp(*static_cast<const char *const *>(a), *static_cast<const char *const *>(b));
}

void SortWorkloads(const char *listName, const WordBlob &blob) {
    const std::vector<const char *> &words = blob.words;
    PerSide<const char *> order(words.size());
    auto restore = [&](int side) { memcpy(order[side], words.data(), words.size() * sizeof(const char *)); };
    const std::string prefix = "qsort " + CountName(words.size()) + " " + listName + ", ";
    const std::string bound = prefix + "strcmp (bound)";
    MeasureBound(bound, static_cast<double>(words.size()), kKwords, restore,
                 [&](int side) { qsort(order[side], words.size(), sizeof(const char *), CompareBytes); });
    for (DWORD flags : {DWORD{0}, DWORD{NORM_IGNORECASE}}) {
        const std::string compare = std::string("CompareStringA") + (flags != 0 ? " IGNORECASE" : "");
        Measure(
            Label{prefix + compare, "qsort, " + compare, listName}, static_cast<double>(words.size()), kKwords, restore,
            [&, flags](const Api &api, int side) {
                g_sortCompare = api.CompareStringA;
                g_sortFlags = flags;
                qsort(order[side], words.size(), sizeof(const char *), CompareWords);
            },
            true, bound, "strcmp");
    }
}

// The selectors of the locale's two blocks of strings.
std::vector<LCTYPE> LocaleSelectors() {
    std::vector<LCTYPE> types;
    for (LCTYPE t = 1; t <= 90; ++t) types.push_back(t);
    for (LCTYPE t = 0x1001; t <= 0x1014; ++t) types.push_back(t);
    return types;
}

void LocaleWorkloads(int calls, int reps) {
    Heading("locale queries");
    const std::vector<LCTYPE> types = LocaleSelectors();
    const std::string callCount = CountName(static_cast<size_t>(calls)) + " calls";
    Measure(Label{"GetLocaleInfoA, " + callCount, "GetLocaleInfoA", "every selector in turn"}, calls, kMcalls, nullptr,
            [&](const Api &api, int) {
                char out[128];
                uintptr_t sum = 0;
                for (int i = 0; i < calls; ++i)
                    sum += static_cast<uintptr_t>(
                        api.GetLocaleInfoA(kLocale, types[static_cast<size_t>(i) % types.size()], out, sizeof out));
                g_sink = sum;
            });
    Measure(Label{"GetUserDefaultLangID", "GetUserDefaultLangID", ""}, reps, kMcalls, nullptr,
            [&](const Api &api, int) {
                uintptr_t sum = 0;
                for (int i = 0; i < reps; ++i) sum += api.GetUserDefaultLangID();
                g_sink = sum;
            });
    Measure(Label{"GetSystemDefaultLangID", "GetSystemDefaultLangID", ""}, reps, kMcalls, nullptr,
            [&](const Api &api, int) {
                uintptr_t sum = 0;
                for (int i = 0; i < reps; ++i) sum += api.GetSystemDefaultLangID();
                g_sink = sum;
            });
    Measure(
        Label{"GetANSICharset (no system counterpart)", "GetANSICharset", ""}, reps, kMcalls, nullptr,
        [&](const Api &api, int) {
            uintptr_t sum = 0;
            for (int i = 0; i < reps; ++i) sum += static_cast<uintptr_t>(api.GetANSICharset());
            g_sink = sum;
        },
        false);
}

// The string and single-character forms, on short strings and all 256 bytes.
void ShortWorkloads(const WordBlob &blob, int byteReps) {
    Heading("short calls");
    const size_t words = blob.words.size();
    PerSide<char> text(blob.bytes.size());
    auto refill = [&](int side) { memcpy(text[side], blob.bytes.data(), blob.bytes.size()); };
    auto offset = [&](size_t w) { return blob.words[w] - blob.bytes.data(); };
    const std::string count = CountName(words);
    using CaseFn = LPSTR(WINAPI *)(LPSTR);
    using OemFn = BOOL(WINAPI *)(LPCSTR, LPSTR);
    using IsFn = BOOL(WINAPI *)(CHAR);

    const struct {
        const char *name;
        CaseFn Api::*fn;
    } cases[] = {{"CharUpperA", &Api::CharUpperA}, {"CharLowerA", &Api::CharLowerA}};
    for (const auto &c : cases) {
        const std::string inPlace = count + " mixed-case words in place";
        Measure(Label{std::string(c.name) + ", " + inPlace, c.name, "mixed-case words in place"},
                static_cast<double>(words), kMcalls, refill, [&](const Api &api, int side) {
                    for (size_t w = 0; w < words; ++w) (api.*c.fn)(text[side] + offset(w));
                });
        Measure(Label{std::string(c.name) + ", bytes 0-255 as characters", c.name, "bytes 0-255 as characters"},
                256.0 * byteReps, kMcalls, nullptr, [&](const Api &api, int) {
                    uintptr_t sum = 0;
                    for (int r = 0; r < byteReps; ++r)
                        for (uintptr_t b = 0; b < 256; ++b)
                            sum += reinterpret_cast<uintptr_t>((api.*c.fn)(reinterpret_cast<LPSTR>(b)));
                    g_sink = sum;
                });
    }

    PerSide<char> out(blob.bytes.size());
    const struct {
        const char *name;
        OemFn Api::*fn;
    } oems[] = {{"CharToOemA", &Api::CharToOemA}, {"OemToCharA", &Api::OemToCharA}};
    for (const auto &o : oems) {
        const std::string mixed = count + " mixed-case words";
        Measure(Label{std::string(o.name) + ", " + mixed, o.name, "mixed-case words"}, static_cast<double>(words),
                kMcalls, nullptr, [&](const Api &api, int side) {
                    for (size_t w = 0; w < words; ++w) (api.*o.fn)(blob.words[w], out[side] + offset(w));
                });
    }

    const struct {
        const char *name;
        IsFn Api::*fn;
    } classes[] = {{"IsCharAlphaA", &Api::IsCharAlphaA},
                   {"IsCharLowerA", &Api::IsCharLowerA},
                   {"IsCharUpperA", &Api::IsCharUpperA}};
    for (const auto &k : classes) {
        Measure(Label{std::string(k.name) + ", bytes 0-255", k.name, "bytes 0-255"}, 256.0 * byteReps, kMcalls, nullptr,
                [&](const Api &api, int) {
                    uintptr_t sum = 0;
                    for (int r = 0; r < byteReps; ++r)
                        for (int b = 0; b < 256; ++b) sum += static_cast<uintptr_t>((api.*k.fn)(static_cast<CHAR>(b)));
                    g_sink = sum;
                });
    }
}

// Each word against the next one, -1 lengths: the cost of a call on short
// strings, where a bulk path must not add its setup.
void PairWorkloads(const char *listName, const WordBlob &blob) {
    const size_t pairs = blob.words.size() - 1;
    for (DWORD flags : {DWORD{0}, DWORD{NORM_IGNORECASE}}) {
        const std::string compare = std::string("CompareStringA") + (flags != 0 ? " IGNORECASE" : "");
        const std::string ofList = CountName(pairs + 1) + " pairs of " + listName;
        Measure(Label{compare + ", " + ofList, compare, std::string("pairs of ") + listName},
                static_cast<double>(pairs), kMcalls, nullptr, [&, flags](const Api &api, int) {
                    uintptr_t sum = 0;
                    for (size_t w = 0; w < pairs; ++w)
                        sum += static_cast<uintptr_t>(
                            api.CompareStringA(kLocale, flags, blob.words[w], -1, blob.words[w + 1], -1));
                    g_sink = sum;
                });
    }
}

// The program's own folder, with a trailing backslash.
std::string ProgramFolder() {
    char path[MAX_PATH];
    const DWORD n = GetModuleFileNameA(nullptr, path, sizeof path);
    std::string folder(path, n < sizeof path ? n : 0);
    const size_t slash = folder.find_last_of("\\/");
    return slash == std::string::npos ? std::string() : folder.substr(0, slash + 1);
}

// A build of morvalin.dll from `path`, as a side labelled `label`. Builds in
// different folders load side by side, each with its own reverse map.
bool AddBuild(const std::string &label, const std::string &path) {
    HMODULE module = LoadLibraryA(path.c_str());
    if (module == nullptr) {
        fprintf(stderr, "morvalin_bench: cannot load %s (error %lu)\n", path.c_str(), GetLastError());
        return false;
    }
    Side side{label, {}, false};
    const bool bound = exports::Bind(module, side.api, [&](HMODULE, const char *name) {
        fprintf(stderr, "morvalin_bench: %s has no export %s\n", path.c_str(), name);
    });
    g_sides.push_back(side);
    return bound;
}

bool FileExists(const std::string &path) { return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

}  // namespace

int main(int argc, char **argv) {
    bool quick = false;
    int rounds = 0;
    std::string sse2Only = ProgramFolder() + "sse2-only\\morvalin.dll";
    bool sse2OnlyGiven = false;
    std::string today;
    const char *todayName = nullptr;
    const char *json = nullptr;
    for (int i = 1; i < argc; ++i) {
        if (strcmp(argv[i], "--quick") == 0) {
            quick = true;
        } else if (strcmp(argv[i], "--only") == 0 && i + 1 < argc) {
            g_only = argv[++i];
        } else if (strcmp(argv[i], "--json") == 0 && i + 1 < argc) {
            json = argv[++i];
        } else if (strcmp(argv[i], "--rounds") == 0 && i + 1 < argc && atoi(argv[i + 1]) > 0) {
            rounds = atoi(argv[++i]);
        } else if (strcmp(argv[i], "--sse2-only") == 0 && i + 1 < argc) {
            sse2Only = argv[++i];
            sse2OnlyGiven = sse2Only != "none";
        } else if (strcmp(argv[i], "--today") == 0 && i + 1 < argc) {
            today = argv[++i];
        } else if (strcmp(argv[i], "--today-name") == 0 && i + 1 < argc) {
            todayName = argv[++i];
        } else {
            fprintf(stderr,
                    "usage: morvalin_bench [--quick] [--only TEXT] [--rounds N] [--sse2-only PATH|none] "
                    "[--today PATH [--today-name TEXT]] [--json FILE]\n");
            return 2;
        }
    }

    // This build's DLL from the program's folder, then the others by path. A
    // build without the AVX2 kernels is the SSE2-only build itself.
    if (!AddBuild(kOursLabel, ProgramFolder() + "morvalin.dll")) return 1;
    if (!kOursHasAvx2) {
        if (sse2OnlyGiven) {
            fprintf(stderr, "morvalin_bench: this build holds no AVX2 kernels: it is the SSE2-only build\n");
            return 2;
        }
        sse2Only = "none";
    }
    if (sse2Only != "none") {
        if (!FileExists(sse2Only)) {
            fprintf(stderr, "morvalin_bench: no %s (give --sse2-only PATH, or none)\n", sse2Only.c_str());
            return 1;
        }
        if (!AddBuild(kSse2OnlyLabel, sse2Only)) return 1;
    }
    if (!today.empty() && !AddBuild(kTodayLabel, today)) return 1;
    HMODULE user32 = LoadLibraryA("user32.dll");
    HMODULE kernel32 = GetModuleHandleA("kernel32.dll");
    Side system{"system", {}, true};
    const bool bound = exports::BindSystem(user32, kernel32, system.api, [&](HMODULE module, const char *name) {
        fprintf(stderr, "morvalin_bench: %s has no export %s\n", module == kernel32 ? "kernel32.dll" : "user32.dll",
                name);
    });
    if (!bound) return 1;
    g_sides.push_back(system);
    const Api &ours = g_sides[kOurs].api;

    LARGE_INTEGER frequency;
    QueryPerformanceFrequency(&frequency);
    g_tick = 1.0 / static_cast<double>(frequency.QuadPart);

    const size_t textLength = quick ? 64 * 1024 : 1024 * 1024;
    const size_t sortWords = quick ? 5000 : 100000;
    const size_t shortWords = quick ? 2000 : 20000;
    const int localeCalls = quick ? 2000 : 20000;
    const int idCalls = quick ? 10000 : 100000;
    const int byteReps = quick ? 20 : 200;
    g_rounds = rounds > 0 ? rounds : quick ? 2 : 5;

    // The texts: each language from a seed of its own.
    using shapes::Language;
    std::vector<ByteShape> byteShapes;  // MultiByteToWideChar, the buffers, CompareStringA
    std::vector<UnitShape> unitShapes;  // WideCharToMultiByte
    std::vector<std::string> notes;
    uint32_t seed = 20240425u;
    // A code page 1257 text, and the units that our MultiByteToWideChar
    // gives for it, which must be the generator's wherever code page 1257
    // defines the byte.
    auto add1257 = [&](const std::string &name, const shapes::Text &text) {
        byteShapes.push_back(ByteShape{name, text.bytes});
        std::u16string units(text.bytes.size(), u'\0');
        ours.MultiByteToWideChar(kCodePage, 0, text.bytes.data(), static_cast<int>(text.bytes.size()),
                                 reinterpret_cast<WCHAR *>(&units[0]), static_cast<int>(units.size()));
        if (units != text.units) notes.push_back("our units differ from the generator's for the " + name + " text");
        unitShapes.push_back(UnitShape{name, units});
    };
    for (Language language : {Language::kEnglish, Language::kEstonian, Language::kLatvian, Language::kLithuanian})
        add1257(language == Language::kEnglish ? std::string("ASCII (English)") : shapes::LanguageName(language),
                shapes::RunningText(language, textLength, seed++));
    for (uint32_t percent : {6u, 13u, 30u})
        add1257("Baltic, " + std::to_string(percent) + "% of letters high",
                shapes::BalticText(percent, textLength, seed++));
    byteShapes.push_back(
        ByteShape{"Cyrillic 1251 (Russian)", shapes::RunningText(Language::kRussian, textLength, seed++).bytes});
    const std::string random = shapes::RandomBytes(textLength, seed++);
    byteShapes.push_back(ByteShape{"random bytes", random});
    {
        std::u16string units(random.size(), u'\0');
        ours.MultiByteToWideChar(kCodePage, 0, random.data(), static_cast<int>(random.size()),
                                 reinterpret_cast<WCHAR *>(&units[0]), static_cast<int>(units.size()));
        unitShapes.push_back(UnitShape{"units of random bytes", units});
    }
    unitShapes.push_back(
        UnitShape{"Cyrillic UTF-16", shapes::RunningText(Language::kRussian, textLength, seed++).units});
    unitShapes.push_back(UnitShape{"CJK UTF-16", shapes::CjkText(textLength, seed++)});
    unitShapes.push_back(UnitShape{"random units", shapes::RandomUnits(textLength, seed++)});
    // Other scripts with only ASCII between their words, from 5% to 50% of
    // the units ASCII, each without and with the punctuation that lies in
    // code page 1257's window (guillemets, no-break space) and the dash.
    using shapes::Script;
    const struct {
        Script script;
        uint32_t percent;
    } others[] = {{Script::kThai, 5}, {Script::kCyrillic, 20}, {Script::kGreek, 30}, {Script::kCyrillic, 50}};
    for (const auto &other : others) {
        for (bool window : {false, true}) {
            const std::string name = std::string(shapes::ScriptName(other.script)) + ", " +
                                     std::to_string(other.percent) + "% ASCII" + (window ? ", window punctuation" : "");
            unitShapes.push_back(
                UnitShape{name, shapes::OtherScriptText(other.script, other.percent, window, textLength, seed++)});
        }
    }

    std::vector<ByteShape> compareShapes = byteShapes;
    compareShapes.back() = ByteShape{"random bytes 1-255", shapes::RandomBytes(textLength, seed++, false)};

    using shapes::WordList;
    const WordList lists[] = {WordList::kPlain, WordList::kIgnorables, WordList::kMixedCase, WordList::kLongPrefixes};
    std::vector<WordBlob> blobs;
    for (WordList list : lists) blobs.push_back(MakeBlob(shapes::Words(list, sortWords, seed++)));
    const WordBlob shortBlob = MakeBlob(shapes::Words(WordList::kMixedCase, shortWords, seed++));
    std::vector<WordBlob> pairBlobs;
    for (WordList list : lists) pairBlobs.push_back(MakeBlob(shapes::Words(list, shortWords, seed++)));

    ConversionWorkloads(byteShapes, unitShapes);
    BufferWorkloads(byteShapes);
    EqualCompareWorkloads(compareShapes);
    Heading("qsort of word lists; bound: the same qsort through strcmp");
    for (size_t l = 0; l < blobs.size(); ++l) SortWorkloads(shapes::WordListName(lists[l]), blobs[l]);
    LocaleWorkloads(localeCalls, idCalls);
    ShortWorkloads(shortBlob, byteReps);
    for (size_t l = 0; l < pairBlobs.size(); ++l) PairWorkloads(shapes::WordListName(lists[l]), pairBlobs[l]);
    fprintf(stderr, "\n");

    printf("morvalin.dll against the system's functions of the same names, best of %d rounds%s;\n", g_rounds,
           quick ? " (quick mode: small inputs, figures not meaningful)" : "");
    printf("builds:");
    for (const Side &side : g_sides)
        if (!side.system) printf(" %s", side.label.c_str());
    printf("; the processor has SSE2: %s, AVX2: %s (IsProcessorFeaturePresent 10 and 40).\n",
           IsProcessorFeaturePresent(PF_XMMI64_INSTRUCTIONS_AVAILABLE) ? "yes" : "no",
           IsProcessorFeaturePresent(PF_AVX2_INSTRUCTIONS_AVAILABLE) ? "yes" : "no");
    printf("the system is given code page %u and locale 0x%04lX. Speed-up: the system's time over ours.\n", kCodePage,
           static_cast<unsigned long>(kLocale));
    printf("Time / bound: our time over the bound's on the same data.\n");
    printf("%s, %s, %u logical processors.\n", PlatformName().c_str(), ProcessorName().c_str(), ProcessorCount());
    std::vector<ShapeNote> shapeNotes;
    for (const ByteShape &s : byteShapes)
        shapeNotes.push_back({s.name, shapes::HighShare(s.bytes), "bytes above 0x7F"});
    for (const UnitShape &s : unitShapes)
        shapeNotes.push_back({s.name, MissingShare(s.units), "units without a byte in code page 1257"});
    for (const ShapeNote &note : shapeNotes)
        printf("  %-28s %5.1f%% %s\n", note.name.c_str(), note.percent, note.of.c_str());
    for (const std::string &note : notes) printf("note: %s\n", note.c_str());
    printf("\n");
    PrintTable();
    PrintBelowToday();
    if (json != nullptr && !WriteJson(json, quick, todayName, shapeNotes)) {
        fprintf(stderr, "morvalin_bench: cannot write %s\n", json);
        return 1;
    }
    PrintBridgeRows(ProgramFolder(), quick, g_rounds, g_only);
    // The last line, which the tests' runner requires: the run came to its end.
    printf("morvalin_bench: done\n");
    return 0;
}
