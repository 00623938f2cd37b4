// The case services of the native core, under the sanitizers: the tables of
// calls at the edges of their argument conventions in buffers of the exact
// size, so any read or write past a NUL or a count is reported; the
// classification against Unicode's case data; long buffers on each
// processor. Every byte value of the conversions is held against the tables
// by the DLL tests.
#include <gtest/gtest.h>

#include <locale.h>
#include <string.h>

#include <string>
#include <vector>

#include "../common/byte_map_cases.h"
#include "../common/case_cases.h"
#include "../common/glibc_charsets.h"
#include "../common/letter_cases.h"
#include "data/char_tables.h"
#include "each_processor.h"
#include "exact.h"
#include "services/services.h"

namespace {

const case_cases::Functions kFunctions = {&CharLowerA, &CharUpperA, &CharLowerBuffA, &CharUpperBuffA};

TEST(CaseCore, Characters) {
    for (const case_cases::CharacterCase &c : case_cases::CharacterCases()) case_cases::Check(c, kFunctions);
}

TEST(CaseCore, StringsInPlace) {
    for (const case_cases::StringCase &c : case_cases::StringCases()) case_cases::Check<ExactBytes>(c, kFunctions);
}

TEST(CaseCore, CountedForms) {
    for (const case_cases::BufferCase &c : case_cases::BufferCases()) case_cases::Check<ExactBytes>(c, kFunctions);
}

// Letters and their case as Unicode's case data has them within code page
// 1251, and true is -1.
TEST(CaseCore, ClassificationFollowsUnicodeCaseData) {
    ASSERT_FALSE(glibc::UnicodeCaseLocale().empty()) << "no installed UTF-8 locale with Cyrillic case data";
    const std::string cases = glibc::Cp1251LetterCases();
    setlocale(LC_ALL, "C");
    letter_cases::CheckEveryByte(cases, [](unsigned b) {
        const CHAR ch = static_cast<CHAR>(b);
        return letter_cases::Answers{IsCharAlphaA(ch), IsCharLowerA(ch), IsCharUpperA(ch)};
    });
}

}  // namespace

// The counted forms on each processor: long buffers of every shape give every
// byte as the table does, whichever kernel they take.
class CaseBuffers : public countingplatform::EachProcessor {};
MORVALIN_ON_EACH_PROCESSOR(CaseBuffers);

TEST_P(CaseBuffers, LongBuffersFollowTheTables) {
    for (bool upper : {true, false}) {
        SCOPED_TRACE(upper ? "CharUpperBuffA" : "CharLowerBuffA");
        byte_map_cases::CheckLongBuffers(upper ? morvalin::UpperTable : morvalin::LowerTable,
                                         [upper](unsigned char *src, unsigned char *dst, size_t n) {
                                             if (dst != src) memcpy(dst, src, n);
                                             char *p = reinterpret_cast<char *>(dst);
                                             const DWORD count = static_cast<DWORD>(n);
                                             return (upper ? CharUpperBuffA(p, count) : CharLowerBuffA(p, count)) ==
                                                    count;
                                         });
    }
}

// A call of fewer than 256 bytes never asks the processor, in either form; a
// longer buffer asks at every call, AVX2 first and SSE2 only where AVX2 is
// missing.
TEST_P(CaseBuffers, OnlyLongCallsAskTheProcessor) {
    using countingplatform::QuestionsDuring;
    std::vector<char> text(300, 'a');
    text[255] = 0;  // a string of 255 letters
    for (auto buffer : {&CharUpperBuffA, &CharLowerBuffA}) {
        for (DWORD n : {1u, 16u, 255u}) EXPECT_EQ(QuestionsDuring([&] { buffer(text.data(), n); }), 0) << n;
        for (DWORD n : {256u, 300u})
            EXPECT_EQ(QuestionsDuring([&] { buffer(text.data(), n); }),
                      countingplatform::QuestionsOfALongCall(GetParam()))
                << n;
    }
    for (auto string : {&CharUpperA, &CharLowerA}) EXPECT_EQ(QuestionsDuring([&] { string(text.data()); }), 0);
}
