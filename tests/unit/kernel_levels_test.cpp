// The kernels of CompareStringA and of the case and OEM buffers at each
// instruction set that a processor may have (the counting platform says
// AVX2, SSE2 only, or neither), each held against the plain answer: the
// step-by-step model of the collation rules and the tables. The code page
// conversions run so in unit_codepage_test.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "../common/byte_map_cases.h"
#include "../common/compare_cases.h"
#include "../common/compare_scan_cases.h"
#include "counting_platform.h"
#include "data/char_tables.h"
#include "guarded_bytes.h"
#include "services/services.h"

namespace {

class Kernels : public ::testing::TestWithParam<countingplatform::Simd> {
   protected:
    void SetUp() override { countingplatform::SetSimd(GetParam()); }
    void TearDown() override { countingplatform::Reset(); }
};

INSTANTIATE_TEST_SUITE_P(Processor, Kernels, ::testing::ValuesIn(countingplatform::kEverySimd),
                         [](const ::testing::TestParamInfo<countingplatform::Simd> &param) {
                             return countingplatform::SimdName(param.param);
                         });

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

TEST_P(Kernels, OemBuffersFollowTheTables) {
    for (bool toOem : {true, false}) {
        SCOPED_TRACE(toOem ? "CharToOemBuffA" : "OemToCharBuffA");
        byte_map_cases::CheckLongBuffers(
            toOem ? morvalin::AnsiToOemTable : morvalin::OemToAnsiTable,
            [&](unsigned char *src, unsigned char *dst, size_t n) {
                const LPCSTR from = reinterpret_cast<LPCSTR>(src);
                const LPSTR to = reinterpret_cast<LPSTR>(dst);
                const DWORD count = static_cast<DWORD>(n);
                return (toOem ? CharToOemBuffA(from, to, count) : OemToCharBuffA(from, to, count)) != 0;
            });
    }
}

TEST_P(Kernels, CaseBuffersFollowTheTables) {
    for (bool upper : {true, false}) {
        SCOPED_TRACE(upper ? "CharUpperBuffA" : "CharLowerBuffA");
        byte_map_cases::CheckLongBuffers(
            upper ? morvalin::UpperTable : morvalin::LowerTable, [&](unsigned char *src, unsigned char *dst, size_t n) {
                if (dst != src) std::copy(src, src + n, dst);
                const LPSTR buffer = reinterpret_cast<LPSTR>(dst);
                const DWORD count = static_cast<DWORD>(n);
                return (upper ? CharUpperBuffA(buffer, count) : CharLowerBuffA(buffer, count)) == count;
            });
    }
}

}  // namespace
