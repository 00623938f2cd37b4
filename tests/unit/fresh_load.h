// A fixture for the tests linked with the counting platform layer: each test
// starts as from a fresh load of the library, with no reverse map and nothing
// counted, and leaves it so. Unload() does the same in the middle of a test.
#pragma once

#include <gtest/gtest.h>

#include "counting_platform.h"
#include "services/reverse_map.h"

namespace countingplatform {

class FreshLoad : public ::testing::Test {
   protected:
    void SetUp() override { Unload(); }
    void TearDown() override { Unload(); }
    static void Unload() {
        morvalin::ReleaseUnicodeReverseMap();
        Reset();
    }
};

}  // namespace countingplatform
