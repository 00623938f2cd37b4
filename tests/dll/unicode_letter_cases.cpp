// A host program of the Windows build: writes down what Unicode's case data
// says of each byte of code page 1251 (glibc::Cp1251LetterCases()) as a
// header, for the case tests under Wine, which cannot ask glibc themselves.
//   unicode_letter_cases OUTPUT
#include <cstdio>
#include <string>

#include "../common/glibc_charsets.h"

int main(int argc, char **argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: unicode_letter_cases OUTPUT\n");
        return 2;
    }
    const std::string locale = glibc::UnicodeCaseLocale();
    if (locale.empty()) {
        std::fprintf(stderr, "unicode_letter_cases: no installed UTF-8 locale with Cyrillic case data\n");
        return 1;
    }
    const std::string cases = glibc::Cp1251LetterCases();
    std::FILE *out = std::fopen(argv[1], "w");
    if (out == nullptr) {
        std::perror(argv[1]);
        return 1;
    }
    std::fprintf(out,
                 "// Written by tests/dll/unicode_letter_cases.cpp from glibc's code page 1251\n"
                 "// and the Unicode case data of its %s locale: byte b is kUnicodeLetterCases[b],\n"
                 "// 'l' a lower case letter, 'u' an upper case one, '-' no letter.\n"
                 "#pragma once\n\n"
                 "constexpr char kUnicodeLetterCases[] =\n",
                 locale.c_str());
    for (unsigned row = 0; row < 16; ++row)
        std::fprintf(out, "    /* 0x%02X */ \"%s\"\n", row * 16, cases.substr(row * 16, 16).c_str());
    std::fprintf(out, "    ;\n");
    if (std::fclose(out) != 0) {
        std::perror(argv[1]);
        return 1;
    }
    return 0;
}
