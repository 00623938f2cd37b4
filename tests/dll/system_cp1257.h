// The code page 1257 bytes of a UTF-8 text, as the system's own kernel32
// encodes them (Wine's code page tables, not the library's), for the tests
// that hold locale strings to tests/data/locale_strings.txt.
#pragma once

#include <gtest/gtest.h>
#include <windows.h>

#include <string>
#include <vector>

namespace dlltest {

// UTF-8 to code page 1257 through the system's kernel32. Fails the test for
// a character that code page 1257 does not hold, rather than guess a byte.
inline std::string EncodeCp1257(const std::string &utf8, int line) {
    if (utf8.empty()) return {};
    const int units =
        ::MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
    EXPECT_GT(units, 0) << "line " << line << ": not UTF-8";
    if (units <= 0) return {};
    std::vector<WCHAR> wide(static_cast<size_t>(units));
    ::MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), wide.data(), units);
    BOOL usedDefault = FALSE;
    std::string bytes(wide.size() * 2, '\0');
    const int n = ::WideCharToMultiByte(1257, WC_NO_BEST_FIT_CHARS, wide.data(), units, &bytes[0],
                                        static_cast<int>(bytes.size()), nullptr, &usedDefault);
    EXPECT_GT(n, 0) << "line " << line << ": the system cannot encode to code page 1257";
    EXPECT_FALSE(usedDefault) << "line " << line << ": not a code page 1257 character";
    bytes.resize(n > 0 ? static_cast<size_t>(n) : 0);
    return bytes;
}

}  // namespace dlltest
