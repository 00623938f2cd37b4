#include <gtest/gtest.h>

#include "dll_support.h"

TEST(Case, Smoke) {
    auto upper = MORVALIN(CharUpperA);
    ASSERT_NE(upper, nullptr);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(upper(reinterpret_cast<LPSTR>(0x61))), 0x41u);
    EXPECT_EQ(MORVALIN(IsCharAlphaA)('A'), -1);
}
