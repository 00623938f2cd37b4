// The real morvalin.dll run as on a processor with AVX2, with SSE2 only and
// with neither (processor_answers.h puts its own IsProcessorFeaturePresent
// in the DLL's import table): every kernel's work held against the plain
// answer, the tables and the step-by-step model of the collation rules,
// with buffers that end at a no-access page.
#include <gtest/gtest.h>
#include <string.h>

#include <memory>
#include <vector>

#include "../common/byte_map_cases.h"
#include "../common/compare_cases.h"
#include "../common/compare_scan_cases.h"
#include "../common/overlap_cases.h"
#include "../common/shape_cases.h"
#include "data/char_tables.h"
#include "dll_support.h"
#include "processor_answers.h"

namespace {

using dlltest::ProcessorAnswers;
using dlltest::Simd;

// Runs each test below once per value in kEverySimd. The replaced answers are held by answers_
// from SetUp to TearDown, so all calls in a test body see the same level.
class Kernels : public ::testing::TestWithParam<Simd> {
   protected:
    void SetUp() override {
        // Claiming AVX2 on a processor without it would send the DLL into instructions that fault,
        // so the real processor is asked first. GTEST_SKIP returns from SetUp here, which leaves
        // answers_ null; resetting it in TearDown is then harmless.
        if (GetParam() == Simd::kAvx2 && !IsProcessorFeaturePresent(PF_AVX2_INSTRUCTIONS_AVAILABLE))
            GTEST_SKIP() << "the processor has no AVX2";
        answers_ = std::make_unique<ProcessorAnswers>(dlltest::Library(), GetParam());
    }
    void TearDown() override { answers_.reset(); }

