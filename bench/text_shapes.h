// The benchmark's inputs, generated from seeds: running text with each
// language's letter frequencies, random bytes and units, CJK text, and word
// lists for sorting. The same seed always gives the same input, so that runs
// compare; the texts are drawn letter by letter, word by word and sentence by
// sentence, so no stretch of them repeats and no branch learns a period.
//
// Plain C++ with no Windows headers, so that the native tests can hold the
// bytes against glibc's iconv.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <string>
#include <vector>

namespace shapes {

// Running text in a code page: English (ASCII only), Estonian, Latvian and
// Lithuanian in code page 1257, Russian in code page 1251.
enum class Language { kEnglish, kEstonian, kLatvian, kLithuanian, kRussian };

const char *LanguageName(Language language);

// The code page of the language's bytes.
unsigned CodePage(Language language);

// One text as bytes in the language's code page and as UTF-16, one unit for
// each byte: both hold exactly `length` elements.
struct Text {
    std::string bytes;
    std::u16string units;
};

Text RunningText(Language language, size_t length, uint32_t seed);

// Running text in code page 1257 in which `percent` of the letters (by
// frequency) lie above 0x7F: the letters of Estonian, Latvian and
// Lithuanian that code page 1257 puts there, in their own proportions, and
// the rest Estonian's ASCII letters, with Estonian punctuation.
Text BalticText(uint32_t percent, size_t length, uint32_t seed);

// Every byte value alike, NUL included; or only 1 to 255.
std::string RandomBytes(size_t length, uint32_t seed, bool withNul = true);

// Every unit value alike, surrogates and U+0000 included.
std::u16string RandomUnits(size_t length, uint32_t seed);

// CJK ideographs in a skewed frequency, with the ideographic comma and full
// stop, and now and then a line break: units that code page 1257 has no byte
// for, ASCII aside.
std::u16string CjkText(size_t length, uint32_t seed);

// Scripts that code page 1257 has no letter of.
enum class Script { kCyrillic, kGreek, kThai };

const char *ScriptName(Script script);

// Words of another script with only ASCII between them (spaces, commas, full
// stops, numbers and now and then a word of English), drawn letter by letter
// with the script's letter frequencies, so that about asciiPercent of the
// units are ASCII. Thai puts no space between the words of a phrase and
// comes to about 6% on its own; Cyrillic and Greek to about 20%; a higher
// share is made up of numbers and English words. With windowPunctuation,
// quotations take the guillemets and clauses a dash after a no-break space,
// as Russian typography sets them: U+00A0, U+00AB and U+00BB lie in the
// first 384 units, where code page 1257 keeps its letters, and the dash
// U+2014 is a unit that code page 1257 has a byte for. Without it, no unit
// but the script's letters lies outside ASCII.
std::u16string OtherScriptText(Script script, uint32_t asciiPercent, bool windowPunctuation, size_t length,
                               uint32_t seed);

// Word lists for sorting, code page 1257 bytes of Estonian letters.
enum class WordList {
    kPlain,         // lower-case words
    kIgnorables,    // hyphens and apostrophes at the start, inside and at the end
    kMixedCase,     // one vocabulary in lower case, capitalised, upper case and mixed
    kLongPrefixes,  // a few long stems, each with many short endings
};

const char *WordListName(WordList list);

std::vector<std::string> Words(WordList list, size_t count, uint32_t seed);

// The percentage of bytes above 0x7F.
double HighShare(const std::string &bytes);

}  // namespace shapes
