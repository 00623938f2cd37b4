// The AVX2 kernel of WideCharToMultiByte: units to bytes through the reverse
// map, for long counted calls (kernels/dispatch.h).
//
// Two passes, chosen block by block from the text's shape:
//   - sparse text (mostly ASCII) narrows 32 units at a time and lists the
//     places of the others, which then get their bytes through the per-call
//     index (kernels/unit_index.h), as the SSE2 kernel does;
//   - denser text looks units up 32 at a time in a window over U+0080 to
//     U+017F, where code page 1257 keeps its letters: a table of 256 bytes
//     built from the map at each call, entry u - 0x80 holding the byte whose
//     map entry holds u, or 0 where none does (kernels/avx2/lookup.h). A unit
//     outside the window and outside the pages of AnsiUnicodeSpans has no
//     byte (kSpansCoverUpperEntries), so it gets the default character here;
//     the few others (the quotation marks and dashes at U+2013 to U+2122, and
//     the rest of the spans) are listed for the index. Where no unit of a
//     block lay in the window (text in another script), a group looks up
//     only when one of its units lies there.
// Either pass gives every unit the map's own answer: a window entry is
// derived from the map, an index slot is checked against it, and the map
// holds each unit at most once (kReverseMapEntriesDiffer), below 0x80 only at
// its own byte (kReverseMapKeepsAscii).
#pragma once

#include <stdint.h>

#include "data/char_tables.h"
#include "kernels/avx2/avx2.h"
#include "kernels/avx2/lookup.h"
#include "kernels/sse2/narrow.h"
#include "kernels/sse2/place_list.h"
#include "kernels/unit_index.h"
#include "kernels/unit_search.h"
#include "platform/windows_types.h"

#if MORVALIN_HAVE_AVX2_KERNELS

namespace morvalin {

constexpr unsigned kWindowFirst = 0x80;  // the window's first unit; it holds 256

// The window as two tables of 128 entries, units U+0080 to U+00FF and U+0100
// to U+017F. Entries 0 to 127 of the map hold ASCII, never a unit of the
// window, so only the upper ones are read.
struct WindowRowsAvx2 {
    DeltaRowsAvx2 lower, upper;
};

MORVALIN_AVX2 inline void MakeWindowRowsAvx2(const WCHAR *map, WindowRowsAvx2 &rows) {
    alignas(32) unsigned char window[256];
    for (int k = 0; k < 256; k += 32)
        _mm256_store_si256(reinterpret_cast<__m256i *>(window + k), _mm256_setzero_si256());
    for (int b = 128; b < 256; ++b) {
        const unsigned offset = static_cast<unsigned>(map[b]) - kWindowFirst;
        if (offset < 256) window[offset] = static_cast<unsigned char>(b);
    }
    MakeDeltaRowsAvx2(window, rows.lower);
    MakeDeltaRowsAvx2(window + 128, rows.upper);
}

// The low and the high bytes of 32 units at s. Packing works lane by lane,
// so byte j holds unit j for j of 0-7 and 24-31, unit j + 8 for 8-15 and
// unit j - 8 for 16-23; StoreInOrderAvx2 puts bytes in this order back in
// the units' order.
struct UnitGroupAvx2 {
    __m256i low, page;
};

MORVALIN_AVX2 inline UnitGroupAvx2 LoadUnitGroupAvx2(const WCHAR *s) {
    const __m256i a = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(s));
    const __m256i b = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(s + 16));
    const __m256i lowByte = _mm256_set1_epi16(0x00FF);
    return UnitGroupAvx2{_mm256_packus_epi16(_mm256_and_si256(a, lowByte), _mm256_and_si256(b, lowByte)),
                         _mm256_packus_epi16(_mm256_srli_epi16(a, 8), _mm256_srli_epi16(b, 8))};
}

MORVALIN_AVX2 inline void StoreInOrderAvx2(unsigned char *d, __m256i bytes) {
    _mm256_storeu_si256(reinterpret_cast<__m256i *>(d), _mm256_permute4x64_epi64(bytes, 0xD8));
}

// Lists the places (base + unit) of the set bits of a 32-bit mask in lane
// order: its bytes stand for units 0-7, 16-23, 8-15 and 24-31. Returns how
// many there are.
MORVALIN_AVX2 inline uint32_t ListLanePlacesAvx2(uint32_t mask, int base, unsigned char *list) {
    const __m128i first = _mm_set1_epi8(static_cast<char>(base));
    uint32_t listed = ListPlacesSse2(mask & 0xFF, first, list);
    listed += ListPlacesSse2(mask >> 8 & 0xFF, _mm_add_epi8(first, _mm_set1_epi8(16)), list + listed);
    listed += ListPlacesSse2(mask >> 16 & 0xFF, _mm_add_epi8(first, _mm_set1_epi8(8)), list + listed);
    listed += ListPlacesSse2(mask >> 24, _mm_add_epi8(first, _mm_set1_epi8(24)), list + listed);
    return listed;
}

