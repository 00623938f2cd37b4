// CompareStringA of the core under AddressSanitizer: each string is copied
// into a heap block of exactly the bytes it may read, so a read past a count
// or a NUL is reported.
#include <gtest/gtest.h>
#include <string.h>

#include <memory>

#include "../common/compare_cases.h"

using namespace comparetest;

namespace {

int Call(LCID locale, DWORD flags, const Text &a, const Text &b) {
    const size_t na = Readable(a), nb = Readable(b);
    // A string with nothing to read is handed over as a null pointer.
    std::unique_ptr<unsigned char[]> pa(na ? new unsigned char[na] : nullptr);
    std::unique_ptr<unsigned char[]> pb(nb ? new unsigned char[nb] : nullptr);
    if (na) memcpy(pa.get(), a.bytes, na);
    if (nb) memcpy(pb.get(), b.bytes, nb);
    return CompareStringA(locale, flags, reinterpret_cast<LPCSTR>(pa.get()), a.count,
                          reinterpret_cast<LPCSTR>(pb.get()), b.count);
}

}  // namespace

TEST(CompareStringA, Cases) {
    for (const Case &c : kCases) {
        EXPECT_EQ(Call(0, c.flags, First(c), Second(c)), c.expected) << Describe(c);
        EXPECT_EQ(Call(0, c.flags, Second(c), First(c)), 4 - c.expected) << Describe(c) << ", exchanged";
    }
}

TEST(CompareStringA, CasesIgnoreLocaleAndOtherFlags) { CheckCasesIgnoreLocaleAndOtherFlags(Call); }

TEST(CompareStringA, NullWithACountIsEmpty) {
    EXPECT_EQ(CompareStringA(0, 0, nullptr, 5, "a", -1), kLess);
    EXPECT_EQ(CompareStringA(0, 0, nullptr, -1, "", -1), kEqual);
    EXPECT_EQ(CompareStringA(0, kStringSort, "a", -1, nullptr, 3), kGreater);
    EXPECT_EQ(CompareStringA(0, 0, "-", 1, nullptr, -1), kGreater);
}

TEST(CompareStringA, RandomStringProperties) { CheckProperties(Call, 20251222u, 30000); }

TEST(CompareStringA, EveryPairInLongRuns) { CheckEveryPairInLongRuns(Call); }

TEST(CompareStringA, LongEqualStringsOfEveryShape) { CheckLongEqualStrings(Call); }
