// What glibc says of the single-byte code pages, as a source independent of
// the library's tables: the character of each byte through iconv, and the
// other case of a character through towupper/towlower in a UTF-8 locale.
// Host code only: the native tests include it, and a host program of the
// Windows build that writes down what the tests under Wine need of it.
#pragma once

#include <iconv.h>
#include <locale.h>
#include <wctype.h>

#include <array>
#include <optional>
#include <stdexcept>
#include <string>

namespace glibc {

// The code point of each byte, or nothing where the code page assigns none.
using CodePage = std::array<std::optional<char32_t>, 256>;

inline CodePage Decode(const char *charset) {
    iconv_t cd = iconv_open("UTF-32LE", charset);
    if (cd == reinterpret_cast<iconv_t>(-1)) throw std::runtime_error(std::string("iconv has no ") + charset);
    CodePage page{};
    for (unsigned b = 0; b < 256; ++b) {
        char in = static_cast<char>(b);
        unsigned char out[8] = {};
        char *inp = &in;
        char *outp = reinterpret_cast<char *>(out);
        size_t inLeft = 1, outLeft = sizeof out;
        iconv(cd, nullptr, nullptr, nullptr, nullptr);
        const size_t rc = iconv(cd, &inp, &inLeft, &outp, &outLeft);
        if (rc == static_cast<size_t>(-1) || inLeft != 0) continue;  // EILSEQ: not assigned
        if (sizeof out - outLeft != 4) throw std::runtime_error(std::string(charset) + ": a byte of two characters");
        page[b] = static_cast<char32_t>(out[0] | out[1] << 8 | out[2] << 16 | out[3] << 24);
    }
    iconv_close(cd);
    return page;
}

inline const CodePage &Cp1251() {
    static const CodePage page = Decode("CP1251");
    return page;
}
inline const CodePage &Cp1257() {
    static const CodePage page = Decode("CP1257");
    return page;
}
inline const CodePage &Cp866() {
    static const CodePage page = Decode("CP866");
    return page;
}

// The byte of a code point in a code page, if it has one.
inline std::optional<unsigned char> Encode(const CodePage &page, char32_t u) {
    for (unsigned b = 0; b < 256; ++b)
        if (page[b] == u) return static_cast<unsigned char>(b);
    return std::nullopt;
}

// Sets a UTF-8 locale whose towupper/towlower carry full Unicode case data
// (C.UTF-8 does in glibc 2.35 and later; the others are tried if it does
// not) and gives its name, or sets "C" and gives "" where none is installed.
inline std::string UnicodeCaseLocale() {
    for (const char *name : {"C.UTF-8", "C.utf8", "en_US.UTF-8", "et_EE.UTF-8", "ru_RU.UTF-8"}) {
        if (setlocale(LC_ALL, name) == nullptr) continue;
        if (towupper(0x044F) == 0x042F && towlower(0x0406) == 0x0456 && towupper(0x0101) == 0x0100) return name;
    }
    setlocale(LC_ALL, "C");
    return {};
}

// Byte b's upper and lower case in code page 1251 by Unicode's simple case
// mapping: the byte of the character's other case where the code page holds
// it, else b itself. Needs the locale of UnicodeCaseLocale().
struct CasePair {
    unsigned upper, lower;
};
inline CasePair Cp1251CasePair(unsigned b) {
    CasePair pair{b, b};
    if (const auto u = Cp1251()[b]) {
        const auto upper = static_cast<char32_t>(towupper(static_cast<wint_t>(*u)));
        const auto lower = static_cast<char32_t>(towlower(static_cast<wint_t>(*u)));
        if (upper != *u)
            if (const auto byte = Encode(Cp1251(), upper)) pair.upper = *byte;
        if (lower != *u)
            if (const auto byte = Encode(Cp1251(), lower)) pair.lower = *byte;
    }
    return pair;
}

// What each byte of code page 1251 is, as the case services classify it: a
// letter when its character has another case in the code page, lower case
// when that is the upper case, upper case when it is the lower. One
// character a byte: 'l' lower, 'u' upper, '-' no letter. Needs the locale of
// UnicodeCaseLocale().
inline std::string Cp1251LetterCases() {
    std::string cases(256, '-');
    for (unsigned b = 0; b < 256; ++b) {
        const CasePair pair = Cp1251CasePair(b);
        cases[b] = pair.upper != b ? 'l' : pair.lower != b ? 'u' : '-';
    }
    return cases;
}

}  // namespace glibc
