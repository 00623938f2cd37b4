// morvalin_bench: every export of morvalin.dll against the system's function
// of the same name, side by side in one process and on the same inputs.
//
// Each name is bound twice with GetProcAddress, once in morvalin.dll and once
// in user32.dll or kernel32.dll. The two take turns on copies of the same
// input, several rounds over, and the best time of each side counts. The
// system is asked for code page 1257 and locale 0x0425 wherever it takes them;
// its answers need not be ours (its locale data is its own), and nothing here
// checks them: this is a measurement, not a test.
//
//   morvalin_bench            the full run: 1 MiB texts, 100,000 words
//   morvalin_bench --quick    small inputs, two rounds: shows that the
//                             program still runs; its figures mean little
//   --only TEXT               only the workloads whose names contain TEXT
//   --rounds N                N rounds instead of 5
#include <windows.h>

#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <functional>
#include <string>
#include <vector>

#include "../tests/common/exports.h"

namespace {

// ---- the two sets of functions --------------------------------------------

// Both sides hold the same names; the system side has no GetANSICharset.
using Api = exports::Exports;

Api g_ours;
Api g_system;

constexpr UINT kCodePage = 1257;
constexpr LCID kLocale = 0x0425;
constexpr int kOurs = 0;
constexpr int kSystem = 1;

const Api &Side(int side) { return side == kOurs ? g_ours : g_system; }

// ---- inputs ------------------------------------------------------------------

// Code page 1257 bytes. Text draws half its words from the short common ones,
// as running text does, and half from the rest.
// clang-format off
const char *const kEstonianCommon[] = {
    "ja", "on", "ei", "et", "see", "ta", "oli", "kui", "mis", "ka", "selle", "oma", "aga", "nii", "siis", "veel",
    "mida", "kes", "v\xF5i", "k\xF5ik", "seda", "tema", "ning", "\xFCks", "kas", "p\xE4rast", "v\xE4ga", "juba",
    "nad", "meie", "mina", "sina", "see", "ole", "olnud", "ainult", "enam", "kuid", "sest",
};
const char *const kEstonianWords[] = {
    "\xFClikool", "t\xF6\xF6", "p\xE4" "ev", "\xF6\xF6", "\xF5htu", "hommik", "k\xFCla", "linn", "m\xE4gi",
    "j\xF5gi", "j\xE4rv", "meri", "saar", "mets", "\xF5un", "leib", "piim", "v\xF5ileib", "\xF0okolaad",
    "\xFE\xFCrii", "t\xE4nav", "\xF5petaja", "\xF5pilane", "k\xF5ne", "s\xF5na", "keel", "eesti", "rahvas", "laul",
    "pidu", "suvi", "talv", "kevad", "s\xFCgis", "lumi", "vihm", "p\xE4ike", "tuul", "k\xFCtus", "m\xFC\xFCk",
    "\xFChiskond", "\xF5igus", "t\xF0" "ekk", "garaa\xFE", "\xF0" "ampus", "maailm", "k\xF5rval", "\xFCle",
    "\xFCmber", "l\xE4" "bi", "\xF6\xF6" "bik", "p\xF5ld", "heinamaa", "kartul", "h\xF5" "be", "kuld", "\xE4rkama",
    "s\xF6\xF6gituba", "l\xF5una", "p\xF5hi", "ida", "l\xE4\xE4s", "m\xF5te", "t\xF5" "de", "s\xFC" "damlik",
    "k\xE4\xE4" "bus", "j\xE4\xE4tis", "\xF5\xF5nes", "m\xF6\xF6" "bel", "raamat", "kirjutama", "lugema", "maja",
    "tuba", "aken", "uks", "laud", "tool", "voodi", "kass", "koer", "hobune", "lehm", "aasta", "inimene", "riik",
    "valitsus", "kool", "raha", "aeg", "elu", "tee", "asi", "mees", "naine", "laps", "kodu", "vesi", "maa", "puu",
    "lill", "auto", "buss", "rong", "tund", "minut", "kell", "nimi", "pere", "isa", "ema", "poeg", "vend", "toit",
    "kala", "liha", "supp", "kohv", "ilm", "talu", "kirik", "turg", "pood", "hind", "osa", "lugu", "film",
    "muusika", "kunst", "teater", "sport", "jalgpall", "arvuti", "telefon", "kiri", "ajaleht", "uudis", "ilus",
    "suur", "Tallinn", "Tartu", "P\xE4rnu", "V\xF5ru", "Narva", "Saaremaa", "Hiiumaa", "T\xF5nu", "J\xFCri",
    "M\xE4" "e",
};

// Most Latvian letters with diacritics are not Latin-1 ones: their UTF-16
// units differ from their bytes.
const char *const kLatvianCommon[] = {
    "un", "ir", "k\xE2", "ar", "uz", "par", "no", "tas", "vi\xF2\xF0", "\xF0is", "bet", "vai", "ar\xEE", "ka",
    "lai", "jau", "tikai", "kas", "to", "ko", "t\xE2", "pie", "l\xEE" "dz", "p\xE7" "c", "b\xFBs", "bija", "es",
    "m\xE7s", "j\xFBs", "vi\xF2i", "savu", "nav", "\xF0o",
};
const char *const kLatvianWords[] = {
    "b\xFBt", "j\xE2", "n\xE7", "\xE7st", "dz\xE7riens", "\xFB" "dens", "\xECimene", "\xED\xE7ni\xF2\xF0",
    "\xEFoti", "m\xE2ja", "\xE8\xFBska", "\xFEurn\xE2ls", "pils\xE7ta", "valsts", "gr\xE2mata", "skola", "b\xE7rns",
    "sieviete", "v\xEErietis", "diena", "nakts", "r\xEEts", "vakars", "m\xE7ness", "saule", "zeme", "j\xFBra",
    "upe", "ezers", "me\xFEs", "koks", "zieds", "putns", "zivs", "suns", "ka\xEDis", "zirgs", "govs", "piens",
    "maize", "ga\xEF" "a", "s\xE2ls", "cukurs", "\xEDirsis", "\xE2" "bols", "bumbieris", "d\xE2rzs", "lauks",
    "ce\xEF\xF0", "tilts", "iela", "logs", "durvis", "galds", "kr\xE7sls", "gulta", "darbs", "nauda", "veikals",
    "tirgus", "gads", "cilv\xE7ks", "laiks", "dz\xEEve", "R\xEEga", "Latvija", "Daugava", "J\xFBrmala", "C\xE7sis",
    "Liep\xE2ja", "Ventspils", "J\xE7kabpils", "\xCC" "ertr\xFB" "de", "\xCD" "emeri", "\xCF" "audona",
    "\xC8iekurkalns", "\xDE" "anis", "\xD2ikita", "\xC7riks", "\xCEv\xE2ns", "\xC2ris", "\xDB" "dris",
    "\xD0" "arlote",
};
// clang-format on

// Deterministic, so that every run measures the same text.
struct Lcg {
    uint32_t state;
    uint32_t Below(uint32_t n) {
        state = state * 1664525u + 1013904223u;
        return (state >> 8) % n;
    }
};

// The capital of a code page 1257 small letter: its lower half is ASCII, and
// the small letters of its upper half sit 0x20 above their capitals.
char Capital(char c) {
    const unsigned char b = static_cast<unsigned char>(c);
    if ((b >= 'a' && b <= 'z') || (b >= 0xE0 && b != 0xF7 && b != 0xFF)) return static_cast<char>(b - 0x20);
    return c;
}

// Sentences of words with commas, full stops and now and then a line break,
// cut to exactly size bytes.
template <size_t kCommon, size_t kWords>
std::string MakeText(const char *const (&common)[kCommon], const char *const (&words)[kWords], size_t size,
                     uint32_t seed) {
    std::string text;
    text.reserve(size + 64);
    Lcg rng{seed};
    bool sentenceStart = true;
    while (text.size() < size) {
        std::string word = rng.Below(2) == 0 ? common[rng.Below(kCommon)] : words[rng.Below(kWords)];
        if (sentenceStart) word[0] = Capital(word[0]);
        text += word;
        const uint32_t r = rng.Below(100);
        sentenceStart = r < 9;
        if (sentenceStart) {
            text += rng.Below(4) == 0 ? ".\r\n" : ". ";
        } else if (r < 15) {
            text += ", ";
        } else {
            text += ' ';
        }
    }
    text.resize(size);
    return text;
}

// The percentage of bytes that are not ASCII.
double HighShare(const std::string &text) {
    size_t high = 0;
    for (char c : text) high += static_cast<unsigned char>(c) >= 0x80 ? 1 : 0;
    return 100.0 * static_cast<double>(high) / static_cast<double>(text.size());
}

// NUL-terminated words, one after another: compounds of one to three Estonian
// words, some capitalised, some hyphenated.
std::vector<char> MakeWordBlob(size_t count, uint32_t seed, std::vector<size_t> &offsets) {
    std::vector<char> blob;
    Lcg rng{seed};
    const uint32_t n = sizeof kEstonianWords / sizeof kEstonianWords[0];
    for (size_t w = 0; w < count; ++w) {
        offsets.push_back(blob.size());
        std::string word;
        const uint32_t parts = 1 + rng.Below(3);
        for (uint32_t p = 0; p < parts; ++p) {
            if (p > 0 && rng.Below(8) == 0) word += '-';
            word += kEstonianWords[rng.Below(n)];
        }
        if (rng.Below(10) == 0) word[0] = Capital(word[0]);
        blob.insert(blob.end(), word.begin(), word.end());
        blob.push_back('\0');
    }
    return blob;
}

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
const Unit kMcalls{"M calls/s", 1e6};
const Unit kKwords{"k words/s", 1e3};

struct Row {
    std::string name;
    double amount;
    Unit unit;
    double seconds[2];
    bool hasSystem;
};

std::vector<Row> g_rows;

// Runs work for each side in turn (the side that goes first alternates), with
// reset before each run outside the clock, and keeps each side's best time.
void Measure(const std::string &name, double amount, Unit unit, const std::function<void(int)> &reset,
             const std::function<void(const Api &, int)> &work, bool hasSystem = true) {
    if (g_only != nullptr && strstr(name.c_str(), g_only) == nullptr) return;
    Row row{name, amount, unit, {1e30, 1e30}, hasSystem};
    for (int r = 0; r < g_rounds; ++r) {
        for (int k = 0; k < 2; ++k) {
            const int side = (r & 1) != 0 ? 1 - k : k;
            if (side == kSystem && !hasSystem) continue;
            if (reset) reset(side);
            const double t0 = Now();
            work(Side(side), side);
            const double t = Now() - t0;
            if (t < row.seconds[side]) row.seconds[side] = t;
        }
    }
    g_rows.push_back(row);
    fprintf(stderr, ".");
}

void PrintRate(const Row &row, int side) {
    char text[64];
    snprintf(text, sizeof text, "%.1f %s", row.amount / row.unit.per / row.seconds[side], row.unit.name);
    printf(" %18s", text);
}

void PrintTable() {
    printf("%-46s %18s %18s %9s\n", "workload", "morvalin.dll", "system", "speed-up");
    for (const Row &row : g_rows) {
        printf("%-46s", row.name.c_str());
        PrintRate(row, kOurs);
        if (row.hasSystem) {
            PrintRate(row, kSystem);
            const double speedUp = row.seconds[kSystem] / row.seconds[kOurs];
            printf(speedUp < 10 ? " %8.2fx\n" : " %8.1fx\n", speedUp);
        } else {
            printf(" %18s %9s\n", "-", "-");
        }
    }
}

std::string SizeName(size_t bytes) {
    char text[32];
    if (bytes >= 1024 * 1024 && bytes % (1024 * 1024) == 0)
        snprintf(text, sizeof text, "%u MiB", static_cast<unsigned>(bytes / (1024 * 1024)));
    else
        snprintf(text, sizeof text, "%u KiB", static_cast<unsigned>(bytes / 1024));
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

// ---- the workloads -------------------------------------------------------------

// One side's copy of a buffer, so that the two never share memory.
template <class T>
struct PerSide {
    std::vector<T> v[2];
    explicit PerSide(size_t n) {
        v[0].resize(n);
        v[1].resize(n);
    }
    T *operator[](int side) { return v[side].data(); }
};

// The two code page conversions over one text and its UTF-16 form.
void ConversionWorkloads(const char *language, const std::string &text) {
    const int n = static_cast<int>(text.size());
    const double bytes = static_cast<double>(text.size());
    std::vector<WCHAR> units(text.size());
    g_ours.MultiByteToWideChar(kCodePage, 0, text.data(), n, units.data(), n);
    {
        // Not a check of the system's answer, only that it answered at all.
        std::vector<WCHAR> check(text.size());
        if (g_system.MultiByteToWideChar(kCodePage, 0, text.data(), n, check.data(), n) != n)
            printf("note: the system's MultiByteToWideChar refused code page %u\n", kCodePage);
        else if (check != units)
            printf("note: the system's code page %u gives other units for the %s text\n", kCodePage, language);
    }
    PerSide<WCHAR> wide(text.size());
    PerSide<char> narrow(text.size());
    const std::string size = SizeName(text.size());
    Measure(std::string("MultiByteToWideChar, ") + language + " " + size, bytes, kMiBs, nullptr,
            [&](const Api &api, int side) {
                g_sink = static_cast<uintptr_t>(api.MultiByteToWideChar(kCodePage, 0, text.data(), n, wide[side], n));
            });
    Measure(std::string("WideCharToMultiByte, ") + language + " " + size, bytes, kMiBs, nullptr,
            [&](const Api &api, int side) {
                g_sink = static_cast<uintptr_t>(
                    api.WideCharToMultiByte(kCodePage, 0, units.data(), n, narrow[side], n, nullptr, nullptr));
            });
}

void BufferWorkloads(const std::string &text) {
    const DWORD n = static_cast<DWORD>(text.size());
    const double bytes = static_cast<double>(text.size());
    const std::string size = SizeName(text.size());
    PerSide<char> buffer(text.size());
    auto refill = [&](int side) { memcpy(buffer[side], text.data(), text.size()); };

    Measure("CharUpperBuffA, Estonian " + size, bytes, kMiBs, refill,
            [&](const Api &api, int side) { g_sink = api.CharUpperBuffA(buffer[side], n); });
    Measure("CharLowerBuffA, Estonian " + size, bytes, kMiBs, refill,
            [&](const Api &api, int side) { g_sink = api.CharLowerBuffA(buffer[side], n); });
    Measure("CharToOemBuffA, Estonian " + size, bytes, kMiBs, nullptr, [&](const Api &api, int side) {
        g_sink = static_cast<uintptr_t>(api.CharToOemBuffA(text.data(), buffer[side], n));
    });
    Measure("OemToCharBuffA, Estonian " + size, bytes, kMiBs, nullptr, [&](const Api &api, int side) {
        g_sink = static_cast<uintptr_t>(api.OemToCharBuffA(text.data(), buffer[side], n));
    });

    // Two equal strings in different memory: the whole length is compared.
    const std::string copy = text;
    const int count = static_cast<int>(text.size());
    Measure("CompareStringA, equal " + size + " strings", bytes, kMiBs, nullptr, [&](const Api &api, int) {
        g_sink = static_cast<uintptr_t>(api.CompareStringA(kLocale, 0, text.data(), count, copy.data(), count));
    });
    Measure("CompareStringA IGNORECASE, equal " + size, bytes, kMiBs, nullptr, [&](const Api &api, int) {
        g_sink = static_cast<uintptr_t>(
            api.CompareStringA(kLocale, NORM_IGNORECASE, text.data(), count, copy.data(), count));
    });

    Measure(
        "memcpy " + size + " (bound for a byte service)", bytes, kMiBs, nullptr,
        [&](const Api &, int side) { memcpy(buffer[side], text.data(), text.size()); }, false);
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

void SortWorkloads(const std::vector<const char *> &words) {
    PerSide<const char *> order(words.size());
    auto restore = [&](int side) { memcpy(order[side], words.data(), words.size() * sizeof(const char *)); };
    const std::string count = CountName(words.size());
    for (DWORD flags : {DWORD{0}, DWORD{NORM_IGNORECASE}}) {
        Measure("qsort " + count + " words, CompareStringA" + (flags != 0 ? " IGNORECASE" : ""),
                static_cast<double>(words.size()), kKwords, restore, [&, flags](const Api &api, int side) {
                    g_sortCompare = api.CompareStringA;
                    g_sortFlags = flags;
                    qsort(order[side], words.size(), sizeof(const char *), CompareWords);
                });
    }
    Measure(
        "qsort " + count + " words, strcmp (bound)", static_cast<double>(words.size()), kKwords, restore,
        [&](const Api &, int side) { qsort(order[side], words.size(), sizeof(const char *), CompareBytes); }, false);
}

// The selectors of the locale's two blocks of strings.
std::vector<LCTYPE> LocaleSelectors() {
    std::vector<LCTYPE> types;
    for (LCTYPE t = 1; t <= 90; ++t) types.push_back(t);
    for (LCTYPE t = 0x1001; t <= 0x1014; ++t) types.push_back(t);
    return types;
}

void LocaleWorkloads(int calls, int reps) {
    const std::vector<LCTYPE> types = LocaleSelectors();
    Measure("GetLocaleInfoA, " + CountName(static_cast<size_t>(calls)) + " calls", calls, kMcalls, nullptr,
            [&](const Api &api, int) {
                char out[128];
                uintptr_t sum = 0;
                for (int i = 0; i < calls; ++i)
                    sum += static_cast<uintptr_t>(
                        api.GetLocaleInfoA(kLocale, types[static_cast<size_t>(i) % types.size()], out, sizeof out));
                g_sink = sum;
            });
    Measure("GetUserDefaultLangID", reps, kMcalls, nullptr, [&](const Api &api, int) {
        uintptr_t sum = 0;
        for (int i = 0; i < reps; ++i) sum += api.GetUserDefaultLangID();
        g_sink = sum;
    });
    Measure("GetSystemDefaultLangID", reps, kMcalls, nullptr, [&](const Api &api, int) {
        uintptr_t sum = 0;
        for (int i = 0; i < reps; ++i) sum += api.GetSystemDefaultLangID();
        g_sink = sum;
    });
    Measure(
        "GetANSICharset (no system counterpart)", reps, kMcalls, nullptr,
        [&](const Api &, int) {
            uintptr_t sum = 0;
            for (int i = 0; i < reps; ++i) sum += static_cast<uintptr_t>(g_ours.GetANSICharset());
            g_sink = sum;
        },
        false);
}

// The string and single-character forms, on short strings and all 256 bytes.
void ShortWorkloads(const std::vector<char> &blob, const std::vector<size_t> &offsets, int byteReps) {
    const size_t words = offsets.size();
    PerSide<char> text(blob.size());
    auto refill = [&](int side) { memcpy(text[side], blob.data(), blob.size()); };
    const std::string count = CountName(words);
    using CaseFn = LPSTR(WINAPI *)(LPSTR);
    using OemFn = BOOL(WINAPI *)(LPCSTR, LPSTR);
    using IsFn = BOOL(WINAPI *)(CHAR);

    const struct {
        const char *name;
        CaseFn Api::*fn;
    } cases[] = {{"CharUpperA", &Api::CharUpperA}, {"CharLowerA", &Api::CharLowerA}};
    for (const auto &c : cases) {
        Measure(std::string(c.name) + ", " + count + " words in place", static_cast<double>(words), kMcalls, refill,
                [&](const Api &api, int side) {
                    for (size_t w = 0; w < words; ++w) (api.*c.fn)(text[side] + offsets[w]);
                });
        Measure(std::string(c.name) + ", bytes 0-255 as characters", 256.0 * byteReps, kMcalls, nullptr,
                [&](const Api &api, int) {
                    uintptr_t sum = 0;
                    for (int r = 0; r < byteReps; ++r)
                        for (uintptr_t b = 0; b < 256; ++b)
                            sum += reinterpret_cast<uintptr_t>((api.*c.fn)(reinterpret_cast<LPSTR>(b)));
                    g_sink = sum;
                });
    }

    PerSide<char> out(blob.size());
    const struct {
        const char *name;
        OemFn Api::*fn;
    } oems[] = {{"CharToOemA", &Api::CharToOemA}, {"OemToCharA", &Api::OemToCharA}};
    for (const auto &o : oems) {
        Measure(std::string(o.name) + ", " + count + " words", static_cast<double>(words), kMcalls, nullptr,
                [&](const Api &api, int side) {
                    for (size_t w = 0; w < words; ++w) (api.*o.fn)(blob.data() + offsets[w], out[side] + offsets[w]);
                });
    }

    const struct {
        const char *name;
        IsFn Api::*fn;
    } classes[] = {{"IsCharAlphaA", &Api::IsCharAlphaA},
                   {"IsCharLowerA", &Api::IsCharLowerA},
                   {"IsCharUpperA", &Api::IsCharUpperA}};
    for (const auto &k : classes) {
        Measure(std::string(k.name) + ", bytes 0-255", 256.0 * byteReps, kMcalls, nullptr, [&](const Api &api, int) {
            uintptr_t sum = 0;
            for (int r = 0; r < byteReps; ++r)
                for (int b = 0; b < 256; ++b) sum += static_cast<uintptr_t>((api.*k.fn)(static_cast<CHAR>(b)));
            g_sink = sum;
        });
    }
}

}  // namespace

int main(int argc, char **argv) {
    bool quick = false;
    int rounds = 0;
    for (int i = 1; i < argc; ++i) {
        if (strcmp(argv[i], "--quick") == 0) {
            quick = true;
        } else if (strcmp(argv[i], "--only") == 0 && i + 1 < argc) {
            g_only = argv[++i];
        } else if (strcmp(argv[i], "--rounds") == 0 && i + 1 < argc && atoi(argv[i + 1]) > 0) {
            rounds = atoi(argv[++i]);
        } else {
            fprintf(stderr, "usage: morvalin_bench [--quick] [--only TEXT] [--rounds N]\n");
            return 2;
        }
    }

    HMODULE morvalin = LoadLibraryA("morvalin.dll");
    HMODULE user32 = LoadLibraryA("user32.dll");
    HMODULE kernel32 = GetModuleHandleA("kernel32.dll");
    if (morvalin == nullptr) {
        fprintf(stderr, "morvalin_bench: cannot load morvalin.dll (error %lu)\n", GetLastError());
        return 1;
    }
    auto missing = [&](HMODULE module, const char *name) {
        const char *moduleName = module == morvalin   ? "morvalin.dll"
                                 : module == kernel32 ? "kernel32.dll"
                                                      : "user32.dll";
        fprintf(stderr, "morvalin_bench: %s has no export %s\n", moduleName, name);
    };
    const bool ours = exports::Bind(morvalin, g_ours, missing);
    const bool system = exports::BindSystem(user32, kernel32, g_system, missing);
    if (!ours || !system) return 1;

    LARGE_INTEGER frequency;
    QueryPerformanceFrequency(&frequency);
    g_tick = 1.0 / static_cast<double>(frequency.QuadPart);

    const size_t textBytes = quick ? 64 * 1024 : 1024 * 1024;
    const size_t sortWords = quick ? 5000 : 100000;
    const size_t shortWords = quick ? 2000 : 20000;
    const int localeCalls = quick ? 2000 : 20000;
    const int idCalls = quick ? 10000 : 100000;
    const int byteReps = quick ? 20 : 200;
    g_rounds = rounds > 0 ? rounds : quick ? 2 : 5;

    const std::string estonian = MakeText(kEstonianCommon, kEstonianWords, textBytes, 20240425u);
    const std::string latvian = MakeText(kLatvianCommon, kLatvianWords, textBytes, 20240426u);
    std::vector<size_t> offsets;
    const std::vector<char> blob = MakeWordBlob(sortWords, 20240427u, offsets);
    std::vector<const char *> words;
    for (size_t o : offsets) words.push_back(blob.data() + o);

    ConversionWorkloads("Estonian", estonian);
    BufferWorkloads(estonian);
    ConversionWorkloads("Latvian", latvian);
    SortWorkloads(words);
    LocaleWorkloads(localeCalls, idCalls);
    std::vector<size_t> shortOffsets(offsets.begin(), offsets.begin() + static_cast<std::ptrdiff_t>(shortWords));
    const std::vector<char> shortBlob(blob.begin(), blob.begin() + static_cast<std::ptrdiff_t>(offsets[shortWords]));
    ShortWorkloads(shortBlob, shortOffsets, byteReps);
    fprintf(stderr, "\n");

    printf("morvalin.dll against the system's functions of the same names, best of %d rounds%s;\n", g_rounds,
           quick ? " (quick mode: small inputs, figures not meaningful)" : "");
    printf("the system is given code page %u and locale 0x%04lX. Speed-up: the system's time over ours.\n", kCodePage,
           static_cast<unsigned long>(kLocale));
    printf("Bytes above 0x7F: %.1f%% of the Estonian text, %.1f%% of the Latvian.\n\n", HighShare(estonian),
           HighShare(latvian));
    PrintTable();
    return 0;
}