// The window's byte for each unit of the window (0 where it has none), from
// the low bytes: U+0080 to U+00FF look up low - 0x80 in the lower table,
// U+0100 to U+017F look up low in the upper one, and each table gives 0 for
// the other half's indices. Lanes outside the window get a byte of no
// meaning.
MORVALIN_AVX2 inline __m256i LookUpWindowAvx2(const WindowRowsAvx2 &rows, __m256i low) {
    const __m256i top = _mm256_set1_epi8(static_cast<char>(0x80));
    return _mm256_or_si256(LookUp128Avx2(rows.lower, _mm256_xor_si256(low, top)), LookUp128Avx2(rows.upper, low));
}

// All ones in the byte lanes whose page (a unit's high byte) is one of the
// spans' pages; a unit outside them lies outside every span.
struct SpanPagesAvx2 {
    __m256i first[kAnsiUnicodeSpans];
    __m256i extent[kAnsiUnicodeSpans];
};

// LoadSpanPagesSse2's operands (kernels/sse2/narrow.h) in both lanes.
MORVALIN_AVX2 inline SpanPagesAvx2 LoadSpanPagesAvx2() {
    const SpanPagesSse2 narrow = LoadSpanPagesSse2();
    SpanPagesAvx2 pages;
    for (int k = 0; k < kAnsiUnicodeSpans; ++k) {
        pages.first[k] = _mm256_broadcastsi128_si256(narrow.first[k]);
        pages.extent[k] = _mm256_broadcastsi128_si256(narrow.extent[k]);
    }
    return pages;
}

// page - first, as an unsigned byte, is at most the extent exactly in a
// span's pages, where the saturating subtraction of the extent leaves 0.
MORVALIN_AVX2 inline __m256i InSpanPagesAvx2(__m256i page, const SpanPagesAvx2 &pages) {
    __m256i in = _mm256_setzero_si256();
#pragma GCC unroll 4
    for (int k = 0; k < kAnsiUnicodeSpans; ++k) {
        const __m256i over = _mm256_subs_epu8(_mm256_sub_epi8(page, pages.first[k]), pages.extent[k]);
        in = _mm256_or_si256(in, _mm256_cmpeq_epi8(over, _mm256_setzero_si256()));
    }
    return in;
}

// A block in the sparse pass with more units than this that are not ASCII
// sends the next one to the window pass, and one in the window pass with no
// more than kSparseBlock of them sends it back.
constexpr uint32_t kDenseBlockAvx2 = 40;
constexpr uint32_t kSparseBlockAvx2 = 12;
// A block in the window pass with at least this many units in the window has
// the next one look every group up; after one with fewer, only a group with
// a unit there looks up.
constexpr uint32_t kWindowBlockAvx2 = 16;

// The sum of the 32 byte lanes.
MORVALIN_AVX2 inline uint32_t SumLanesAvx2(__m256i counts) {
    const __m256i sums = _mm256_sad_epu8(counts, _mm256_setzero_si256());
    const __m128i half = _mm_add_epi64(_mm256_castsi256_si128(sums), _mm256_extracti128_si256(sums, 1));
    return static_cast<uint32_t>(_mm_cvtsi128_si32(_mm_add_epi64(half, _mm_unpackhi_epi64(half, half))));
}

