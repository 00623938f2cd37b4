// MultiByteToWideChar and WideCharToMultiByte in the native core, under ASan:
// the case tables, every byte and every unit, and what the reverse map asks of
// the platform layer (linked with the counting one).
#include <gtest/gtest.h>
#include <iconv.h>

#include <string>
#include <vector>

#include "../common/codepage_cases.h"
#include "../common/overlap_cases.h"
#include "../common/shape_cases.h"
#include "counting_platform.h"
#include "data/char_tables.h"
#include "each_processor.h"
#include "exact.h"
#include "services/reverse_map.h"
#include "services/services.h"

namespace {

using namespace codepage_cases;

using ExactUnits = Exact<WCHAR>;

// Every test starts from a freshly loaded library: no map, nothing counted;
// and runs on each processor, so that the SIMD kernels and the portable loops
// answer the same.
class CodePage : public countingplatform::EachProcessor {};
MORVALIN_ON_EACH_PROCESSOR(CodePage);

int ConvertABC(char *out, BOOL *flag) {
    const WCHAR abc[] = {u'a', u'b', u'c', 0};
    return WideCharToMultiByte(0, 0, abc, -1, out, 4, nullptr, flag);
}

TEST_P(CodePage, MultiByteToWideCharCases) {
    for (const MultiByteCase &c : MultiByteCases()) Check<ExactBytes, ExactUnits>(c, MultiByteToWideChar);
}

TEST_P(CodePage, WideCharToMultiByteCases) {
    for (const WideCharCase &c : WideCharCases()) Check<ExactBytes, ExactUnits>(c, WideCharToMultiByte);
}

// glibc's iconv holds the published code page 1257; the 12 bytes that it does
// not assign carry units of our own, those of UnassignedBytes().
TEST_P(CodePage, EveryByteFollowsCodePage1257) {
    unsigned char bytes[256];
    for (int b = 0; b < 256; ++b) bytes[b] = static_cast<unsigned char>(b);
    WCHAR units[256];
    ASSERT_EQ(MultiByteToWideChar(1257, 0, reinterpret_cast<const char *>(bytes), 256, units, 256), 256);

    iconv_t cd = iconv_open("UTF-16LE", "CP1257");
    ASSERT_NE(cd, reinterpret_cast<iconv_t>(-1));
    std::vector<bool> unassigned(256, false);
    for (const auto &[byte, unit] : UnassignedBytes()) {
        unassigned[byte] = true;
        EXPECT_EQ(static_cast<unsigned>(units[byte]), static_cast<unsigned>(unit)) << "byte " << int{byte};
    }
    for (int b = 0; b < 256; ++b) {
        char in = static_cast<char>(b);
        unsigned char out[4] = {};
        char *inp = &in, *outp = reinterpret_cast<char *>(out);
        size_t inLeft = 1, outLeft = sizeof out;
        const bool assigned = iconv(cd, &inp, &inLeft, &outp, &outLeft) != static_cast<size_t>(-1);
        EXPECT_EQ(assigned, !unassigned[static_cast<size_t>(b)]) << "byte " << b;
        if (!assigned) continue;
        ASSERT_EQ(outLeft, 2u) << "byte " << b;
        EXPECT_EQ(static_cast<unsigned>(units[b]), static_cast<unsigned>(out[0] | out[1] << 8)) << "byte " << b;
    }
    iconv_close(cd);
}

TEST_P(CodePage, EveryByteComesBack) {
    unsigned char bytes[256];
    for (int b = 0; b < 256; ++b) bytes[b] = static_cast<unsigned char>(b);
    WCHAR units[256];
    ASSERT_EQ(MultiByteToWideChar(0, 0, reinterpret_cast<const char *>(bytes), 256, units, 256), 256);
    unsigned char back[256];
    BOOL flag = 1;
    ASSERT_EQ(WideCharToMultiByte(0, 0, units, 256, reinterpret_cast<char *>(back), 256, nullptr, &flag), 256);
    EXPECT_EQ(flag, 0);
    for (int b = 0; b < 256; ++b) EXPECT_EQ(back[b], b);
}

TEST_P(CodePage, EveryUnitAgreesWithThePlainSearch) {
    CheckEveryUnitAgainstThePlainSearch<ExactBytes, ExactUnits>(morvalin::AnsiToUnicodeTable, WideCharToMultiByte);
}

// Long texts of every shape take the bulk paths, which must give what the
// plain reading of the table gives, element by element.
TEST_P(CodePage, EveryUnitShapeAgreesWithThePlainSearch) {
    shape_cases::CheckUnitShapes<ExactBytes, ExactUnits>(morvalin::AnsiToUnicodeTable, WideCharToMultiByte);
}

TEST_P(CodePage, EveryByteShapeAgreesWithTheTable) {
    shape_cases::CheckByteShapes<ExactBytes, ExactUnits>(morvalin::AnsiToUnicodeTable, MultiByteToWideChar);
}

// A destination laid over its source gets the element-by-element answer at
// every count, whichever path the count takes.
TEST_P(CodePage, MultiByteToWideCharOverItsSource) {
    overlap_cases::CheckMultiByteToWideCharOverlap(MultiByteToWideChar, morvalin::AnsiToUnicodeTable);
}

TEST_P(CodePage, WideCharToMultiByteOverItsSource) {
    overlap_cases::CheckWideCharToMultiByteOverlap(WideCharToMultiByte, morvalin::AnsiToUnicodeTable);
}

// Short calls never ask the processor; long ones ask at every call, AVX2
// first and SSE2 only where AVX2 is missing.
TEST_P(CodePage, OnlyLongCallsAskTheProcessor) {
    using countingplatform::QuestionsDuring;
    const int questions = countingplatform::QuestionsOfALongCall(GetParam());
    std::vector<WCHAR> units(300, u'a');
    std::vector<char> bytes(300, 'a');
    for (int n : {1, 16, 255}) {
        SCOPED_TRACE(n);
        EXPECT_EQ(QuestionsDuring([&] {
                      ASSERT_EQ(WideCharToMultiByte(0, 0, units.data(), n, bytes.data(), n, nullptr, nullptr), n);
                      ASSERT_EQ(WideCharToMultiByte(0, 0, units.data(), -1, bytes.data(), n, nullptr, nullptr), n);
                      ASSERT_EQ(MultiByteToWideChar(0, 0, bytes.data(), n, units.data(), n), n);
                  }),
                  0);
    }
    units[10] = 0;
    EXPECT_EQ(QuestionsDuring([&] {
                  ASSERT_EQ(WideCharToMultiByte(0, 0, units.data(), -1, bytes.data(), 300, nullptr, nullptr), 11);
              }),
              0);
    units[10] = u'a';
    for (int n : {256, 300}) {
        SCOPED_TRACE(n);
        EXPECT_EQ(QuestionsDuring([&] {
                      ASSERT_EQ(WideCharToMultiByte(0, 0, units.data(), n, bytes.data(), 300, nullptr, nullptr), n);
                  }),
                  questions);
        EXPECT_EQ(QuestionsDuring([&] { ASSERT_EQ(MultiByteToWideChar(0, 0, bytes.data(), n, units.data(), 300), n); }),
                  questions);
    }
}

// ---- what the map asks of the platform ---------------------------------------

TEST_P(CodePage, OnlyAnAcceptedWideCharToMultiByteBuildsTheMap) {
    const char bytes[] = "abc";
    WCHAR units[4];
    for (int i = 0; i < 100; ++i) ASSERT_EQ(MultiByteToWideChar(0, 0, bytes, -1, units, 4), 4);
    char out[4];
    for (UINT refused : {1u, 1251u, 1252u, 65001u, kCodePageRefusedBeyond32Bits}) {
        BOOL flag = 7;
        ASSERT_EQ(WideCharToMultiByte(refused, 0, units, -1, out, 4, nullptr, &flag), 0);
        ASSERT_EQ(flag, 7);
    }
    EXPECT_EQ(countingplatform::Requests(), 0);

    BOOL flag = 7;
    EXPECT_EQ(ConvertABC(out, &flag), 4);
    EXPECT_EQ(countingplatform::Requests(), 1);
    EXPECT_EQ(countingplatform::Live(), 1);
}

// The first accepted call builds the map before it looks at its counts.
TEST_P(CodePage, TheFirstAcceptedCallBuildsWhateverItsCounts) {
    const WCHAR units[] = {u'a', 0x0410, 0};
    char out[4];
    struct Call {
        const char *what;
        const WCHAR *source;
        int sourceLength;
        char *destination;
        int destinationSize;
        int result;
    };
    const Call calls[] = {
        {"source length 0", units, 0, out, 4, 0},       {"source length -2", units, -2, out, 4, 0},
        {"destination size -1", units, -1, out, -1, 0}, {"size query", units, -1, nullptr, 0, 3},
        {"null source", nullptr, 3, out, 4, 0},         {"null destination", units, -1, nullptr, 4, 0},
        {"a conversion", units, -1, out, 4, 3},
    };
    for (const Call &call : calls) {
        SCOPED_TRACE(call.what);
        Unload();
        BOOL flag = 7;
        EXPECT_EQ(WideCharToMultiByte(0, 0, call.source, call.sourceLength, call.destination, call.destinationSize,
                                      nullptr, &flag),
                  call.result);
        EXPECT_EQ(countingplatform::Requests(), 1);
        EXPECT_EQ(countingplatform::Live(), 1);
    }
}

TEST_P(CodePage, TheMapIsBuiltOncePerLoad) {
    char out[4];
    BOOL flag;
    for (int i = 0; i < 1000; ++i) ASSERT_EQ(ConvertABC(out, &flag), 4);
    EXPECT_EQ(countingplatform::Requests(), 1);
    EXPECT_EQ(countingplatform::Frees(), 0);
}

TEST_P(CodePage, ReleaseEmptiesTheMapAndANewLoadBuildsItAgain) {
    char out[4];
    BOOL flag;
    ASSERT_EQ(ConvertABC(out, &flag), 4);
    morvalin::ReleaseUnicodeReverseMap();
    EXPECT_EQ(countingplatform::Frees(), 1);
    EXPECT_EQ(countingplatform::Live(), 0);

    EXPECT_EQ(ConvertABC(out, &flag), 4);
    EXPECT_STREQ(out, "abc");
    EXPECT_EQ(countingplatform::Grants(), 2);
    EXPECT_EQ(countingplatform::Live(), 1);
}

TEST_P(CodePage, ReleaseWithoutAMapGivesNothingBack) {
    morvalin::ReleaseUnicodeReverseMap();
    morvalin::ReleaseUnicodeReverseMap();
    EXPECT_EQ(countingplatform::Frees(), 0);
    char out[4];
    BOOL flag;
    ASSERT_EQ(ConvertABC(out, &flag), 4);
    morvalin::ReleaseUnicodeReverseMap();
    morvalin::ReleaseUnicodeReverseMap();
    EXPECT_EQ(countingplatform::Frees(), 1);
}

// No storage: the call converts nothing, returns 0 and stores 0 as its flag,
// and the map stays empty, so that the next call builds it afresh.
TEST_P(CodePage, RefusedStorageLeavesTheMapEmptyForALaterCall) {
    countingplatform::RefuseNext(3);
    const WCHAR units[] = {u'a', 0x0410, 0};
    for (int i = 0; i < 3; ++i) {
        char out[3] = {'-', '-', '-'};
        BOOL flag = 7;
        EXPECT_EQ(WideCharToMultiByte(0, 0, units, -1, out, 3, nullptr, &flag), 0);
        EXPECT_EQ(flag, 0);
        EXPECT_EQ(std::string(out, 3), "---");
        EXPECT_EQ(countingplatform::Live(), 0);
    }
    EXPECT_EQ(countingplatform::Requests(), 3);

    char out[3];
    BOOL flag = 7;
    EXPECT_EQ(WideCharToMultiByte(0, 0, units, -1, out, 3, nullptr, &flag), 3);
    EXPECT_EQ(std::string(out, 3), std::string("a?\0", 3));
    EXPECT_EQ(flag, -1);
    EXPECT_EQ(countingplatform::Requests(), 4);
    EXPECT_EQ(countingplatform::Live(), 1);
}

}  // namespace
