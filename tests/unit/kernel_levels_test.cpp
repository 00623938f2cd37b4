// CompareStringA's block scans on each processor that the counting platform
// stands in for (AVX2, SSE2 only, or neither), held against the step-by-step
// model of the collation rules, with strings flush against a no-access page.
// The code page conversions and the case and OEM buffers run so in their own
// tests (unit_codepage_test, unit_case_test, unit_oem_test).
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "../common/compare_cases.h"
#include "../common/compare_scan_cases.h"
#include "each_processor.h"
#include "guarded_bytes.h"
#include "services/services.h"

namespace {

class Kernels : public countingplatform::EachProcessor {};
MORVALIN_ON_EACH_PROCESSOR(Kernels);

int CallCompare(uint32_t flags, const unsigned char *s1, int count1, const unsigned char *s2, int count2) {
    return CompareStringA(0x0425, flags, reinterpret_cast<LPCSTR>(s1), count1, reinterpret_cast<LPCSTR>(s2), count2);
}

// Strings in heap blocks of exactly their bytes: AddressSanitizer sees any
// byte past them that the byte loops read (the scans it does not watch).
int CallCompareExact(uint32_t flags, const std::vector<unsigned char> &a, int count1,
                     const std::vector<unsigned char> &b, int count2) {
    std::unique_ptr<unsigned char[]> s1(new unsigned char[a.size()]), s2(new unsigned char[b.size()]);
    std::copy(a.begin(), a.end(), s1.get());
    std::copy(b.begin(), b.end(), s2.get());
    return CallCompare(flags, s1.get(), count1, s2.get(), count2);
}

// A comparison asks the processor only once a stretch of equal places has
// gone far (64 places), and then once for the rest of the call, however many
// stretches follow: never for short strings, whatever the call.
TEST_P(Kernels, CompareStringAAsksOnceAtALongStretch) {
    using countingplatform::QuestionsDuring;
    std::vector<unsigned char> a(1000, 'a');
    for (size_t i = 100; i < a.size(); i += 100) a[i] = '-';  // word sort stops its scans here
    a.push_back(0);
    const std::vector<unsigned char> b = a;
    for (uint32_t flags : comparescan::kFlags) {
        SCOPED_TRACE(flags);
        for (int n : {1, 16, 63}) {
            EXPECT_EQ(QuestionsDuring([&] { EXPECT_EQ(CallCompareExact(flags, a, n, b, n), 2); }), 0) << n;
            EXPECT_EQ(QuestionsDuring([&] { EXPECT_EQ(CallCompareExact(flags, a, n, b, n - 1), 3); }), 0) << n;
        }
        const int questions = countingplatform::QuestionsOfALongCall(GetParam());
        for (int n : {300, 1000, -1})
            EXPECT_EQ(QuestionsDuring([&] { EXPECT_EQ(CallCompareExact(flags, a, n, b, n), 2); }), questions) << n;
    }
}

TEST_P(Kernels, CompareStringAReadsNothingPastAGuardPage) {
    comparescan::CheckAgainstAGuardPage<unittest::GuardedBytes>(CallCompare);
}

TEST_P(Kernels, CompareStringAStretchesFollowTheModel) {
    comparescan::CheckStretchesAgainstTheModel(CallCompareExact, 20260101u, 3000);
}

TEST_P(Kernels, CompareStringALongEqualStringsOfEveryShape) {
    comparetest::CheckLongEqualStrings(
        [](LCID locale, DWORD flags, const comparetest::Text &a, const comparetest::Text &b) {
            return CompareStringA(locale, flags, reinterpret_cast<LPCSTR>(a.bytes), a.count,
                                  reinterpret_cast<LPCSTR>(b.bytes), b.count);
        });
}

}  // namespace
