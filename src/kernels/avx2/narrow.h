// The AVX2 kernel of WideCharToMultiByte: units to bytes through the reverse
// map, for long counted calls (kernels/dispatch.h).
//
// A block of 256 units takes one of four passes, chosen from what the block
// before it held, so that the choice follows the text and is predicted well:
//   - ASCII: the units narrowed as they are; a block that was not all ASCII
//     after all is done again by the sparse pass;
//   - sparse, for text with a few letters outside ASCII (Baltic text): the
//     places of the units that are not ASCII are listed, and each gets its
//     byte through the per-call index (kernels/unit_index.h);
//   - the list, for text in another script: a unit outside the pages of
//     AnsiUnicodeSpans has no byte (kSpansCoverUpperEntries), so it gets the
//     default character here, 32 at a time, and only the other units that
//     are not ASCII are listed. Such text costs no look-up at all, and a few
//     quotation marks among it one each;
//   - the window, for text dense in the letters of U+0080 to U+017F, where
//     code page 1257 keeps them: the Baltic letters of U+0100 to U+017F are
//     looked up 32 at a time in a table built from the map at the call, and
//     the Latin-1 letters that their own byte holds are told by a bitmap; the
//     rest is listed.
// No group of 32 units branches on what it holds. Every pass gives every
// unit the map's own answer: the table and the bitmap are derived from the
// map, an index slot is checked against it, and the map holds each unit at
// most once (kReverseMapEntriesDiffer), below 0x80 only at its own byte
// (kReverseMapKeepsAscii).
#pragma once

#include <stdint.h>

#include "data/char_tables.h"
#include "kernels/avx2/avx2.h"
#include "kernels/sse2/place_list.h"
#include "kernels/unit_index.h"
#include "kernels/unit_search.h"
#include "platform/windows_types.h"

#if MORVALIN_HAVE_AVX2_KERNELS