   private:
    std::unique_ptr<ProcessorAnswers> answers_;
};

INSTANTIATE_TEST_SUITE_P(Processor, Kernels, ::testing::ValuesIn(dlltest::kEverySimd),
                         [](const ::testing::TestParamInfo<Simd> &param) { return dlltest::SimdName(param.param); });

// Gives the comparison checks a signature without a locale, which is fixed at 0x0425. Counts pass
// through unchanged, so -1 still means up to the NUL.
int CallCompare(uint32_t flags, const unsigned char *s1, int count1, const unsigned char *s2, int count2) {
    return MORVALIN(CompareStringA)(0x0425, flags, reinterpret_cast<LPCSTR>(s1), count1, reinterpret_cast<LPCSTR>(s2),
                                    count2);
}

// The strings' bytes flush against a no-access page each.
int CallCompareGuarded(uint32_t flags, const std::vector<unsigned char> &a, int count1,
                       const std::vector<unsigned char> &b, int count2) {
    // The buffers are sized by the vectors, not by the counts: with a count of -1 the vector must
    // contain its own NUL, or the scan runs into the guard page. An empty vector gives a pointer
    // to that page and skips memcpy, since its data() may be null.
    dlltest::GuardedBytes s1(a.size()), s2(b.size());
    if (!a.empty()) memcpy(s1.data(), a.data(), a.size());
    if (!b.empty()) memcpy(s2.data(), b.data(), b.size());
    return CallCompare(flags, s1.data(), count1, s2.data(), count2);
}

// The question reaches the replaced import, so the level is the test's.
TEST_P(Kernels, LongCallsAskThroughTheImportTable) {
    std::vector<unsigned char> bytes(1000, 'a');
    std::vector<WCHAR> units(1000);
    ASSERT_EQ(MORVALIN(MultiByteToWideChar)(0, 0, reinterpret_cast<LPCSTR>(bytes.data()), 1000, units.data(), 1000),
              1000);
    // AVX2 is asked about first, and SSE2 only when that answer is no: one question at the AVX2
    // level, two at the others. The module stays loaded from one level to the next, so an answer
    // remembered inside the DLL would make these counts fall short.
    EXPECT_EQ(ProcessorAnswers::Avx2Questions(), 1);
    EXPECT_EQ(ProcessorAnswers::Sse2Questions(), GetParam() == Simd::kAvx2 ? 0 : 1);
}

TEST_P(Kernels, CompareStringAReadsNothingPastAGuardPage) {
    comparescan::CheckAgainstAGuardPage<dlltest::GuardedBytes>(CallCompare);
}

TEST_P(Kernels, CompareStringAStretchesFollowTheModel) {
    comparescan::CheckStretchesAgainstTheModel(CallCompareGuarded, 20260102u, 1500);
}

TEST_P(Kernels, CompareStringALongEqualStringsOfEveryShape) {
    comparetest::CheckLongEqualStrings(
        [](LCID locale, DWORD flags, const comparetest::Text &a, const comparetest::Text &b) {
            // Passes on the locale that the check chooses, unlike CallCompare with its fixed one.
            return MORVALIN(CompareStringA)(locale, flags, reinterpret_cast<LPCSTR>(a.bytes), a.count,
                                            reinterpret_cast<LPCSTR>(b.bytes), b.count);
        });
}

TEST_P(Kernels, WideCharToMultiByteShapesAgreeWithThePlainSearch) {
    // The byte-to-unit table is the reference for this direction too, so the expected bytes do not
    // depend on the reverse map that the DLL builds for itself.
    shape_cases::CheckUnitShapes<dlltest::GuardedBytes, dlltest::GuardedUnits>(morvalin::AnsiToUnicodeTable,
                                                                               MORVALIN(WideCharToMultiByte));
}

TEST_P(Kernels, MultiByteToWideCharShapesAgreeWithTheTable) {
    shape_cases::CheckByteShapes<dlltest::GuardedBytes, dlltest::GuardedUnits>(morvalin::AnsiToUnicodeTable,
                                                                               MORVALIN(MultiByteToWideChar));
}

TEST_P(Kernels, ConversionsOverTheirSource) {
    // Widening in place is the delicate direction: when both start at one address, unit 1 lands on
    // bytes 2 and 3, which a plain forward loop has not read yet. Narrowing writes byte 1 over
    // unit 0, which is already consumed.
    overlap_cases::CheckMultiByteToWideCharOverlap(MORVALIN(MultiByteToWideChar), morvalin::AnsiToUnicodeTable);
    overlap_cases::CheckWideCharToMultiByteOverlap(MORVALIN(WideCharToMultiByte), morvalin::AnsiToUnicodeTable);
}

TEST_P(Kernels, CaseAndOemBuffersFollowTheTables) {
    using Counted = BOOL(WINAPI *)(LPCSTR, LPSTR, DWORD);
    using InPlace = DWORD(WINAPI *)(LPSTR, DWORD);
    // The two families differ in shape: the OEM pair takes a source, a destination and a count and
    // returns a BOOL, while the case pair changes one buffer and returns a length. Each lambda
    // adapts its family to the form that CheckLongBuffers calls.
    const struct {
        const char *name;
        Counted counted;
        const unsigned char *table;
    } oem[] = {{"CharToOemBuffA", MORVALIN(CharToOemBuffA), morvalin::AnsiToOemTable},
               {"OemToCharBuffA", MORVALIN(OemToCharBuffA), morvalin::OemToAnsiTable}};
    for (const auto &d : oem) {
        SCOPED_TRACE(d.name);
        byte_map_cases::CheckLongBuffers(d.table, [&](unsigned char *src, unsigned char *dst, size_t n) {
            // Any nonzero BOOL counts as success, because these exports may return -1 instead of
            // TRUE.
            return d.counted(reinterpret_cast<LPCSTR>(src), reinterpret_cast<LPSTR>(dst), static_cast<DWORD>(n)) != 0;
        });
    }
    const struct {
        const char *name;
        InPlace buffer;
        const unsigned char *table;
    } cases[] = {{"CharUpperBuffA", MORVALIN(CharUpperBuffA), morvalin::UpperTable},
                 {"CharLowerBuffA", MORVALIN(CharLowerBuffA), morvalin::LowerTable}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        byte_map_cases::CheckLongBuffers(c.table, [&](unsigned char *src, unsigned char *dst, size_t n) {
            // The case functions have no separate source, so the bytes are first copied to dst and
            // converted there. When dst is src they already lie in place, and memcpy must not be
            // given overlapping ranges.
            if (dst != src) memcpy(dst, src, n);
            // Success here means that the returned length equals n, so a short count fails the
            // check even if the bytes are right.
            return c.buffer(reinterpret_cast<LPSTR>(dst), static_cast<DWORD>(n)) == n;
        });
    }
}

}  // namespace
