// The SSE2 kernel of WideCharToMultiByte: units to bytes through the reverse
// map and its per-call index, for long counted calls (kernels/dispatch.h).
#pragma once

#include <stdint.h>

#include "data/char_tables.h"
#include "kernels/sse2/place_list.h"
#include "kernels/sse2/sse2.h"
#include "kernels/unit_index.h"
#include "kernels/unit_search.h"
#include "platform/windows_types.h"

#if MORVALIN_HAVE_SSE2_KERNELS

namespace morvalin {

// Stores the low bytes of 16 units at dst, and returns one bit per unit that
// is not ASCII (bit k for unit k).
MORVALIN_SSE2 inline uint32_t NarrowSixteenSse2(const WCHAR *src, unsigned char *dst) {
    const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i *>(src));
    const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i *>(src + 8));
    _mm_storeu_si128(reinterpret_cast<__m128i *>(dst), _mm_packus_epi16(a, b));
    const __m128i high = _mm_set1_epi16(static_cast<short>(0xFF80));
    const __m128i asciiA = _mm_cmpeq_epi16(_mm_and_si128(a, high), _mm_setzero_si128());
    const __m128i asciiB = _mm_cmpeq_epi16(_mm_and_si128(b, high), _mm_setzero_si128());
    return static_cast<uint32_t>(_mm_movemask_epi8(_mm_packs_epi16(asciiA, asciiB))) ^ 0xFFFFu;
}

// The 256-unit pages of AnsiUnicodeSpans as SSE2 operands: each span's first
// page and its number of pages less one, in every byte lane. A unit outside
// every span's pages is outside every span.
struct SpanPagesSse2 {
    __m128i first[kAnsiUnicodeSpans];
    __m128i extent[kAnsiUnicodeSpans];
};

MORVALIN_SSE2 inline SpanPagesSse2 LoadSpanPagesSse2() {
    SpanPagesSse2 pages;
    for (int k = 0; k < kAnsiUnicodeSpans; ++k) {
        const int first = AnsiUnicodeSpans[k].first >> 8;
        pages.first[k] = _mm_set1_epi8(static_cast<char>(first));
        pages.extent[k] = _mm_set1_epi8(static_cast<char>((AnsiUnicodeSpans[k].last >> 8) - first));
    }
    return pages;
}

// All ones in the byte lanes whose page (a unit's high byte) is one of the
// spans' pages: page - first, as an unsigned byte, is at most the extent
// exactly then, and a saturating subtraction of the extent leaves 0 exactly
// then.
MORVALIN_SSE2 inline __m128i InSpanPagesSse2(__m128i page, const SpanPagesSse2 &pages) {
    __m128i in =
        _mm_cmpeq_epi8(_mm_subs_epu8(_mm_sub_epi8(page, pages.first[0]), pages.extent[0]), _mm_setzero_si128());
    for (int k = 1; k < kAnsiUnicodeSpans; ++k) {
        const __m128i over = _mm_subs_epu8(_mm_sub_epi8(page, pages.first[k]), pages.extent[k]);
        in = _mm_or_si128(in, _mm_cmpeq_epi8(over, _mm_setzero_si128()));
    }
    return in;
}

