// Both conversions with the destination laid over the source: whatever the
// count, the answer must be that of the element-by-element reading (source
// element i read, then destination element i written, in increasing order),
// as held by a plain reference here. Counts lie around every boundary where a
// conversion may change its path; the destination starts before the source,
// at it, and after it, by a few elements and by most of the extent. Shared
// by the native tests and those of the DLL under Wine.
#pragma once

#include <gtest/gtest.h>
#include <stdint.h>
#include <string.h>

#include <random>
#include <set>
#include <vector>

#include "windows_types.h"

namespace overlap_cases {

inline std::vector<int> Counts() {
    std::vector<int> counts;
    for (int n = 0; n <= 20; ++n) counts.push_back(n);
    for (int first : {30, 250, 508, 766, 1020})
        for (int n = first; n <= first + 12; ++n) counts.push_back(n);
    return counts;
}

// Offsets in bytes of the destination from the source, for a source of
// sourceBytes and a destination of destinationBytes, all multiples of align:
// the destination ending just inside the source's start, at half of it, a
// few elements before, at the source itself, a few after, ending at and just
// past the source's end, and the two that just miss.
inline std::vector<long> Offsets(long sourceBytes, long destinationBytes, long align) {
    const long down = -destinationBytes, up = sourceBytes;
    std::set<long> raw = {down, down + align, down / 2, -16, -2, -1, 0, 1, 2, 16, 17, up / 2, up - align, up};
    std::set<long> offsets;
    for (long d : raw) {
        d = d / align * align;
        if (d >= down && d <= up) offsets.insert(d);
    }
    return std::vector<long>(offsets.begin(), offsets.end());
}

constexpr int kMaxCount = 1032;
constexpr long kSourceAt = 4 * kMaxCount;  // even, with room on both sides

// The first byte whose table entry is unit, -1 for none: the plain search.
inline std::vector<int> FirstBytes(const unsigned short *table) {
    std::vector<int> first(65536, -1);
    for (int b = 255; b >= 0; --b) first[table[b]] = b;
    return first;
}

inline unsigned Unit(const std::vector<unsigned char> &m, long at) { return m[at] | m[at + 1] << 8u; }

struct Outcome {
    int result;
    BOOL usedDefault;
    std::vector<unsigned char> memory;
};

// Holds fn (MultiByteToWideChar's type) against the reference on every count
// and layout, for a counted source and for a terminated one (its NUL at the
// last place, where it may already be overwritten when it is read).
template <class Fn>
void CheckMultiByteToWideCharOverlap(Fn fn, const unsigned short *table) {
    std::mt19937 generator(1257);
    auto random = [&generator] { return static_cast<unsigned>(generator()); };
    int failures = 0;
    for (int n : Counts())
        for (long d : Offsets(n, 2L * n, 2))
            for (bool terminated : {false, true}) {
                if (terminated && n == 0) continue;  // that is a size query
                std::vector<unsigned char> start(8 * kMaxCount + 64);
                for (unsigned char &b : start) b = static_cast<unsigned char>(1 + random() % 255);
                if (terminated && n > 0) start[kSourceAt + n - 1] = 0;

                Outcome want{0, 0, start};
                int i = 0;
                while (i < n) {
                    const unsigned char b = want.memory[kSourceAt + i];
                    want.memory[kSourceAt + d + 2 * i] = static_cast<unsigned char>(table[b] & 0xFF);
                    want.memory[kSourceAt + d + 2 * i + 1] = static_cast<unsigned char>(table[b] >> 8);
                    ++i;
                    if (terminated && b == 0) break;
                }
                want.result = i;

                Outcome got{0, 0, start};
                unsigned char *base = got.memory.data();
                got.result = fn(0, 0, reinterpret_cast<LPCSTR>(base + kSourceAt), terminated ? -1 : n,
                                reinterpret_cast<LPWSTR>(base + kSourceAt + d), n);
                if (got.result != want.result || got.memory != want.memory) {
                    if (++failures <= 5)
                        ADD_FAILURE() << "MultiByteToWideChar over its source: count " << n << ", destination at " << d
                                      << " bytes from the source" << (terminated ? ", source length -1" : "")
                                      << ": result " << got.result << " (want " << want.result << "), memory "
                                      << (got.memory == want.memory ? "as" : "not as") << " element by element";
                }
            }
    EXPECT_EQ(failures, 0);
}

// The same for WideCharToMultiByte. Units come from every kind: ASCII,
// letters of the map, and units without a byte; the default character is,
// by turns, none, one of its own, and a byte inside the destination.
template <class Fn>
void CheckWideCharToMultiByteOverlap(Fn fn, const unsigned short *table) {
    const std::vector<int> firstByte = FirstBytes(table);
    std::mt19937 generator(1257);
    auto random = [&generator] { return static_cast<unsigned>(generator()); };
    const unsigned noByte[] = {0x0410, 0x00A1, 0xD83D, 0xFFFD};
    int failures = 0, round = 0;
    for (int n : Counts())
        for (long d : Offsets(2L * n, n, 1))
            for (bool terminated : {false, true}) {
                if (terminated && n == 0) continue;  // that is a size query
                std::vector<unsigned char> start(8 * kMaxCount + 64);
                for (unsigned char &b : start) b = static_cast<unsigned char>(random());
                for (int k = 0; k < n; ++k) {
                    const unsigned kind = random() % 4;
                    unsigned unit = kind == 0   ? 0x20 + random() % 0x5F
                                    : kind == 1 ? table[128 + random() % 128]
                                    : kind == 2 ? noByte[random() % 4]
                                                : table[random() % 256];
                    if (unit == 0) unit = 'x';
                    start[kSourceAt + 2 * k] = static_cast<unsigned char>(unit & 0xFF);
                    start[kSourceAt + 2 * k + 1] = static_cast<unsigned char>(unit >> 8);
                }
                if (terminated && n > 0) start[kSourceAt + 2 * (n - 1)] = start[kSourceAt + 2 * (n - 1) + 1] = 0;
                const long destination = kSourceAt + d;
                const int defaultKind = round++ % 3;
                const char ownDefault[] = "*";
                const long defaultAt = destination + n / 2;  // inside the destination when n > 0

                Outcome want{0, 0, start};
                int i = 0;
                while (i < n) {
                    const unsigned unit = Unit(want.memory, kSourceAt + 2 * i);
                    int byte = firstByte[unit];
                    if (byte < 0) {
                        const unsigned char given = defaultKind == 0   ? 0
                                                    : defaultKind == 1 ? '*'
                                                                       : want.memory[defaultAt];
                        byte = given != 0 ? given : '?';
                        want.usedDefault = -1;
                    }
                    want.memory[destination + i] = static_cast<unsigned char>(byte);
                    ++i;
                    if (terminated && unit == 0) break;
                }
                want.result = i;

                Outcome got{0, 7, start};
                unsigned char *base = got.memory.data();
                const char *defaultChar = defaultKind == 0   ? nullptr
                                          : defaultKind == 1 ? ownDefault
                                                             : reinterpret_cast<const char *>(base + defaultAt);
                got.result = fn(0, 0, reinterpret_cast<LPCWSTR>(base + kSourceAt), terminated ? -1 : n,
                                reinterpret_cast<LPSTR>(base + destination), n, defaultChar, &got.usedDefault);
                if (got.result != want.result || got.memory != want.memory || got.usedDefault != want.usedDefault) {
                    if (++failures <= 5)
                        ADD_FAILURE() << "WideCharToMultiByte over its source: count " << n << ", destination at " << d
                                      << " bytes from the source" << (terminated ? ", source length -1" : "")
                                      << ", default character "
                                      << (defaultKind == 0   ? "null"
                                          : defaultKind == 1 ? "'*'"
                                                             : "inside the destination")
                                      << ": result " << got.result << " (want " << want.result << "), flag "
                                      << got.usedDefault << " (want " << want.usedDefault << "), memory "
                                      << (got.memory == want.memory ? "as" : "not as") << " element by element";
                }
            }
    EXPECT_EQ(failures, 0);
}

}  // namespace overlap_cases
