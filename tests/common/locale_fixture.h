// tests/data/locale_strings.txt, read for the unit and the DLL test of
// GetLocaleInfoA. Each line holds a selector in hex, its constant's name and
// its value in quotes, in UTF-8; "#" starts a comment line. The test brings
// its own converter to code page 1257 (glibc's iconv natively, the system's
// kernel32 under Wine), so the expected bytes never come from the library.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "windows_types.h"

namespace localefixture {

struct Entry {
    LCTYPE lctype;
    std::string name;
    std::string value;  // code page 1257 bytes, without the NUL
};

// "<NBSP>" and "<U+XXXX>" stand for characters that do not show in a text file.
inline std::string ExpandPlaceholders(const std::string &text) {
    std::string out;
    for (size_t i = 0; i < text.size();) {
        if (text.compare(i, 6, "<NBSP>") == 0) {
            out += "\xC2\xA0";
            i += 6;
        } else if (text.compare(i, 3, "<U+") == 0 && text.find('>', i) != std::string::npos) {
            const size_t end = text.find('>', i);
            const unsigned long cp = std::strtoul(text.substr(i + 3, end - i - 3).c_str(), nullptr, 16);
            EXPECT_LT(cp, 0x80ul) << "only ASCII control characters are written as <U+XXXX>";
            out += static_cast<char>(cp);
            i = end + 1;
        } else {
            out += text[i++];
        }
    }
    return out;
}

// The entries of the file at `path`, in file order. Encode(const std::string
// &utf8, int line) gives the code page 1257 bytes of a value.
template <class Encode>
std::vector<Entry> Read(const std::string &path, Encode encode) {
    std::vector<Entry> entries;
    FILE *f = std::fopen(path.c_str(), "rb");
    EXPECT_NE(f, nullptr) << "cannot open " << path;
    if (f == nullptr) return entries;
    char raw[512];
    int line = 0;
    while (std::fgets(raw, sizeof raw, f) != nullptr) {
        ++line;
        std::string text(raw);
        while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
        if (text.empty() || text[0] == '#') continue;
        const size_t space1 = text.find(' ');
        const size_t space2 = text.find(' ', space1 + 1);
        const size_t open = text.find('"');
        const size_t close = text.rfind('"');
        if (space1 == std::string::npos || space2 == std::string::npos || open != space2 + 1 || close == open ||
            close != text.size() - 1) {
            ADD_FAILURE() << path << ":" << line << ": malformed: " << text;
            continue;
        }
        Entry e;
        e.lctype = static_cast<LCTYPE>(std::strtoul(text.substr(0, space1).c_str(), nullptr, 16));
        e.name = text.substr(space1 + 1, space2 - space1 - 1);
        e.value = encode(ExpandPlaceholders(text.substr(open + 1, close - open - 1)), line);
        entries.push_back(e);
    }
    std::fclose(f);
    return entries;
}

}  // namespace localefixture
