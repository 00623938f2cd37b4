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

// Lists the places of the set bits of the 16-bit masks of the groups that
// listingGroups names, in order; returns how many.
MORVALIN_SSE2 inline uint32_t ListGroupPlacesSse2(const uint32_t *masks, uint32_t listingGroups,
                                                  unsigned char *places) {
    const __m128i eight = _mm_set1_epi8(8);
    uint32_t listed = 0;
    for (; listingGroups != 0; listingGroups &= listingGroups - 1) {
        const int g = __builtin_ctz(listingGroups);
        const __m128i first = _mm_set1_epi8(static_cast<char>(16 * g));
        listed += ListPlacesSse2(masks[g] & 0xFF, first, places + listed);
        listed += ListPlacesSse2(masks[g] >> 8, _mm_add_epi8(first, eight), places + listed);
    }
    return listed;
}

// The ASCII pass over the 256 units at s: each unit narrowed as it is, and
// whether all were ASCII; where not, the block is done again by another.
MORVALIN_SSE2_KERNEL inline bool AsciiBlockSse2(const WCHAR *s, unsigned char *d) {
    __m128i any = _mm_setzero_si128();
    for (int g = 0; g < 256; g += 16) {
        const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i *>(s + g));
        const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i *>(s + g + 8));
        _mm_storeu_si128(reinterpret_cast<__m128i *>(d + g), _mm_packus_epi16(a, b));
        any = _mm_or_si128(any, _mm_or_si128(a, b));
    }
    const __m128i high = _mm_and_si128(any, _mm_set1_epi16(static_cast<short>(0xFF80)));
    return _mm_movemask_epi8(_mm_cmpeq_epi8(high, _mm_setzero_si128())) == 0xFFFF;
}

// The sparse pass over the 256 units at s, for text with few units outside
// ASCII and all of them with a byte (Baltic text): each unit narrowed to its
// low byte, and the places of all that are not ASCII listed; returns how
// many.
MORVALIN_SSE2_KERNEL inline uint32_t SparseBlockSse2(const WCHAR *s, unsigned char *d, unsigned char *places) {
    const __m128i eight = _mm_set1_epi8(8);
    __m128i first = _mm_setzero_si128();
    uint32_t listed = 0;
    for (int g = 0; g < 256; g += 16) {
        const uint32_t notAscii = NarrowSixteenSse2(s + g, d + g);
        listed += ListPlacesSse2(notAscii & 0xFF, first, places + listed);
        first = _mm_add_epi8(first, eight);
        listed += ListPlacesSse2(notAscii >> 8, first, places + listed);
        first = _mm_add_epi8(first, eight);
    }
    return listed;
}

// The list pass over the 256 units at s, for text in another script: every
// byte stored, the default character (in every lane of defaults) for a unit
// outside the spans' pages, and the places of the other units that are not
// ASCII listed for the index; returns how many, and sets a bit of defaulted
// for each lane of a group that got the default character. The first span's
// pages hold ASCII, so a unit outside them is never ASCII. The groups keep
// their masks of the places, which become places once all are done: in such
// text few groups have any, and no group waits for the count of the one
// before it.
MORVALIN_SSE2_KERNEL inline uint32_t ListBlockSse2(const WCHAR *s, unsigned char *d, unsigned char *places,
                                                   const SpanPagesSse2 &pages, __m128i defaults, uint32_t &defaulted) {
    const __m128i ones = _mm_set1_epi8(-1);
    uint32_t masks[16];
    uint32_t listingGroups = 0;
    uint32_t none = 0;
    for (int g = 0; g < 16; ++g) {
        const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i *>(s + 16 * g));
        const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i *>(s + 16 * g + 8));
        const __m128i bytes = _mm_packus_epi16(a, b);  // a unit's own value below 256
        const __m128i page = _mm_packus_epi16(_mm_srli_epi16(a, 8), _mm_srli_epi16(b, 8));
        const __m128i ascii = _mm_and_si128(_mm_cmpeq_epi8(page, _mm_setzero_si128()), _mm_cmpgt_epi8(bytes, ones));
        const __m128i in = InSpanPagesSse2(page, pages);
        _mm_storeu_si128(reinterpret_cast<__m128i *>(d + 16 * g),
                         _mm_or_si128(_mm_and_si128(in, bytes), _mm_andnot_si128(in, defaults)));
        none |= static_cast<uint32_t>(_mm_movemask_epi8(in)) ^ 0xFFFFu;
        masks[g] = static_cast<uint32_t>(_mm_movemask_epi8(_mm_andnot_si128(ascii, in)));
        listingGroups |= static_cast<uint32_t>(masks[g] != 0) << g;
    }
    defaulted = none;
    return ListGroupPlacesSse2(masks, listingGroups, places);
}