// All n units of a counted source (no terminator ends it), 256 at a time.
// The 32 bytes stored before their units are read again would change what a
// source under the destination says, so the caller makes sure that the two
// do not overlap, nor the default character and the destination. The
// default character is read once, when the first unit needs it.
MORVALIN_AVX2_KERNEL inline UnitsDone NarrowCountedAvx2(const WCHAR *map, const UnitIndex &index, const WCHAR *src,
                                                        unsigned char *dst, int n, LPCSTR lpDefaultChar) {
    WindowRowsAvx2 rows;
    MakeWindowRowsAvx2(map, rows);
    const SpanPagesAvx2 pages = LoadSpanPagesAvx2();
    PendingLookUps pending(src, dst);
    bool usedDefault = false;
    __m256i defaults = _mm256_setzero_si256();  // the default character in every lane, once read
    bool defaultsRead = false;
    bool lastAscii = true;  // the last block was all ASCII
    bool dense = false;
    bool lookUpAll = false;
    int i = 0;
    for (; n - i >= 256; i += 256) {
        const WCHAR *s = src + i;
        unsigned char *d = dst + i;
        unsigned char *places = pending.Places();
        uint32_t listed = 0;
        if (!dense) {
            const __m256i high = _mm256_set1_epi16(static_cast<short>(0xFF80));
            bool listing = !lastAscii;
            if (lastAscii) {
                // After a block of ASCII: narrow this one as ASCII too, and
                // if a unit was not, do it again with the list.
                __m256i any = _mm256_setzero_si256();
                for (int g = 0; g < 256; g += 32) {
                    const __m256i a = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(s + g));
                    const __m256i b = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(s + g + 16));
                    StoreInOrderAvx2(d + g, _mm256_packus_epi16(a, b));
                    any = _mm256_or_si256(any, _mm256_or_si256(a, b));
                }
                listing = !_mm256_testz_si256(any, high);
            }
            if (listing) {
                for (int g = 0; g < 256; g += 32) {
                    const __m256i a = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(s + g));
                    const __m256i b = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(s + g + 16));
                    StoreInOrderAvx2(d + g, _mm256_packus_epi16(a, b));  // right where a unit is ASCII
                    const __m256i asciiA = _mm256_cmpeq_epi16(_mm256_and_si256(a, high), _mm256_setzero_si256());
                    const __m256i asciiB = _mm256_cmpeq_epi16(_mm256_and_si256(b, high), _mm256_setzero_si256());
                    const uint32_t notAscii =
                        ~static_cast<uint32_t>(_mm256_movemask_epi8(_mm256_packs_epi16(asciiA, asciiB)));
                    listed += ListLanePlacesAvx2(notAscii, g, places + listed);
                }
            }
            lastAscii = listed == 0;
            dense = listed > kDenseBlockAvx2;
            lookUpAll = true;
        } else {
            const __m256i ones = _mm256_set1_epi8(-1);
            // Per byte lane, the groups whose unit there is not ASCII (low
            // nibble) and in the window (high nibble): at most 8 each.
            __m256i counts = _mm256_setzero_si256();
            for (int g = 0; g < 256; g += 32) {
                const UnitGroupAvx2 group = LoadUnitGroupAvx2(s + g);
                const __m256i lowAscii = _mm256_cmpgt_epi8(group.low, ones);  // the low byte is below 0x80
                const __m256i ascii = _mm256_and_si256(_mm256_cmpeq_epi8(group.page, _mm256_setzero_si256()), lowAscii);
                // In the window: page 0 with a low byte from 0x80 up, or page 1
                // with one below it.
                const __m256i inWindow = _mm256_cmpeq_epi8(group.page, _mm256_and_si256(lowAscii, _mm256_set1_epi8(1)));
                const __m256i asciiOrWindow = _mm256_or_si256(ascii, inWindow);
                __m256i bytes = group.low;
                __m256i answered = ascii;  // the lanes whose byte is known: ASCII, in the window with a byte, listed
                if (lookUpAll || _mm256_movemask_epi8(inWindow) != 0) {
                    const __m256i found = LookUpWindowAvx2(rows, group.low);
                    bytes = _mm256_blendv_epi8(found, group.low, ascii);
                    answered = _mm256_or_si256(
                        ascii, _mm256_andnot_si256(_mm256_cmpeq_epi8(found, _mm256_setzero_si256()), inWindow));
                }
                if (static_cast<uint32_t>(_mm256_movemask_epi8(asciiOrWindow)) != 0xFFFFFFFFu) {
                    // Units outside the window: those in the spans' pages are listed.
                    const __m256i listMask = _mm256_andnot_si256(asciiOrWindow, InSpanPagesAvx2(group.page, pages));
                    const uint32_t toList = static_cast<uint32_t>(_mm256_movemask_epi8(listMask));
                    if (toList != 0) listed += ListLanePlacesAvx2(toList, g, places + listed);
                    answered = _mm256_or_si256(answered, listMask);
                }
                if (static_cast<uint32_t>(_mm256_movemask_epi8(answered)) != 0xFFFFFFFFu) {
                    if (!defaultsRead) defaults = _mm256_set1_epi8(static_cast<char>(DefaultByte(lpDefaultChar)));
                    defaultsRead = true;
                    usedDefault = true;
                    bytes = _mm256_blendv_epi8(defaults, bytes, answered);
                }
                StoreInOrderAvx2(d + g, bytes);
                counts = _mm256_sub_epi8(counts, _mm256_andnot_si256(ascii, ones));
                counts = _mm256_add_epi8(counts, _mm256_and_si256(inWindow, _mm256_set1_epi8(16)));
            }
            lastAscii = false;
            const __m256i nibble = _mm256_set1_epi8(0x0F);
            dense = SumLanesAvx2(_mm256_and_si256(counts, nibble)) > kSparseBlockAvx2;
            lookUpAll = SumLanesAvx2(_mm256_and_si256(_mm256_srli_epi16(counts, 4), nibble)) >= kWindowBlockAvx2;
        }
        usedDefault = pending.Push(map, index, s, d, listed, lpDefaultChar) || usedDefault;
    }
    return FinishCounted(map, index, pending, src, dst, i, n, usedDefault, lpDefaultChar);
}

}  // namespace morvalin

#endif  // MORVALIN_HAVE_AVX2_KERNELS
