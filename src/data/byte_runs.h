// Where the case tables and AnsiToOemTable are regular, for their SSE2
// kernel (kernels/sse2/map_bytes.h): a byte of a shift run maps to itself
// plus the run's delta (modulo 256), a byte of the look-up run takes the
// table, and every other byte maps to itself. data/char_tables.cpp holds each table to
// its runs (kUpperRunsHold, kLowerRunsHold, kAnsiToOemRunsHold), so a table
// that changes does not build until its runs do. No Windows in here, so that
// the table sources can include it.
#pragma once

namespace morvalin {

struct ByteRun {
    unsigned char first, last;
    signed char delta;  // shift runs only
};

struct ByteRuns {
    ByteRun shift[2];
    ByteRun lookUp;
};

// Code page 1251: ASCII letters, and the Cyrillic capitals at 0xC0-0xDF with
// their small letters at 0xE0-0xFF; the other letters lie between 0x80 and
// 0xBF.
inline constexpr ByteRuns kUpperRuns = {{{0x61, 0x7A, -0x20}, {0xE0, 0xFF, -0x20}}, {0x80, 0xBF, 0}};
inline constexpr ByteRuns kLowerRuns = {{{0x41, 0x5A, 0x20}, {0xC0, 0xDF, 0x20}}, {0x80, 0xBF, 0}};
// Code page 1251 to 866: the Cyrillic letters move as blocks.
inline constexpr ByteRuns kAnsiToOemRuns = {{{0xC0, 0xEF, -0x40}, {0xF0, 0xFF, -0x10}}, {0x80, 0xBF, 0}};

// What byte b maps to by the runs, or -1 where the look-up run holds it.
constexpr int ByRuns(const ByteRuns &runs, int b) {
    if (b >= runs.lookUp.first && b <= runs.lookUp.last) return -1;
    for (const ByteRun &run : runs.shift)
        if (b >= run.first && b <= run.last) return (b + run.delta) & 0xFF;
    return b;
}

// No byte lies in two runs, the look-up run included.
constexpr bool RunsApart(const ByteRuns &runs) {
    for (int b = 0; b < 256; ++b) {
        int in = b >= runs.lookUp.first && b <= runs.lookUp.last ? 1 : 0;
        for (const ByteRun &run : runs.shift) in += b >= run.first && b <= run.last ? 1 : 0;
        if (in > 1) return false;
    }
    return true;
}

}  // namespace morvalin
