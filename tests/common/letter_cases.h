// IsCharAlphaA, IsCharLowerA and IsCharUpperA for every byte, held against
// what the byte is by Unicode's case data within code page 1251 (natively
// glibc::Cp1251LetterCases(), under Wine the copy that the build writes from
// it): cases[b] is 'l' for a lower case letter, 'u' for an upper case one,
// '-' for no letter. Shared by the native tests and the tests of the DLL;
// `classify(b)` calls the three on byte b however the side passes it.
#pragma once

#include <gtest/gtest.h>
#include <stdint.h>

#include <algorithm>
#include <string>

namespace letter_cases {

struct Answers {
    int32_t alpha, lower, upper;
};

inline Answers Expected(char byteCase) {
    return {byteCase == '-' ? 0 : -1, byteCase == 'l' ? -1 : 0, byteCase == 'u' ? -1 : 0};
}

template <class Classify>
void CheckEveryByte(const std::string &cases, Classify classify) {
    // The source itself: 73 case pairs.
    ASSERT_EQ(cases.size(), 256u);
    ASSERT_EQ(std::count(cases.begin(), cases.end(), 'l'), 73);
    ASSERT_EQ(std::count(cases.begin(), cases.end(), 'u'), 73);
    for (unsigned b = 0; b < 256; ++b) {
        SCOPED_TRACE(testing::Message() << "byte 0x" << std::hex << b << ", '" << cases[b] << "'");
        const Answers expected = Expected(cases[b]);
        const Answers answered = classify(b);
        EXPECT_EQ(answered.alpha, expected.alpha) << "IsCharAlphaA";
        EXPECT_EQ(answered.lower, expected.lower) << "IsCharLowerA";
        EXPECT_EQ(answered.upper, expected.upper) << "IsCharUpperA";
    }
}

}  // namespace letter_cases
