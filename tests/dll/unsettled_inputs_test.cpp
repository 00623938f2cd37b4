// Null pointers where an export has work to do: what morvalin.dll answers in
// each such case, in one table. None of these may crash; each converts or
// copies nothing, and any other buffer of the call keeps its contents. The
// case and OEM services' such calls are rows of tests/common's case_cases.h
// and oem_cases.h, which the native tests run too.
#include <gtest/gtest.h>
#include <string.h>

#include <functional>
#include <string>

#include "dll_support.h"

namespace {

// The buffers that a row passes besides its null pointer; all must come out
// as they went in, and the used-default flag as the row says.
struct Buffers {
    char bytes[8];
    WCHAR units[8];
    BOOL used;
    void Reset() {
        memcpy(bytes, "XXXXXXX", 8);
        for (WCHAR &u : units) u = 0x5858;
        used = 7;
    }
    bool Untouched() const {
        if (memcmp(bytes, "XXXXXXX", 8) != 0) return false;
        for (WCHAR u : units)
            if (u != 0x5858) return false;
        return true;
    }
};

struct Row {
    const char *what;
    std::function<long(Buffers &)> call;
    long expected;
    BOOL usedAfter = 7;  // the flag as WideCharToMultiByte leaves it
};

}  // namespace

TEST(UnsettledInputs, NullPointersWhereWorkIsDue) {
    const auto compare = MORVALIN(CompareStringA);
    const auto info = MORVALIN(GetLocaleInfoA);
    const auto toWide = MORVALIN(MultiByteToWideChar);
    const auto toBytes = MORVALIN(WideCharToMultiByte);
    ASSERT_TRUE(compare && info && toWide && toBytes);
    static const WCHAR kAbc[] = {L'a', L'b', L'c', 0};

    const Row rows[] = {
        // Comparison: a null string is the empty string, whatever its count.
        {"CompareStringA(null/3, abc/-1)", [&](Buffers &) { return long{compare(0x0425, 0, nullptr, 3, "abc", -1)}; },
         1},
        {"CompareStringA(null/-1, abc/-1)", [&](Buffers &) { return long{compare(0x0425, 0, nullptr, -1, "abc", -1)}; },
         1},
        {"CompareStringA(abc/-1, null/5)", [&](Buffers &) { return long{compare(0x0425, 0, "abc", -1, nullptr, 5)}; },
         3},
        {"CompareStringA(null/-1, null/7)",
         [&](Buffers &) { return long{compare(0x0425, 0x1001, nullptr, -1, nullptr, 7)}; }, 2},
        {"CompareStringA(null/4, empty/-1)", [&](Buffers &) { return long{compare(0x0425, 0, nullptr, 4, "", -1)}; },
         2},
        {"CompareStringA(null/2, -/1) word sort",
         [&](Buffers &) { return long{compare(0x0425, 0, nullptr, 2, "-", 1)}; }, 1},

        // Locale information: a positive size with no buffer fails.
        {"GetLocaleInfoA(0x0425, SDAYNAME1, null, 10)",
         [&](Buffers &) { return long{info(0x0425, LOCALE_SDAYNAME1, nullptr, 10)}; }, 0},
        {"GetLocaleInfoA(0x0425, SDAYNAME1, null, 1)",
         [&](Buffers &) { return long{info(0x0425, LOCALE_SDAYNAME1, nullptr, 1)}; }, 0},
        {"GetLocaleInfoA(0x0425, SDAYNAME1, null, 0) (a size query)",
         [&](Buffers &) { return long{info(0x0425, LOCALE_SDAYNAME1, nullptr, 0)}; }, 10},

        // MultiByteToWideChar: a null source with elements to handle, or a
        // null destination with a positive size.
        {"MultiByteToWideChar(null/-1 -> 8)", [&](Buffers &b) { return long{toWide(0, 0, nullptr, -1, b.units, 8)}; },
         0},
        {"MultiByteToWideChar(null/3 -> 8)", [&](Buffers &b) { return long{toWide(0, 0, nullptr, 3, b.units, 8)}; }, 0},
        {"MultiByteToWideChar(null/-1 -> size query)",
         [&](Buffers &) { return long{toWide(0, 0, nullptr, -1, nullptr, 0)}; }, 0},
        {"MultiByteToWideChar(null/3 -> size query)",
         [&](Buffers &) { return long{toWide(1257, 0, nullptr, 3, nullptr, 0)}; }, 0},
        {"MultiByteToWideChar(abc/-1 -> null/8)", [&](Buffers &) { return long{toWide(0, 0, "abc", -1, nullptr, 8)}; },
         0},
        {"MultiByteToWideChar(abc/3 -> null/1)", [&](Buffers &) { return long{toWide(0, 0, "abc", 3, nullptr, 1)}; },
         0},
        {"MultiByteToWideChar(abc/-1 -> null/0) (a size query)",
         [&](Buffers &) { return long{toWide(0, 0, "abc", -1, nullptr, 0)}; }, 4},

        // WideCharToMultiByte: the same, and the flag is stored as 0.
        {"WideCharToMultiByte(null/-1 -> 8)",
         [&](Buffers &b) { return long{toBytes(0, 0, nullptr, -1, b.bytes, 8, nullptr, &b.used)}; }, 0, 0},
        {"WideCharToMultiByte(null/3 -> 8)",
         [&](Buffers &b) { return long{toBytes(0, 0, nullptr, 3, b.bytes, 8, "*", &b.used)}; }, 0, 0},
        {"WideCharToMultiByte(null/-1 -> size query)",
         [&](Buffers &b) { return long{toBytes(1257, 0, nullptr, -1, nullptr, 0, nullptr, &b.used)}; }, 0, 0},
        {"WideCharToMultiByte(abc/-1 -> null/8)",
         [&](Buffers &b) { return long{toBytes(0, 0, kAbc, -1, nullptr, 8, nullptr, &b.used)}; }, 0, 0},
        {"WideCharToMultiByte(abc/3 -> null/2)",
         [&](Buffers &b) { return long{toBytes(0, 0, kAbc, 3, nullptr, 2, nullptr, &b.used)}; }, 0, 0},
        {"WideCharToMultiByte(abc/-1 -> null/0) (a size query)",
         [&](Buffers &b) { return long{toBytes(0, 0, kAbc, -1, nullptr, 0, nullptr, &b.used)}; }, 4, 0},
        {"WideCharToMultiByte(null/-1 -> 8), refused code page",
         [&](Buffers &b) { return long{toBytes(1252, 0, nullptr, -1, b.bytes, 8, nullptr, &b.used)}; }, 0, 7},

    };

    for (const Row &row : rows) {
        Buffers b;
        b.Reset();
        EXPECT_EQ(row.call(b), row.expected) << row.what;
        EXPECT_TRUE(b.Untouched()) << row.what << ": another buffer was written";
        EXPECT_EQ(b.used, row.usedAfter) << row.what << ": lpUsedDefaultChar";
    }
}
