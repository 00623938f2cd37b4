// The character tables held against sources of their own: glibc's iconv for
// code pages 1251, 1257 and 866, glibc's Unicode case data for the case
// pairs, and, where the tables depart from a code page, the substitutes and
// the collation order written out here as the design states them in words.
#include <gtest/gtest.h>

#include <locale.h>
#include <stdint.h>
#include <string.h>

#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "../common/glibc_charsets.h"
#include "data/char_tables.h"

namespace {

using morvalin::AlphaSet;
using morvalin::AnsiToOemTable;
using morvalin::AnsiToUnicodeTable;
using morvalin::AnsiUnicodeSpans;
using morvalin::IsInAlphaSet;
using morvalin::LowerTable;
using morvalin::MayBeInAnsiUnicodeSpans;
using morvalin::OemToAnsiTable;
using morvalin::SortWeightTable;
using morvalin::UpperTable;

using glibc::Cp1251;
using glibc::Cp1257;
using glibc::Cp866;
using glibc::Encode;

std::set<unsigned> Range(unsigned first, unsigned last) {
    std::set<unsigned> s;
    for (unsigned b = first; b <= last; ++b) s.insert(b);
    return s;
}

std::set<unsigned> Union(std::initializer_list<std::set<unsigned>> parts) {
    std::set<unsigned> s;
    for (const auto &p : parts) s.insert(p.begin(), p.end());
    return s;
}

TEST(CodePages, IconvKnowsThem) {
    // A sanity check of the sources themselves, from the code page charts.
    EXPECT_EQ(Cp1251()[0xC0], U'\u0410');
    EXPECT_EQ(Cp1251()[0xB9], U'\u2116');
    EXPECT_FALSE(Cp1251()[0x98].has_value());
    EXPECT_EQ(Cp1257()[0xC0], U'\u0104');
    EXPECT_EQ(Cp866()[0x80], U'\u0410');
    EXPECT_EQ(Cp866()[0xFC], U'\u2116');
}

// ---------------------------------------------------------------------------
// UpperTable and LowerTable: Unicode simple case mapping of the code page
// 1251 characters, where the other case is in code page 1251 too.

TEST(CaseTables, AreUnicodeSimpleCaseMappingWithinCodePage1251) {
    const std::string locale = glibc::UnicodeCaseLocale();
    ASSERT_FALSE(locale.empty()) << "no installed UTF-8 locale with Cyrillic case data";
    RecordProperty("locale", locale);

    int pairs = 0;
    for (unsigned b = 0; b < 256; ++b) {
        SCOPED_TRACE(testing::Message() << "byte 0x" << std::hex << b);
        const glibc::CasePair pair = glibc::Cp1251CasePair(b);
        EXPECT_EQ(UpperTable[b], pair.upper);
        EXPECT_EQ(LowerTable[b], pair.lower);
        if (pair.lower != b) {
            ++pairs;
            // The pair goes both ways.
            EXPECT_EQ(UpperTable[LowerTable[b]], b);
        }
    }
    EXPECT_EQ(pairs, 73);
    setlocale(LC_ALL, "C");
}

TEST(CaseTables, MicroSignAndTheEdges) {
    EXPECT_EQ(UpperTable[0xB5], 0xB5);
    EXPECT_EQ(LowerTable[0xB5], 0xB5);
    EXPECT_EQ(UpperTable[0xFF], 0xDF);
    EXPECT_EQ(LowerTable[0xDF], 0xFF);
    EXPECT_EQ(UpperTable[0xBC], 0xA3);
    EXPECT_EQ(LowerTable[0xA3], 0xBC);
    EXPECT_EQ(UpperTable[0x83], 0x81);
    EXPECT_EQ(LowerTable[0x80], 0x90);
    EXPECT_EQ(LowerTable[0xD7], 0xF7);
    EXPECT_EQ(UpperTable[0xF7], 0xD7);
}

// ---------------------------------------------------------------------------
// AlphaSet

// The letters, as the design lists them.
const std::set<unsigned> &ListedLetters() {
    static const std::set<unsigned> s = Union({Range(0x41, 0x5A),
                                               Range(0x61, 0x7A),
                                               {0x80, 0x81, 0x83, 0x8A},
                                               Range(0x8C, 0x90),
                                               {0x9A},
                                               Range(0x9C, 0x9F),
                                               Range(0xA1, 0xA3),
                                               {0xA5, 0xA8, 0xAA, 0xAF},
                                               Range(0xB2, 0xB4),
                                               {0xB8, 0xBA},
                                               Range(0xBC, 0xBF),
                                               Range(0xC0, 0xFF)});
    return s;
}

TEST(AlphaSet, IsTheListedLettersAndExactlyTheBytesACaseChanges) {
    ASSERT_EQ(ListedLetters().size(), 146u);
    int members = 0;
    for (unsigned b = 0; b < 256; ++b) {
        SCOPED_TRACE(testing::Message() << "byte 0x" << std::hex << b);
        const bool member = IsInAlphaSet(static_cast<unsigned char>(b));
        // Bit b of the 32 bytes read as one little-endian number.
        EXPECT_EQ(member, ((AlphaSet[b / 8] >> (b % 8)) & 1) != 0);
        EXPECT_EQ(member, ListedLetters().count(b) == 1);
        EXPECT_EQ(member, UpperTable[b] != b || LowerTable[b] != b);
        members += member;
    }
    EXPECT_EQ(members, 146);
    for (unsigned b : {0x41u, 0xC0u}) EXPECT_TRUE(IsInAlphaSet(static_cast<unsigned char>(b))) << b;
    for (unsigned b : {0x40u, 0x5Bu, 0x98u, 0xA0u, 0xB5u})
        EXPECT_FALSE(IsInAlphaSet(static_cast<unsigned char>(b))) << b;
}

// ---------------------------------------------------------------------------
// AnsiToUnicodeTable: code page 1257, with the 12 unassigned bytes given
// entries of their own.

TEST(AnsiToUnicodeTable, IsCodePage1257WithTheUnassignedBytesFilled) {
    const std::map<unsigned, char16_t> unassigned = {
        {0x81, 0x0081}, {0x83, 0x0083}, {0x88, 0x0088}, {0x8A, 0x008A}, {0x8C, 0x008C}, {0x90, 0x0090},
        {0x98, 0x0098}, {0x9A, 0x009A}, {0x9C, 0x009C}, {0x9F, 0x009F}, {0xA1, 0xF8FC}, {0xA5, 0xF8FD},
    };
    int assigned = 0;
    for (unsigned b = 0; b < 256; ++b) {
        SCOPED_TRACE(testing::Message() << "byte 0x" << std::hex << b);
        const auto it = unassigned.find(b);
        if (const auto u = Cp1257()[b]) {
            ++assigned;
            EXPECT_EQ(it, unassigned.end()) << "code page 1257 assigns this byte";
            EXPECT_EQ(AnsiToUnicodeTable[b], *u);
        } else {
            ASSERT_NE(it, unassigned.end()) << "code page 1257 leaves this byte unassigned";
            EXPECT_EQ(AnsiToUnicodeTable[b], it->second);
        }
    }
    EXPECT_EQ(assigned, 244);

    // No unit belongs to two bytes: the reverse map depends on it.
    const std::set<unsigned> units(std::begin(AnsiToUnicodeTable), std::end(AnsiToUnicodeTable));
    EXPECT_EQ(units.size(), 256u);
}

// The spans summary: three spans that hold every unit of entries 128 to 255,
// cut at the two widest gaps between them, so that no unit outside them has a
// byte: WideCharToMultiByte takes every unit of 0x80 or more outside them as
// one without a byte, unsearched.
TEST(AnsiUnicodeSpans, CoverTheUpperEntriesAndNoUnitOutsideHasAByte) {
    const std::set<unsigned> upper(std::begin(AnsiToUnicodeTable) + 128, std::end(AnsiToUnicodeTable));
    const unsigned expected[3][2] = {{0x0081, 0x02DB}, {0x2013, 0x2122}, {0xF8FC, 0xF8FD}};
    for (int k = 0; k < 3; ++k) {
        EXPECT_EQ(AnsiUnicodeSpans[k].first, expected[k][0]) << "span " << k;
        EXPECT_EQ(AnsiUnicodeSpans[k].last, expected[k][1]) << "span " << k;
        EXPECT_EQ(upper.count(expected[k][0]), 1u);
        EXPECT_EQ(upper.count(expected[k][1]), 1u);
    }
    const std::set<unsigned> all(std::begin(AnsiToUnicodeTable), std::end(AnsiToUnicodeTable));
    for (unsigned unit = 0x80; unit < 65536; ++unit) {
        bool inside = false;
        for (const auto &span : expected) inside = inside || (unit >= span[0] && unit <= span[1]);
        EXPECT_EQ(MayBeInAnsiUnicodeSpans(unit), inside) << "unit 0x" << std::hex << unit;
        if (!inside) {
            EXPECT_EQ(all.count(unit), 0u) << "unit 0x" << std::hex << unit;
        }
    }
}

// ---------------------------------------------------------------------------
// The OEM tables: code page 1251 <-> 866 wherever both hold the character,
// and the substitutes of the design's lists elsewhere.

TEST(AnsiToOemTable, IsCodePage866WhereItHoldsTheCharacterElseTheListedSubstitute) {
    // ANSI byte -> OEM substitute, as listed in words.
    std::map<unsigned, unsigned> substitute;
    auto give = [&](unsigned oem, std::set<unsigned> ansi) {
        for (unsigned a : ansi) EXPECT_TRUE(substitute.emplace(a, oem).second) << "listed twice: " << a;
    };
    give(0x5F, Union({{0x80, 0x81, 0x83, 0x8A},
                      Range(0x8C, 0x90),
                      {0x9A},
                      Range(0x9C, 0x9F),
                      {0xA3, 0xA5},
                      Range(0xB2, 0xB4),
                      Range(0xBC, 0xBE),
                      {0x88, 0x98}}));
    give(0x27, {0x82, 0x91, 0x92});
    give(0x22, {0x84, 0x93, 0x94});
    give(0x2D, {0x96, 0x97, 0xAD});
    give(0x3C, {0x8B, 0xAB});
    give(0x3E, {0x9B, 0xBB});
    give(0x3A, {0x85});
    give(0x25, {0x89});
    give(0x54, {0x99});
    give(0x63, {0xA9});
    give(0x52, {0xAE});
    give(0x2B, {0xB1});
    give(0x07, {0x95});
    give(0x14, {0xB6});
    give(0x15, {0xA7});
    give(0xB3, {0xA6});
    give(0xBF, {0xAC});
    give(0xC5, {0x86});
    give(0xD8, {0x87});
    give(0xE7, {0xB5});
    ASSERT_EQ(substitute.size(), 51u);

    for (unsigned b = 0; b < 256; ++b) {
        SCOPED_TRACE(testing::Message() << "ANSI byte 0x" << std::hex << b);
        std::optional<unsigned char> oem;
        if (const auto u = Cp1251()[b]) oem = Encode(Cp866(), *u);
        const auto it = substitute.find(b);
        if (oem) {
            EXPECT_EQ(it, substitute.end()) << "code page 866 holds this character";
            EXPECT_EQ(AnsiToOemTable[b], *oem);
        } else {
            ASSERT_NE(it, substitute.end()) << "code page 866 lacks this character, so it needs a substitute";
            EXPECT_EQ(AnsiToOemTable[b], it->second);
        }
    }
}

TEST(OemToAnsiTable, IsCodePage1251WhereItHoldsTheCharacterElseTheListedSubstitute) {
    // OEM byte -> ANSI substitute. 0x0F, 0x14 and 0x15 are controls to iconv,
    // but the table reads them as their DOS glyphs (sun, pilcrow, section)
    // and gives the nearest code page 1251 character.
    const std::map<unsigned, unsigned> substitute = {
        {0x0F, 0xA4}, {0x14, 0xB6}, {0x15, 0xA7}, {0xF9, 0x95}, {0xFB, 0x76}, {0xFE, 0xA6},
    };
    // The shades, box drawing and blocks take one of these look-alikes.
    const std::set<unsigned> boxLookAlikes = {0x2D, 0x2B, 0x3D, 0x4C, 0x54, 0xA6, 0xAC, 0xE3};
    const std::set<unsigned> box = Range(0xB0, 0xDF);

    int substituted = 0;
    for (unsigned b = 0; b < 256; ++b) {
        SCOPED_TRACE(testing::Message() << "OEM byte 0x" << std::hex << b);
        std::optional<unsigned char> ansi;
        if (const auto u = Cp866()[b]) ansi = Encode(Cp1251(), *u);
        const auto it = substitute.find(b);
        if (it != substitute.end()) {
            ++substituted;
            EXPECT_EQ(ansi.has_value(), b == 0x0F || b == 0x14 || b == 0x15);
            EXPECT_EQ(OemToAnsiTable[b], it->second);
        } else if (box.count(b)) {
            ++substituted;
            EXPECT_FALSE(ansi.has_value()) << "code page 1251 holds this character";
            EXPECT_EQ(boxLookAlikes.count(OemToAnsiTable[b]), 1u) << std::hex << unsigned{OemToAnsiTable[b]};
        } else {
            ASSERT_TRUE(ansi.has_value()) << "code page 1251 lacks this character, so it needs a substitute";
            EXPECT_EQ(OemToAnsiTable[b], *ansi);
        }
    }
    EXPECT_EQ(substituted, 54);
}

TEST(OemTables, NulStaysAloneAndTheRoundTripFailsOnlyWhereListed) {
    const std::set<unsigned> notReturned = Union({{0x0F, 0x14, 0x15},
                                                  Range(0x80, 0x9F),
                                                  {0xA3, 0xA5, 0xA9, 0xAB, 0xAD, 0xAE},
                                                  Range(0xB1, 0xB5),
                                                  Range(0xBB, 0xBE)});
    ASSERT_EQ(notReturned.size(), 50u);
    for (unsigned b = 0; b < 256; ++b) {
        SCOPED_TRACE(testing::Message() << "byte 0x" << std::hex << b);
        EXPECT_EQ(OemToAnsiTable[AnsiToOemTable[b]] != b, notReturned.count(b) == 1);
        // Converting a NUL-terminated string never shortens it.
        for (const unsigned char *table : {UpperTable, LowerTable, AnsiToOemTable, OemToAnsiTable})
            EXPECT_EQ(table[b] == 0, b == 0);
    }
    EXPECT_EQ(AnsiToOemTable[0xA3], 0x5F);
    EXPECT_EQ(OemToAnsiTable[0x5F], 0x5F);
    EXPECT_EQ(AnsiToOemTable[0x86], 0xC5);
    EXPECT_EQ(OemToAnsiTable[0xC5], 0x2B);
}

// ---------------------------------------------------------------------------
// SortWeightTable: the collation order as the design gives it in words, from
// the lowest weight to the highest.

struct SortGroup {
    unsigned firstWeight, lastWeight;
    std::vector<unsigned> bytes;
};

std::vector<unsigned> Bytes(std::initializer_list<std::set<unsigned>> runs) {
    // Each run in byte order, the runs in the order given.
    std::vector<unsigned> v;
    for (const auto &r : runs) v.insert(v.end(), r.begin(), r.end());
    return v;
}

std::vector<SortGroup> SortOrder() {
    std::vector<unsigned> latin;
    for (unsigned small = 0x61; small <= 0x7A; ++small) {
        const unsigned capital = small - 0x20;
        latin.push_back(small);
        latin.push_back(capital);
        if (capital == 0x4E) latin.push_back(0xB9);  // numero sign between N and o
        if (capital == 0x54) latin.push_back(0x99);  // trade mark sign between T and u
    }
    return {
        {0x00, 0x08, Bytes({Range(0x00, 0x08)})},
        {0x09, 0x1A, Bytes({Range(0x0E, 0x1F)})},
        {0x1B, 0x1C, {0x7F, 0x98}},
        {0x1D, 0x21, {0x27, 0x2D, 0xAD, 0x96, 0x97}},
        {0x22, 0x23, {0x20, 0xA0}},
        {0x24, 0x28, Bytes({Range(0x09, 0x0D)})},
        {0x29, 0x42,
         Bytes({Range(0x21, 0x26),
                Range(0x28, 0x2A),
                {0x2C},
                {0x2E, 0x2F},
                {0x3A, 0x3B},
                {0x3F, 0x40},
                Range(0x5B, 0x60),
                Range(0x7B, 0x7E)})},
        {0x43, 0x43, {0xA6}},
        {0x44, 0x4B, {0x91, 0x92, 0x82, 0x93, 0x94, 0x84, 0x8B, 0x9B}},
        {0x4C, 0x52, {0x2B, 0x3C, 0x3D, 0x3E, 0xB1, 0xAB, 0xBB}},
        {0x53, 0x61, {0xA4, 0xA7, 0xA9, 0xAC, 0xAE, 0xB0, 0xB5, 0xB6, 0xB7, 0x86, 0x87, 0x95, 0x85, 0x89, 0x88}},
        {0x62, 0x6B, Bytes({Range(0x30, 0x39)})},
        {0x6C, 0xA1, latin},
        {0xA2, 0xFF, {0xE0, 0xC0, 0xE1, 0xC1, 0xE2, 0xC2, 0xE3, 0xC3, 0xB4, 0xA5, 0x83, 0x81, 0xE4, 0xC4, 0x90, 0x80,
                      0xE5, 0xC5, 0xB8, 0xA8, 0xBA, 0xAA, 0xE6, 0xC6, 0xE7, 0xC7, 0xBE, 0xBD, 0xE8, 0xC8, 0xB3, 0xB2,
                      0xBF, 0xAF, 0xE9, 0xC9, 0xBC, 0xA3, 0xEA, 0xCA, 0x9D, 0x8D, 0xEB, 0xCB, 0x9A, 0x8A, 0xEC, 0xCC,
                      0xED, 0xCD, 0x9C, 0x8C, 0xEE, 0xCE, 0xEF, 0xCF, 0xF0, 0xD0, 0xF1, 0xD1, 0xF2, 0xD2, 0x9E, 0x8E,
                      0xF3, 0xD3, 0xA2, 0xA1, 0xF4, 0xD4, 0xF5, 0xD5, 0xF6, 0xD6, 0xF7, 0xD7, 0x9F, 0x8F, 0xF8, 0xD8,
                      0xF9, 0xD9, 0xFA, 0xDA, 0xFB, 0xDB, 0xFC, 0xDC, 0xFD, 0xDD, 0xFE, 0xDE, 0xFF, 0xDF}},
    };
}

TEST(SortWeightTable, IsAPermutation) {
    const std::set<unsigned> weights(std::begin(SortWeightTable), std::end(SortWeightTable));
    EXPECT_EQ(weights.size(), 256u);
    EXPECT_EQ(SortWeightTable[0x00], 0x00);
    EXPECT_EQ(SortWeightTable[0xDF], 0xFF);
}

TEST(SortWeightTable, OrdersTheBytesAsListed) {
    std::vector<unsigned> order;
    for (const SortGroup &g : SortOrder()) {
        // The weights in brackets check the list's own transcription.
        EXPECT_EQ(order.size(), g.firstWeight) << "group starting at weight " << g.firstWeight;
        order.insert(order.end(), g.bytes.begin(), g.bytes.end());
        EXPECT_EQ(order.size(), g.lastWeight + 1) << "group ending at weight " << g.lastWeight;
    }
    ASSERT_EQ(order.size(), 256u);
    ASSERT_EQ(std::set<unsigned>(order.begin(), order.end()).size(), 256u) << "a byte listed twice";
    for (size_t weight = 0; weight < order.size(); ++weight) {
        EXPECT_EQ(SortWeightTable[order[weight]], weight)
            << "byte 0x" << std::hex << order[weight] << " should weigh 0x" << weight;
    }
}

// Cyrillic pairs: the small letter directly below its capital, and each pair
// is a case pair of the case tables.
TEST(SortWeightTable, SmallLetterSitsJustBelowItsCapital) {
    for (unsigned b = 0; b < 256; ++b) {
        if (LowerTable[b] == b) continue;  // b is a capital
        SCOPED_TRACE(testing::Message() << "capital 0x" << std::hex << b);
        EXPECT_EQ(SortWeightTable[LowerTable[b]] + 1, SortWeightTable[b]);
    }
}

}  // namespace
