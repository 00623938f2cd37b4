// LocaleStringTable and GetLocaleInfoA in the native core. The expected values
// are tests/data/locale_strings.txt, a UTF-8 table for readers, encoded to
// code page 1257 with glibc's iconv: the table's bytes are code page 1257,
// so a UTF-8 "ä" slipped into it (two bytes instead of one) shows here.
#include <gtest/gtest.h>
#include <iconv.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "../common/locale_fixture.h"
#include "data/locale_strings.h"
#include "services/services.h"

#ifndef MORVALIN_TEST_DATA_DIR
#error "MORVALIN_TEST_DATA_DIR must name the directory of the test fixtures"
#endif

namespace {

using localefixture::Entry;

// Passed to the fixture reader as its encoder; `line` only serves the failure message. The checks
// are EXPECT because gtest's ASSERT cannot be used in a function that returns a value, hence the
// separate return when there is no converter.
std::string Cp1257(const std::string &utf8, int line) {
    iconv_t cd = iconv_open("CP1257", "UTF-8");
    EXPECT_NE(cd, reinterpret_cast<iconv_t>(-1)) << "glibc has no CP1257 converter";
    if (cd == reinterpret_cast<iconv_t>(-1)) return {};
    std::string in = utf8;
    // Code page 1257 has one byte per character and UTF-8 at least one, so the output always fits;
    // the extra byte keeps the buffer non-empty for empty input. For "ä", two bytes go in, outLeft
    // falls from 3 to 2, and the resize leaves one byte.
    std::string out(in.size() + 1, '\0');
    char *inp = &in[0];
    char *outp = &out[0];
    size_t inLeft = in.size(), outLeft = out.size();
    const size_t rc = iconv(cd, &inp, &inLeft, &outp, &outLeft);
    EXPECT_NE(rc, static_cast<size_t>(-1)) << "line " << line << ": not encodable in code page 1257: " << utf8;
    iconv_close(cd);
    out.resize(out.size() - outLeft);
    return out;
}

// Read once, on the first call; the reference stays valid for later callers.
const std::vector<Entry> &Fixture() {
    static const std::vector<Entry> entries =
        localefixture::Read(std::string(MORVALIN_TEST_DATA_DIR) + "/locale_strings.txt", Cp1257);
    return entries;
}

}  // namespace

TEST(LocaleStringTable, HoldsTheFixtureInCodePage1257) {
    const std::vector<Entry> &entries = Fixture();
    ASSERT_EQ(entries.size(), 110u);
    for (size_t i = 0; i < entries.size(); ++i) {
        const Entry &e = entries[i];
        // The entries must come in order, in two unbroken blocks: indexes 0 to 89 are 1 to 0x5A,
        // and 90 to 109 are 0x1001 to 0x1014.
        const LCTYPE want = i < 90 ? static_cast<LCTYPE>(i + 1) : static_cast<LCTYPE>(0x1001 + (i - 90));
        ASSERT_EQ(e.lctype, want) << e.name;
        const LPCSTR stored = morvalin::LookupLocaleString(e.lctype);
        ASSERT_NE(stored, nullptr) << e.name;
        EXPECT_EQ(std::string(stored), e.value) << e.name;
    }
    EXPECT_EQ(std::string(morvalin::LookupLocaleString(0x003A)), "m\xE4rts");
    // The literal is split because "e" is a hex digit and would otherwise be read as part of the
    // \xE4 escape.
    EXPECT_EQ(std::string(morvalin::LookupLocaleString(0x0030)),
              "p\xFChap\xE4"
              "ev");
}

TEST(LocaleStringTable, NothingOutsideTheBlocks) {
    // The neighbours of both blocks, and 0x80000001: the look-up does not strip the top bit,
    // though GetLocaleInfoA accepts it below.
    for (LCTYPE lctype : {0u, 0x5Bu, 0x1000u, 0x1015u, 0x80000001u, 0xFFFFFFFFu})
        EXPECT_EQ(morvalin::LookupLocaleString(lctype), nullptr) << lctype;
}

TEST(GetLocaleInfoA, MainPaths) {
    char buf[16];
    std::memset(buf, 'X', sizeof buf);
    // Nine letters and the NUL make 10; the X at index 10 shows that nothing was written past
    // them.
    ASSERT_EQ(GetLocaleInfoA(0x0425, 0x002A, buf, sizeof buf), 10);
    EXPECT_EQ(std::string(buf, 11), std::string("esmasp\xE4"
                                                "ev\0X",
                                                11));

    std::memset(buf, 'X', sizeof buf);
    ASSERT_EQ(GetLocaleInfoA(0x0425, 0x002A, buf, 4), 4);  // filled, no NUL
    EXPECT_EQ(std::string(buf, 5), "esmaX");

    // A count of zero or less asks for the size, so the null buffer is accepted; with a positive
    // count it fails.
    for (int cch : {0, -1, INT_MIN}) EXPECT_EQ(GetLocaleInfoA(0x0425, 0x002A, nullptr, cch), 10);
    EXPECT_EQ(GetLocaleInfoA(0x0425, 0x002A, nullptr, 10), 0);
    EXPECT_EQ(GetLocaleInfoA(0x0425, 0x80000002, nullptr, 0), 9);
    EXPECT_EQ(GetLocaleInfoA(0x0425, 0x40000001, nullptr, 0), 0);
    // The upper half of the locale is ignored, but the whole lower half must match: 0x0125 shares
    // only its low byte with 0x0425 and is refused.
    EXPECT_EQ(GetLocaleInfoA(0x00010425, 0x0001, nullptr, 0), 5);
    EXPECT_EQ(GetLocaleInfoA(0x0409, 0x0001, nullptr, 0), 0);
    EXPECT_EQ(GetLocaleInfoA(0x0125, 0x0001, nullptr, 0), 0);

    EXPECT_EQ(GetUserDefaultLangID(), 0x0425);
    EXPECT_EQ(GetSystemDefaultLangID(), 0x0425);
    EXPECT_EQ(GetANSICharset(), 186);
}
