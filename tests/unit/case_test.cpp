#include <gtest/gtest.h>

#include "langfunc/langfunc.h"

TEST(Case, Smoke) { EXPECT_EQ(IsCharAlphaA('A'), -1); }