// A block in the sparse pass with more units than this that are not ASCII
// sends the next one to the list pass, which keeps the blocks that hold
// units outside the spans' pages.
constexpr uint32_t kSparseBlockSse2 = 64;

// All n units of a counted source (no terminator ends it), 256 at a time,
// each block by the ASCII pass after a block of ASCII, by the sparse pass,
// or after a block with many units that are not ASCII by the list pass while
// blocks hold units outside the spans' pages (text in another script): every
// unit is
// narrowed to its low byte, which is its byte when it is ASCII
// (kReverseMapKeepsAscii, see kernels/unit_search.h); the list pass gives a
// unit outside the pages of AnsiUnicodeSpans the default character, sixteen
// at a time, which kSpansCoverUpperEntries (see kernels/unit_search.h) makes
// right; and each listed unit gets its byte through the index. No group
// branches on what it holds, and the choice follows the text's shape, so it
// is predicted well on every shape; either pass gives the same bytes.
//
// The sixteen bytes stored before their units are read again would change
// what a source under the destination says, so the caller makes sure that
// the two do not overlap, nor the default character and the destination.
// The default character is read once, when the first unit needs it: until
// then the list pass stores a byte that the block is done again to replace.
MORVALIN_SSE2_KERNEL inline UnitsDone NarrowCountedSse2(const WCHAR *map, const UnitIndex &index, const WCHAR *src,
                                                        unsigned char *dst, int n, LPCSTR lpDefaultChar) {
    const SpanPagesSse2 pages = LoadSpanPagesSse2();
    bool usedDefault = false;
    int i = 0;
    PendingLookUps pending(src, dst);
    __m128i defaults = _mm_setzero_si128();
    bool defaultsRead = false;
    enum Pass { kAscii, kSparse, kList };
    Pass pass = kAscii;
    for (; n - i >= 256; i += 256) {
        const WCHAR *s = src + i;
        unsigned char *d = dst + i;
        uint32_t listed;
        if (pass == kAscii) {
            if (AsciiBlockSse2(s, d)) {
                usedDefault = pending.Push(map, index, s, d, 0, lpDefaultChar) || usedDefault;
                continue;
            }
            pass = kSparse;
        }
        if (pass == kSparse) {
            listed = SparseBlockSse2(s, d, pending.Places());
            pass = listed == 0 ? kAscii : listed > kSparseBlockSse2 ? kList : kSparse;
        } else {
            uint32_t defaulted;
            for (;;) {
                listed = ListBlockSse2(s, d, pending.Places(), pages, defaults, defaulted);
                if (defaulted == 0) break;
                usedDefault = true;
                if (defaultsRead) break;
                defaults = _mm_set1_epi8(static_cast<char>(DefaultByte(lpDefaultChar)));
                defaultsRead = true;
            }
            pass = defaulted != 0 ? kList : listed == 0 ? kAscii : kSparse;
        }
        usedDefault = pending.Push(map, index, s, d, listed, lpDefaultChar) || usedDefault;
    }
    return FinishCounted(map, index, pending, src, dst, i, n, usedDefault, lpDefaultChar);
}

}  // namespace morvalin

#endif  // MORVALIN_HAVE_SSE2_KERNELS