namespace morvalin {

// The window's look-ups, built from the map at each call. On page 1 (U+0100
// to U+017F, the Baltic letters) a table of 128 bytes, entry u - 0x100 the
// byte whose map entry holds u or 0 where none does, as eight rows of 16 in
// both lanes; on page 0 (U+0080 to U+00FF, Latin-1) a bit for each unit
// that its own byte holds, as most of them are: the others are listed.
// Entries 0 to 127 of the map hold ASCII, never a unit of the window, so
// only the upper ones are read.
struct WindowRowsAvx2 {
    __m256i letters[8];
    __m256i ownByte;  // bit u % 8 of byte (u - 0x80) / 8, in both lanes
};

MORVALIN_AVX2 inline void MakeWindowRowsAvx2(const WCHAR *map, WindowRowsAvx2 &rows) {
    alignas(32) unsigned char letters[128];
    alignas(16) unsigned char ownByte[16];
    for (int k = 0; k < 128; k += 32)
        _mm256_store_si256(reinterpret_cast<__m256i *>(letters + k), _mm256_setzero_si256());
    _mm_store_si128(reinterpret_cast<__m128i *>(ownByte), _mm_setzero_si128());
    for (int b = 128; b < 256; ++b) {
        const unsigned unit = map[b];
        if (unit >> 7 == 2) letters[unit - 0x100] = static_cast<unsigned char>(b);
        if (unit == static_cast<unsigned>(b)) ownByte[(b - 0x80) >> 3] |= static_cast<unsigned char>(1u << (b & 7));
    }
    for (int k = 0; k < 8; ++k) rows.letters[k] = BroadcastRowAvx2(letters + 16 * k);
    rows.ownByte = BroadcastRowAvx2(ownByte);
}

// The byte of each unit on page 1 from its low byte (0 where it has none; a
// meaningless byte for other lanes): each row looked up by the low nibble,
// then the rows chosen by bits 4, 5 and 6, each moved to the top of its byte
// for vpblendvb.
MORVALIN_AVX2 inline __m256i LookUpLettersAvx2(const WindowRowsAvx2 &rows, __m256i low) {
    const __m256i bit4 = _mm256_slli_epi16(low, 3);
    const __m256i r01 =
        _mm256_blendv_epi8(_mm256_shuffle_epi8(rows.letters[0], low), _mm256_shuffle_epi8(rows.letters[1], low), bit4);
    const __m256i r23 =
        _mm256_blendv_epi8(_mm256_shuffle_epi8(rows.letters[2], low), _mm256_shuffle_epi8(rows.letters[3], low), bit4);
    const __m256i bit5 = _mm256_slli_epi16(low, 2);
    const __m256i r03 = _mm256_blendv_epi8(r01, r23, bit5);
    const __m256i r45 =
        _mm256_blendv_epi8(_mm256_shuffle_epi8(rows.letters[4], low), _mm256_shuffle_epi8(rows.letters[5], low), bit4);
    const __m256i r67 =
        _mm256_blendv_epi8(_mm256_shuffle_epi8(rows.letters[6], low), _mm256_shuffle_epi8(rows.letters[7], low), bit4);
    const __m256i r47 = _mm256_blendv_epi8(r45, r67, bit5);
    return _mm256_blendv_epi8(r03, r47, _mm256_slli_epi16(low, 1));
}

// All ones where a unit of page 0 from 0x80 up (low byte low) is held by its
// own byte; meaningless for other lanes.
MORVALIN_AVX2 inline __m256i HeldByOwnByteAvx2(const WindowRowsAvx2 &rows, __m256i low) {
    const __m256i nibble = _mm256_set1_epi8(0x0F);
    const __m256i bits = _mm256_shuffle_epi8(rows.ownByte, _mm256_and_si256(_mm256_srli_epi16(low, 3), nibble));
    const __m256i bit =
        _mm256_shuffle_epi8(_mm256_setr_epi8(1, 2, 4, 8, 16, 32, 64, -128, 1, 2, 4, 8, 16, 32, 64, -128, 1, 2, 4, 8, 16,
                                             32, 64, -128, 1, 2, 4, 8, 16, 32, 64, -128),
                            _mm256_and_si256(low, nibble));
    return _mm256_cmpeq_epi8(_mm256_and_si256(bits, bit), bit);
}

// The pages (a unit's high byte) of AnsiUnicodeSpans as two rows for
// vpshufb, one by a page's high nibble and one by its low nibble: a page is
// one of the spans' pages where the two rows share a bit. Each high nibble
// of those pages has a bit of its own, the ninth and later sharing one, which
// can only take in more pages: a unit on a page taken in for nothing is
// listed, and the index finds it held by no entry.
struct SpanPagesAvx2 {
    alignas(16) unsigned char byHigh[16];
    alignas(16) unsigned char byLow[16];
};

inline void MakeSpanPagesAvx2(SpanPagesAvx2 &pages) {
    for (int k = 0; k < 16; ++k) pages.byHigh[k] = pages.byLow[k] = 0;
    int classes = 0;
    for (const UnitSpan &span : AnsiUnicodeSpans) {
        for (unsigned page = span.first >> 8; page <= static_cast<unsigned>(span.last >> 8); ++page) {
            unsigned char &bit = pages.byHigh[page >> 4];
            if (bit == 0) bit = static_cast<unsigned char>(1u << (classes++ % 8));
            pages.byLow[page & 0x0F] |= bit;
        }
    }
}

// All ones in the byte lanes whose page is one of the spans' pages; a unit
// on any other page lies outside every span.
MORVALIN_AVX2 inline __m256i InSpanPagesAvx2(const SpanPagesAvx2 &pages, __m256i page) {
    const __m256i nibble = _mm256_set1_epi8(0x0F);
    const __m256i high =
        _mm256_shuffle_epi8(BroadcastRowAvx2(pages.byHigh), _mm256_and_si256(_mm256_srli_epi16(page, 4), nibble));
    const __m256i low = _mm256_shuffle_epi8(BroadcastRowAvx2(pages.byLow), _mm256_and_si256(page, nibble));
    const __m256i none = _mm256_cmpeq_epi8(_mm256_and_si256(high, low), _mm256_setzero_si256());
    return _mm256_xor_si256(none, _mm256_set1_epi8(-1));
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

// What a pass over a block leaves for the choice of the next one.
struct BlockTallyAvx2 {
    uint32_t inWindow;   // the window pass: the units of the window, which it does not list
    uint32_t defaulted;  // a bit for each lane of a group that got the default character
};

// Lists the places of the set bits of the masks of the groups that
// listingGroups names, in order; returns how many.
MORVALIN_AVX2 inline uint32_t ListGroupPlacesAvx2(const uint32_t *masks, uint32_t listingGroups,
                                                  unsigned char *places) {
    uint32_t listed = 0;
    for (; listingGroups != 0; listingGroups &= listingGroups - 1) {
        const int g = __builtin_ctz(listingGroups);
        listed += ListLanePlacesAvx2(masks[g], 32 * g, places + listed);
    }
    return listed;
}

// The sparse pass over the 256 units at s, for text with few units outside
// ASCII and all of them with a byte (Baltic text): each unit narrowed to its
// low byte, and the places of all that are not ASCII listed; returns how
// many.
MORVALIN_AVX2 __attribute__((always_inline)) inline uint32_t SparseBlockAvx2(const WCHAR *s, unsigned char *d,
                                                                             unsigned char *places) {
    const __m256i high = _mm256_set1_epi16(static_cast<short>(0xFF80));
    uint32_t masks[8];
    uint32_t listingGroups = 0;
    for (int g = 0; g < 8; ++g) {
        const __m256i a = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(s + 32 * g));
        const __m256i b = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(s + 32 * g + 16));
        StoreInOrderAvx2(d + 32 * g, _mm256_packus_epi16(a, b));  // right where a unit is ASCII
        const __m256i asciiA = _mm256_cmpeq_epi16(_mm256_and_si256(a, high), _mm256_setzero_si256());
        const __m256i asciiB = _mm256_cmpeq_epi16(_mm256_and_si256(b, high), _mm256_setzero_si256());
        masks[g] = ~static_cast<uint32_t>(_mm256_movemask_epi8(_mm256_packs_epi16(asciiA, asciiB)));
        listingGroups |= static_cast<uint32_t>(masks[g] != 0) << g;
    }
    return ListGroupPlacesAvx2(masks, listingGroups, places);
}

