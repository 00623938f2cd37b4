#include <gtest/gtest.h>

#include "dll_support.h"

TEST(Abi, Loads) { ASSERT_NE(dlltest::Library(), nullptr); }
