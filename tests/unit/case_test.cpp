// The case services of the native core at the edges of their argument
// conventions, under the sanitizers: heap buffers of the exact size, so any
// read or write past a NUL or a count is reported. Every byte value is held
// against the tables by the DLL tests.
#include <gtest/gtest.h>

#include <locale.h>
#include <stdint.h>
#include <string.h>

#include <memory>
#include <string>
#include <vector>

#include "../common/byte_map_cases.h"
#include "../common/glibc_charsets.h"
#include "../common/letter_cases.h"
#include "data/char_tables.h"
#include "each_processor.h"
#include "services/services.h"

namespace {

LPSTR AsArg(uintptr_t v) { return reinterpret_cast<LPSTR>(v); }
uintptr_t Bits(LPSTR p) { return reinterpret_cast<uintptr_t>(p); }

// An exactly sized heap copy of some bytes.
struct Heap {
    explicit Heap(std::vector<unsigned char> bytes)
        : size(bytes.size()), data(new char[bytes.size() ? bytes.size() : 1]) {
        if (size) memcpy(data.get(), bytes.data(), size);
    }
    std::vector<unsigned char> Bytes() const { return std::vector<unsigned char>(data.get(), data.get() + size); }
    size_t size;
    std::unique_ptr<char[]> data;
};

TEST(CaseCore, ValuesBelow256AreCharacters) {
    EXPECT_EQ(Bits(CharUpperA(AsArg(0x61))), 0x41u);
    EXPECT_EQ(Bits(CharLowerA(AsArg(0x41))), 0x61u);
    EXPECT_EQ(Bits(CharLowerA(AsArg(0))), 0u);  // not a null string
    EXPECT_EQ(Bits(CharUpperA(AsArg(0xFF))), 0xDFu);
    EXPECT_EQ(Bits(CharLowerA(AsArg(0xDF))), 0xFFu);
    EXPECT_EQ(Bits(CharUpperA(AsArg(0xB5))), 0xB5u);
}

TEST(CaseCore, StringsInPlace) {
    struct Row {
        decltype(&CharLowerA) fn;
        std::vector<unsigned char> before, after;
    };
    const Row rows[] = {
        {&CharLowerA, {0x41, 0x42, 0x43, 0}, {0x61, 0x62, 0x63, 0}},
        {&CharUpperA, {0xE0, 0x61, 0xB8, 0xB5, 0}, {0xC0, 0x41, 0xA8, 0xB5, 0}},
        {&CharUpperA, {0}, {0}},
        {&CharLowerA, {0x41, 0, 0x42, 0}, {0x61, 0, 0x42, 0}},
    };
    for (const Row &r : rows) {
        Heap h(r.before);
        EXPECT_EQ(r.fn(h.data.get()), h.data.get());
        EXPECT_EQ(h.Bytes(), r.after);
    }
}

TEST(CaseCore, CountedForms) {
    {
        Heap h({0x61, 0, 0x62});
        EXPECT_EQ(CharUpperBuffA(h.data.get(), 3), 3u);
        EXPECT_EQ(h.Bytes(), (std::vector<unsigned char>{0x41, 0, 0x42}));
    }
    {
        Heap h({0x41, 0x42, 0x43});
        EXPECT_EQ(CharLowerBuffA(h.data.get(), 2), 2u);
        EXPECT_EQ(h.Bytes(), (std::vector<unsigned char>{0x61, 0x62, 0x43}));
    }
    {
        Heap h({0x41});
        EXPECT_EQ(CharLowerBuffA(h.data.get(), 0xFFFFFFFF), 0xFFFFFFFFu);
        EXPECT_EQ(CharUpperBuffA(h.data.get(), 0x80000000), 0x80000000u);
        EXPECT_EQ(h.Bytes(), (std::vector<unsigned char>{0x41}));
    }
    EXPECT_EQ(CharLowerBuffA(nullptr, 0), 0u);
    EXPECT_EQ(CharUpperBuffA(nullptr, 0xFFFFFFFF), 0xFFFFFFFFu);
    EXPECT_EQ(CharLowerBuffA(nullptr, 5), 0u);  // nothing converted
    EXPECT_EQ(CharUpperBuffA(nullptr, 1), 0u);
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
// longer buffer asks at every call.
TEST_P(CaseBuffers, OnlyLongCallsAskTheProcessor) {
    using countingplatform::QuestionsDuring;
    std::vector<char> text(300, 'a');
    text[255] = 0;  // a string of 255 letters
    for (auto buffer : {&CharUpperBuffA, &CharLowerBuffA}) {
        for (DWORD n : {1u, 16u, 255u}) EXPECT_EQ(QuestionsDuring([&] { buffer(text.data(), n); }), 0) << n;
        for (DWORD n : {256u, 300u}) EXPECT_GT(QuestionsDuring([&] { buffer(text.data(), n); }), 0) << n;
    }
    for (auto string : {&CharUpperA, &CharLowerA}) EXPECT_EQ(QuestionsDuring([&] { string(text.data()); }), 0);
}