// The list or the window pass (kWindow) over the 256 units at s: every byte
// stored, the default character (in every lane of defaults) where a unit has
// none, and the places that the index is to decide listed; returns how many.
// The groups keep their masks of those places, which become places once all
// are done, so that no group waits for the count of the one before it.
template <bool kWindow>
MORVALIN_AVX2 __attribute__((always_inline)) inline uint32_t NarrowBlockAvx2(const WCHAR *s, unsigned char *d,
                                                                             unsigned char *places,
                                                                             const SpanPagesAvx2 &pages,
                                                                             const WindowRowsAvx2 &rows,
                                                                             __m256i defaults, BlockTallyAvx2 &tally) {
    const __m256i ones = _mm256_set1_epi8(-1);
    uint32_t masks[8];
    uint32_t listingGroups = 0;  // a bit for each group with places to list
    uint32_t defaulted = 0, inWindow = 0;
    for (int g = 0; g < 8; ++g) {
        const UnitGroupAvx2 group = LoadUnitGroupAvx2(s + 32 * g);
        const __m256i lowAscii = _mm256_cmpgt_epi8(group.low, ones);  // the low byte is below 0x80
        const __m256i page0 = _mm256_cmpeq_epi8(group.page, _mm256_setzero_si256());
        const __m256i ascii = _mm256_and_si256(page0, lowAscii);
        __m256i toList;
        __m256i bytes = group.low;  // right where a unit is ASCII, or held by its own byte
        __m256i answered;           // ASCII, listed, or found in the window
        if (kWindow) {
            // In the window: page 0 with a low byte from 0x80 up, or page 1
            // with one below it.
            const __m256i windowUnit = _mm256_cmpeq_epi8(group.page, _mm256_and_si256(lowAscii, _mm256_set1_epi8(1)));
            inWindow +=
                static_cast<uint32_t>(__builtin_popcount(static_cast<uint32_t>(_mm256_movemask_epi8(windowUnit))));
            const __m256i letter = _mm256_andnot_si256(page0, windowUnit);  // page 1
            const __m256i found = LookUpLettersAvx2(rows, group.low);
            bytes = _mm256_blendv_epi8(bytes, found, letter);
            const __m256i own =
                _mm256_andnot_si256(lowAscii, _mm256_and_si256(page0, HeldByOwnByteAvx2(rows, group.low)));
            const __m256i hasByte =
                _mm256_or_si256(own, _mm256_andnot_si256(_mm256_cmpeq_epi8(found, _mm256_setzero_si256()), letter));
            // The rest is listed, whatever its page: text that takes this
            // pass has few units outside the window.
            toList = _mm256_xor_si256(_mm256_or_si256(_mm256_or_si256(ascii, letter), own), ones);
            answered = _mm256_or_si256(_mm256_or_si256(ascii, toList), hasByte);
        } else {
            toList = _mm256_andnot_si256(ascii, InSpanPagesAvx2(pages, group.page));
            answered = _mm256_or_si256(ascii, toList);
        }
        StoreInOrderAvx2(d + 32 * g, _mm256_blendv_epi8(defaults, bytes, answered));
        defaulted |= ~static_cast<uint32_t>(_mm256_movemask_epi8(answered));
        masks[g] = static_cast<uint32_t>(_mm256_movemask_epi8(toList));
        listingGroups |= static_cast<uint32_t>(masks[g] != 0) << g;
    }
    tally.inWindow = inWindow;
    tally.defaulted = defaulted;
    return ListGroupPlacesAvx2(masks, listingGroups, places);
}

