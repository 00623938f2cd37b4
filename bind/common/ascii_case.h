// Case folding of ASCII letters alone, for module and file names: other
// bytes stand as they are.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace mvbind {

inline char AsciiLower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

inline bool EqualsIgnoreCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (AsciiLower(a[i]) != AsciiLower(b[i])) return false;
    return true;
}

inline std::string LowerCase(std::string_view s) {
    std::string out(s);
    for (char &c : out) c = AsciiLower(c);
    return out;
}

}  // namespace mvbind