// The dense pass over one block of 256 units: stores every byte, the default
// character for a unit outside the spans' pages (reading it into defaults,
// all lanes, when the first such unit comes; defaults holds 0 until then,
// which DefaultByte never gives), lists the places of the units inside them
// that are not ASCII, which the index then decides, and returns how many;
// outside gets the number of the units outside. The first span's pages hold
// ASCII, so a unit outside them is never ASCII.
MORVALIN_SSE2_KERNEL inline uint32_t DenseBlockSse2(const WCHAR *s, unsigned char *d, unsigned char *places,
                                                    LPCSTR lpDefaultChar, __m128i &defaults, uint32_t &outside) {
    const SpanPagesSse2 pages = LoadSpanPagesSse2();
    const __m128i eight = _mm_set1_epi8(8);
    const __m128i ones = _mm_set1_epi8(-1);
    __m128i first = _mm_setzero_si128();
    uint32_t listed = 0;
    uint32_t groupsOutside = 0;
    for (int g = 0; g < 256; g += 16) {
        const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i *>(s + g));
        const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i *>(s + g + 8));
        __m128i bytes = _mm_packus_epi16(a, b);  // a unit's own value below 256
        const __m128i page = _mm_packus_epi16(_mm_srli_epi16(a, 8), _mm_srli_epi16(b, 8));
        const __m128i ascii = _mm_and_si128(_mm_cmpeq_epi8(page, _mm_setzero_si128()), _mm_cmpgt_epi8(bytes, ones));
        const __m128i in = InSpanPagesSse2(page, pages);
        const uint32_t inBits = static_cast<uint32_t>(_mm_movemask_epi8(in));
        if (inBits != 0xFFFF) {
            if (_mm_movemask_epi8(_mm_cmpeq_epi8(defaults, _mm_setzero_si128())) == 0xFFFF)
                defaults = _mm_set1_epi8(static_cast<char>(DefaultByte(lpDefaultChar)));
            bytes = _mm_or_si128(_mm_and_si128(in, bytes), _mm_andnot_si128(in, defaults));
            ++groupsOutside;
        }
        _mm_storeu_si128(reinterpret_cast<__m128i *>(d + g), bytes);
        const uint32_t lookUp = static_cast<uint32_t>(_mm_movemask_epi8(_mm_andnot_si128(ascii, in)));
        listed += ListPlacesSse2(lookUp & 0xFF, first, places + listed);
        first = _mm_add_epi8(first, eight);
        listed += ListPlacesSse2(lookUp >> 8, first, places + listed);
        first = _mm_add_epi8(first, eight);
    }
    outside = groupsOutside;
    return listed;
}

// Blocks in which more units than this are not ASCII take the dense pass.
constexpr uint32_t kDenseBlock = 64;

// All n units of a counted source (no terminator ends it), 256 at a time:
// every unit is narrowed to its low byte, which is its byte when it is ASCII
// (kReverseMapKeepsAscii, see kernels/unit_search.h), and the places of the
// others are listed; then each listed unit gets its byte through the index.
// One loop over the list, rather than a branch per group of units, keeps text
// with a letter in every few words from mispredicting all along.
//
// Text mostly in another script (Cyrillic, CJK) has few units with a byte, so
// after a block dense in units that are not ASCII, the next one takes the
// dense pass: a unit outside the pages of AnsiUnicodeSpans gets the default
// character there, sixteen at a time, which kSpansCoverUpperEntries (see
// kernels/unit_search.h) makes right, and only the units inside them are
// listed.
// The choice follows the text's shape, not each group, so it is predicted
// well on every shape; either pass gives the same bytes.
//
// The sixteen bytes stored before their units are read again would change
// what a source under the destination says, so the caller makes sure that
// the two do not overlap, nor the default character and the destination.
// The default character is read once, when the first unit needs it.
MORVALIN_SSE2_KERNEL inline UnitsDone NarrowCountedSse2(const WCHAR *map, const UnitIndex &index, const WCHAR *src,
                                                        unsigned char *dst, int n, LPCSTR lpDefaultChar) {
    bool usedDefault = false;
    int i = 0;
    PendingLookUps pending(src, dst);
    const __m128i eight = _mm_set1_epi8(8);
    __m128i defaults = _mm_setzero_si128();
    bool dense = false;
    for (; n - i >= 256; i += 256) {
        const WCHAR *s = src + i;
        unsigned char *d = dst + i;
        unsigned char *places = pending.Places();
        uint32_t listed = 0;
        uint32_t notAsciiCount = 0;
        __m128i first = _mm_setzero_si128();
        if (!dense) {
            for (int g = 0; g < 256; g += 16) {
                const uint32_t notAscii = NarrowSixteenSse2(s + g, d + g);
                listed += ListPlacesSse2(notAscii & 0xFF, first, places + listed);
                first = _mm_add_epi8(first, eight);
                listed += ListPlacesSse2(notAscii >> 8, first, places + listed);
                first = _mm_add_epi8(first, eight);
            }
            notAsciiCount = listed;
        } else {
            uint32_t groupsOutside = 0;
            listed = DenseBlockSse2(s, d, places, lpDefaultChar, defaults, groupsOutside);
            usedDefault = usedDefault || groupsOutside != 0;
            // Counted as if a group with a unit outside held nothing else, which
            // in text of another script is near the truth.
            notAsciiCount = listed + 16 * groupsOutside;
        }
        dense = notAsciiCount > kDenseBlock;
        usedDefault = pending.Push(map, index, s, d, listed, lpDefaultChar) || usedDefault;
    }
    return FinishCounted(map, index, pending, src, dst, i, n, usedDefault, lpDefaultChar);
}

}  // namespace morvalin

#endif  // MORVALIN_HAVE_SSE2_KERNELS