// The passes' limits, per block of 256 units: the sparse pass takes up to
// kSparseBlockAvx2 units that are not ASCII, and the window pass blocks with
// at least kWindowBlockAvx2 units in the window; below that, listing them
// costs less than looking every group up.
constexpr uint32_t kSparseBlockAvx2 = 24;
constexpr uint32_t kWindowBlockAvx2 = 16;

// All n units of a counted source (no terminator ends it), 256 at a time.
// The 32 bytes stored before their units are read again would change what a
// source under the destination says, so the caller makes sure that the two
// do not overlap, nor the default character and the destination. The
// default character is read once, when the first unit needs it: until then
// the passes store a byte that the block is done again to replace.
MORVALIN_AVX2_KERNEL inline UnitsDone NarrowCountedAvx2(const WCHAR *map, const UnitIndex &index, const WCHAR *src,
                                                        unsigned char *dst, int n, LPCSTR lpDefaultChar) {
    enum Pass { kAscii, kSparse, kList, kWindow };
    SpanPagesAvx2 pages;
    MakeSpanPagesAvx2(pages);
    WindowRowsAvx2 rows;
    bool rowsMade = false;
    PendingLookUps pending(src, dst);
    bool usedDefault = false;
    __m256i defaults = _mm256_setzero_si256();  // the default character in every lane, once read
    bool defaultsRead = false;
    Pass pass = kAscii;
    int i = 0;
    for (; n - i >= 256; i += 256) {
        const WCHAR *s = src + i;
        unsigned char *d = dst + i;
        uint32_t listed = 0;
        if (pass == kAscii) {
            const __m256i high = _mm256_set1_epi16(static_cast<short>(0xFF80));
            __m256i any = _mm256_setzero_si256();
            for (int g = 0; g < 256; g += 32) {
                const __m256i a = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(s + g));
                const __m256i b = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(s + g + 16));
                StoreInOrderAvx2(d + g, _mm256_packus_epi16(a, b));
                any = _mm256_or_si256(any, _mm256_or_si256(a, b));
            }
            if (_mm256_testz_si256(any, high)) {
                usedDefault = pending.Push(map, index, s, d, 0, lpDefaultChar) || usedDefault;
                continue;
            }
            pass = kSparse;
        }
        if (pass == kSparse) {
            listed = SparseBlockAvx2(s, d, pending.Places());
            pass = listed == 0 ? kAscii : listed <= kSparseBlockAvx2 ? kSparse : kList;
        } else {
            BlockTallyAvx2 tally;
            for (;;) {
                listed = pass == kWindow ? NarrowBlockAvx2<true>(s, d, pending.Places(), pages, rows, defaults, tally)
                                         : NarrowBlockAvx2<false>(s, d, pending.Places(), pages, rows, defaults, tally);
                if (tally.defaulted == 0) break;
                usedDefault = true;
                if (defaultsRead) break;
                defaults = _mm256_set1_epi8(static_cast<char>(DefaultByte(lpDefaultChar)));
                defaultsRead = true;
            }
            // The list pass lists the units of the window with the rest;
            // the window pass counts them apart.
            const uint32_t window = pass == kWindow ? tally.inWindow : listed;
            const uint32_t notAscii = listed + tally.inWindow;  // but for those that got the default character
            pass = notAscii == 0 && tally.defaulted == 0                  ? kAscii
                   : window >= kWindowBlockAvx2                           ? kWindow
                   : tally.defaulted == 0 && notAscii <= kSparseBlockAvx2 ? kSparse
                                                                          : kList;
            if (pass == kWindow && !rowsMade) {
                MakeWindowRowsAvx2(map, rows);
                rowsMade = true;
            }
        }
        usedDefault = pending.Push(map, index, s, d, listed, lpDefaultChar) || usedDefault;
    }
    return FinishCounted(map, index, pending, src, dst, i, n, usedDefault, lpDefaultChar);
}

}  // namespace morvalin

#endif  // MORVALIN_HAVE_AVX2_KERNELS
