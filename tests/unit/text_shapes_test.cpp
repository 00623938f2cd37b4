// The benchmark's generated inputs: every letter of each language in both
// cases, at the byte that glibc's iconv gives it in the language's code page,
// and texts and word lists of the shapes that their names promise.
#include "../../bench/text_shapes.h"

#include <ctype.h>
#include <gtest/gtest.h>
#include <iconv.h>

#include <algorithm>
#include <set>
#include <string>

namespace {

using shapes::Language;
using shapes::WordList;

constexpr size_t kLength = 1 << 20;

// UTF-16 text in a code page by iconv; fails the test on a unit that the
// code page has no byte for.
std::string Encode(const std::u16string &units, unsigned codePage) {
    const std::string name = "CP" + std::to_string(codePage);
    iconv_t cd = iconv_open(name.c_str(), "UTF-16LE");
    EXPECT_NE(cd, reinterpret_cast<iconv_t>(-1)) << name;
    std::string in(reinterpret_cast<const char *>(units.data()), 2 * units.size());
    std::string out(units.size() + 16, '\0');
    char *src = &in[0];
    char *dst = &out[0];
    size_t srcLeft = in.size();
    size_t dstLeft = out.size();
    const size_t r = iconv(cd, &src, &srcLeft, &dst, &dstLeft);
    EXPECT_NE(r, static_cast<size_t>(-1)) << "iconv stopped " << in.size() - srcLeft << " bytes in";
    iconv_close(cd);
    out.resize(out.size() - dstLeft);
    return out;
}

std::set<char16_t> NotAscii(const std::u16string &units) {
    std::set<char16_t> out;
    for (char16_t u : units)
        if (u >= 0x80) out.insert(u);
    return out;
}

std::set<char16_t> Set(const std::u16string &s) { return std::set<char16_t>(s.begin(), s.end()); }

struct LanguageCase {
    Language language;
    const char16_t *letters;  // every character outside ASCII that its text holds
    double minHigh, maxHigh;  // the share of bytes above 0x7F, in per cent
};

const LanguageCase kLanguages[] = {
    {Language::kEnglish, u"", 0, 0},
    {Language::kEstonian, u"õäöüšžÕÄÖÜŠŽ„”—", 2, 6},
    {Language::kLatvian, u"āēīšūļņžķčģĀĒĪŠŪĻŅŽĶČĢ«»—", 8, 14},
    {Language::kLithuanian, u"ėųšįžąčūęĖŲŠĮŽĄČŪĘ„“—", 5, 10},
    {Language::kRussian, u"абвгдеёжзийклмнопрстуфхцчшщъыьэюяАБВГДЕЁЖЗИЙКЛМНОПРСТУФХЦЧШЩЪЫЬЭЮЯ«»—", 70, 90},
};

TEST(TextShapes, RunningTextHasEachLettersByteInItsCodePage) {
    for (const LanguageCase &c : kLanguages) {
        SCOPED_TRACE(shapes::LanguageName(c.language));
        const shapes::Text text = shapes::RunningText(c.language, kLength, 7);
        ASSERT_EQ(text.bytes.size(), kLength);
        ASSERT_EQ(text.units.size(), kLength);
        EXPECT_EQ(NotAscii(text.units), Set(c.letters));
        EXPECT_TRUE(Encode(text.units, shapes::CodePage(c.language)) == text.bytes);
        const double high = shapes::HighShare(text.bytes);
        EXPECT_GE(high, c.minHigh);
        EXPECT_LE(high, c.maxHigh);
    }
}

// The share of letters outside ASCII is the one asked for, the letters are
// the three Baltic languages', and every byte is iconv's code page 1257.
TEST(TextShapes, BalticTextHasTheShareOfHighLettersAskedFor) {
    const std::u16string baltic = u"õäöüšžÕÄÖÜŠŽāēīūļņķčģĀĒĪŪĻŅĶČĢėųįąęĖŲĮĄĘ";
    for (uint32_t percent : {6u, 13u, 30u}) {
        SCOPED_TRACE(percent);
        const shapes::Text text = shapes::BalticText(percent, kLength, 9);
        ASSERT_EQ(text.bytes.size(), kLength);
        EXPECT_TRUE(Encode(text.units, 1257) == text.bytes);
        size_t letters = 0, high = 0;
        for (char16_t u : text.units) {
            const bool asciiLetter = (u >= u'a' && u <= u'z') || (u >= u'A' && u <= u'Z');
            const bool balticLetter = baltic.find(u) != std::u16string::npos;
            letters += asciiLetter || balticLetter ? 1 : 0;
            high += balticLetter ? 1 : 0;
        }
        const double share = 100.0 * static_cast<double>(high) / static_cast<double>(letters);
        EXPECT_NEAR(share, percent, 1.0);
        std::set<char16_t> seen = NotAscii(text.units);
        for (char16_t u : u"„”—") seen.erase(u);
        EXPECT_EQ(seen, Set(baltic));
    }
}

TEST(TextShapes, RunningTextComesFromItsSeedAndDoesNotRepeat) {
    const shapes::Text a = shapes::RunningText(Language::kEstonian, kLength, 1);
    EXPECT_EQ(shapes::RunningText(Language::kEstonian, kLength, 1).bytes, a.bytes);
    EXPECT_NE(shapes::RunningText(Language::kEstonian, kLength, 2).bytes, a.bytes);
    // Words drawn letter by letter: most of them are met once.
    std::set<std::string> words;
    size_t count = 0;
    for (size_t start = 0, end; start < a.bytes.size(); start = end + 1) {
        end = a.bytes.find(' ', start);
        if (end == std::string::npos) end = a.bytes.size();
        words.insert(a.bytes.substr(start, end - start));
        ++count;
    }
    EXPECT_GT(words.size(), count / 2);
    // No stretch of 64 bytes comes back in the next megabyte's worth.
    EXPECT_EQ(a.bytes.find(a.bytes.substr(1000, 64), 1001), std::string::npos);
}

TEST(TextShapes, RandomBytesAndUnitsCoverEveryValue) {
    const std::string bytes = shapes::RandomBytes(kLength, 3);
    EXPECT_EQ(std::set<char>(bytes.begin(), bytes.end()).size(), 256u);
    const std::string noNul = shapes::RandomBytes(kLength, 3, false);
    EXPECT_EQ(std::set<char>(noNul.begin(), noNul.end()).size(), 255u);
    EXPECT_EQ(noNul.find('\0'), std::string::npos);
    const std::u16string units = shapes::RandomUnits(kLength, 3);
    EXPECT_GT(std::set<char16_t>(units.begin(), units.end()).size(), 60000u);
}

TEST(TextShapes, CjkTextIsIdeographsAndTheirPunctuation) {
    const std::u16string text = shapes::CjkText(kLength, 5);
    ASSERT_EQ(text.size(), kLength);
    std::set<char16_t> ideographs;
    for (char16_t u : text) {
        if (u == u'、' || u == u'。' || u == u'\r' || u == u'\n') continue;
        ASSERT_TRUE(u >= 0x4E00 && u <= 0x9FFF) << std::hex << static_cast<unsigned>(u);
        ideographs.insert(u);
    }
    EXPECT_GT(ideographs.size(), 3000u);
}

// Does code page 1257 have a byte for the unit, by iconv?
bool InCodePage1257(char16_t unit) {
    iconv_t cd = iconv_open("CP1257", "UTF-16LE");
    EXPECT_NE(cd, reinterpret_cast<iconv_t>(-1));
    char in[2] = {static_cast<char>(unit & 0xFF), static_cast<char>(unit >> 8)};
    char out[8];
    char *src = in, *dst = out;
    size_t srcLeft = 2, dstLeft = sizeof out;
    const bool held = iconv(cd, &src, &srcLeft, &dst, &dstLeft) != static_cast<size_t>(-1);
    iconv_close(cd);
    return held;
}

// Text in another script: the share of ASCII asked for, the script's letters
// (none of which code page 1257 has) and ASCII alone between words, and with
// the window's punctuation only its guillemets, no-break space and dash.
TEST(TextShapes, OtherScriptTextHasTheAsciiShareAskedFor) {
    using shapes::Script;
    const struct {
        Script script;
        char16_t first, last;  // the script's letters lie here
    } scripts[] = {
        {Script::kCyrillic, 0x0401, 0x0451}, {Script::kGreek, 0x0386, 0x03CE}, {Script::kThai, 0x0E01, 0x0E4C}};
    for (const auto &s : scripts) {
        for (uint32_t percent : {5u, 20u, 30u, 50u}) {
            if (s.script != Script::kThai && percent < 20) continue;  // their spaces alone come to more
            for (bool window : {false, true}) {
                SCOPED_TRACE(testing::Message() << shapes::ScriptName(s.script) << ", " << percent << "%"
                                                << (window ? ", with the window's punctuation" : ""));
                const std::u16string text = shapes::OtherScriptText(s.script, percent, window, kLength, 21);
                ASSERT_EQ(text.size(), kLength);
                EXPECT_EQ(shapes::OtherScriptText(s.script, percent, window, kLength, 21), text);
                EXPECT_NE(shapes::OtherScriptText(s.script, percent, window, kLength, 22), text);
                size_t ascii = 0;
                std::set<char16_t> letters, others;
                for (char16_t u : text) {
                    if (u < 0x80)
                        ++ascii;
                    else if (u >= s.first && u <= s.last)
                        letters.insert(u);
                    else
                        others.insert(u);
                }
                EXPECT_NEAR(100.0 * static_cast<double>(ascii) / static_cast<double>(kLength), percent, 2.0);
                EXPECT_GT(letters.size(), 20u);
                for (char16_t u : letters) EXPECT_FALSE(InCodePage1257(u)) << std::hex << static_cast<unsigned>(u);
                EXPECT_EQ(others, window ? Set(u"\u00A0\u00AB\u00BB\u2014") : std::set<char16_t>{});
                // Only ASCII between the words: no ASCII letter touches a letter of the script.
                for (size_t i = 1; i < text.size(); ++i) {
                    const bool a = text[i - 1] < 0x80 && isalnum(text[i - 1]);
                    const bool b = text[i] < 0x80 && isalnum(text[i]);
                    const bool x = text[i - 1] >= s.first && text[i - 1] <= s.last;
                    const bool y = text[i] >= s.first && text[i] <= s.last;
                    ASSERT_FALSE((a && y) || (x && b)) << "at " << i;
                }
            }
        }
    }
}

std::string Lower(std::string s) {
    // Code page 1257: ASCII, and the letters of the upper half 0x20 above
    // their capitals, which is all that the Estonian word lists hold.
    for (char &c : s) {
        const unsigned char b = static_cast<unsigned char>(c);
        if ((b >= 'A' && b <= 'Z') || (b >= 0xC0 && b <= 0xDE && b != 0xD7)) c = static_cast<char>(b + 0x20);
    }
    return s;
}

size_t CommonPrefix(const std::string &a, const std::string &b) {
    size_t n = 0;
    while (n < a.size() && n < b.size() && a[n] == b[n]) ++n;
    return n;
}

TEST(TextShapes, WordListsHaveTheirShapes) {
    const size_t count = 20000;
    for (WordList list : {WordList::kPlain, WordList::kIgnorables, WordList::kMixedCase, WordList::kLongPrefixes}) {
        SCOPED_TRACE(shapes::WordListName(list));
        const std::vector<std::string> words = shapes::Words(list, count, 11);
        ASSERT_EQ(words.size(), count);
        EXPECT_EQ(shapes::Words(list, count, 11), words);
        size_t marked = 0, upper = 0, lowerCopies = 0;
        std::set<std::string> folded;
        std::vector<std::string> sorted = words;
        std::sort(sorted.begin(), sorted.end());
        size_t prefix = 0;
        for (size_t i = 0; i < count; ++i) {
            const std::string &w = words[i];
            ASSERT_GE(w.size(), 2u);
            ASSERT_EQ(w.find('\0'), std::string::npos);
            if (w.find_first_of("-'") != std::string::npos) ++marked;
            if (w != Lower(w)) ++upper;
            if (!folded.insert(Lower(w)).second) ++lowerCopies;
            if (i > 0) prefix += CommonPrefix(sorted[i - 1], sorted[i]);
        }
        const double meanPrefix = static_cast<double>(prefix) / static_cast<double>(count - 1);
        switch (list) {
            case WordList::kPlain:
                EXPECT_EQ(marked, 0u);
                EXPECT_EQ(upper, 0u);
                break;
            case WordList::kIgnorables: EXPECT_EQ(marked, count); break;
            case WordList::kMixedCase:
                EXPECT_EQ(marked, 0u);
                EXPECT_GT(upper, count / 2);
                EXPECT_GT(lowerCopies, count / 2);  // the same word in other cases
                break;
            case WordList::kLongPrefixes:
                EXPECT_EQ(marked, 0u);
                EXPECT_GE(meanPrefix, 10.0);
                break;
        }
        if (list != WordList::kLongPrefixes) {
            EXPECT_LT(meanPrefix, 6.0);
        }
    }
}

TEST(TextShapes, WordListBytesAreEstonianLettersInCodePage1257) {
    // The words' letters against the letters of Estonian running text, whose
    // bytes the first test holds against iconv.
    const shapes::Text text = shapes::RunningText(Language::kEstonian, kLength, 7);
    const std::set<char> letters(text.bytes.begin(), text.bytes.end());
    for (WordList list : {WordList::kPlain, WordList::kIgnorables, WordList::kMixedCase, WordList::kLongPrefixes}) {
        for (const std::string &w : shapes::Words(list, 5000, 13))
            for (char c : w)
                ASSERT_TRUE(c == '-' || c == '\'' || letters.count(c) == 1)
                    << shapes::WordListName(list) << ": byte " << static_cast<unsigned>(static_cast<unsigned char>(c));
    }
}

}  // namespace
