// GetLocaleInfoA and the locale identifiers of morvalin.dll under Wine.
//
// The expected values come from tests/data/locale_strings.txt, a UTF-8 table
// written for readers. It is encoded to code page 1257 here with the system's
// own kernel32 (Wine's code page tables, not the library's), so a UTF-8 byte,
// a typo or a missing entry in the library's table shows up as a mismatch.
#include <gtest/gtest.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "../common/locale_fixture.h"
#include "dll_support.h"
#include "system_cp1257.h"

#ifndef MORVALIN_TEST_DATA_DIR
#error "MORVALIN_TEST_DATA_DIR must name the directory of the test fixtures"
#endif

namespace {

constexpr unsigned char kUntouched = 0xCC;

using localefixture::Entry;

const std::vector<Entry> &Fixture() {
    // A Unix absolute path, seen through the drive that Wine maps to the root.
    static const std::vector<Entry> entries =
        localefixture::Read(std::string("Z:") + MORVALIN_TEST_DATA_DIR + "/locale_strings.txt", dlltest::EncodeCp1257);
    return entries;
}

std::string Hex(const unsigned char *p, size_t n) {
    std::string s;
    char b[4];
    for (size_t i = 0; i < n; ++i) {
        std::snprintf(b, sizeof b, "%02X ", p[i]);
        s += b;
    }
    return s;
}

std::string Hex(const std::string &s) { return Hex(reinterpret_cast<const unsigned char *>(s.data()), s.size()); }

bool AllUntouched(const unsigned char *p, size_t n) {
    for (size_t i = 0; i < n; ++i)
        if (p[i] != kUntouched) return false;
    return true;
}

const Entry &FixtureEntry(LCTYPE lctype) {
    for (const Entry &e : Fixture())
        if (e.lctype == lctype) return e;
    ADD_FAILURE() << "no fixture entry for " << lctype;
    std::abort();
}

constexpr LCID kEstonian = 0x0425;

}  // namespace

TEST(LocaleFixture, CoversExactlyTheTwoBlocks) {
    const std::vector<Entry> &entries = Fixture();
    ASSERT_EQ(entries.size(), 110u);
    for (size_t i = 0; i < entries.size(); ++i) {
        const LCTYPE want = i < 90 ? static_cast<LCTYPE>(i + 1) : static_cast<LCTYPE>(0x1001 + (i - 90));
        EXPECT_EQ(entries[i].lctype, want) << entries[i].name;
    }
    // The encoding itself: one byte per character, as the table must hold it.
    EXPECT_EQ(FixtureEntry(0x0030).value,
              "p\xFChap\xE4"
              "ev");
    EXPECT_EQ(FixtureEntry(0x003A).value, "m\xE4rts");
    EXPECT_EQ(FixtureEntry(0x000F).value, "\xA0");
    EXPECT_EQ(FixtureEntry(0x0058).value, "\x07");
}

// Every value, whole and with its NUL, into a buffer that ends where the value
// ends: a byte written past the NUL faults.
TEST(GetLocaleInfoA, EveryValueMatchesTheFixture) {
    auto getLocaleInfo = MORVALIN(GetLocaleInfoA);
    for (const Entry &e : Fixture()) {
        SCOPED_TRACE(e.name);
        const int n = static_cast<int>(e.value.size()) + 1;
        dlltest::GuardedBytes exact(static_cast<size_t>(n));
        std::memset(exact.data(), kUntouched, exact.size());
        ASSERT_EQ(getLocaleInfo(kEstonian, e.lctype, exact.chars(), n), n);
        EXPECT_EQ(Hex(exact.data(), exact.size()), Hex(e.value + '\0'));

        unsigned char big[64];
        std::memset(big, kUntouched, sizeof big);
        ASSERT_EQ(getLocaleInfo(kEstonian, e.lctype, reinterpret_cast<LPSTR>(big), sizeof big), n);
        EXPECT_EQ(Hex(big, static_cast<size_t>(n)), Hex(e.value + '\0'));
        EXPECT_TRUE(AllUntouched(big + n, sizeof big - static_cast<size_t>(n))) << Hex(big, sizeof big);
    }
}

// cchData of 0 or less asks for the size and leaves the buffer alone: it may be
// null, or point at memory that cannot be touched at all.
TEST(GetLocaleInfoA, SizeQueryWritesNothing) {
    auto getLocaleInfo = MORVALIN(GetLocaleInfoA);
    dlltest::GuardedBytes none(1);
    LPSTR noRoom = reinterpret_cast<LPSTR>(none.end());
    for (const Entry &e : Fixture()) {
        SCOPED_TRACE(e.name);
        const int n = static_cast<int>(e.value.size()) + 1;
        for (int cch : {0, -1, -20, INT_MIN}) {
            EXPECT_EQ(getLocaleInfo(kEstonian, e.lctype, nullptr, cch), n) << cch;
            EXPECT_EQ(getLocaleInfo(kEstonian, e.lctype, noRoom, cch), n) << cch;
        }
        unsigned char buf[32];
        std::memset(buf, kUntouched, sizeof buf);
        EXPECT_EQ(getLocaleInfo(kEstonian, e.lctype, reinterpret_cast<LPSTR>(buf), 0), n);
        EXPECT_EQ(getLocaleInfo(kEstonian, e.lctype, reinterpret_cast<LPSTR>(buf), -1), n);
        EXPECT_TRUE(AllUntouched(buf, sizeof buf));
    }
}

// A buffer that is too small gets the first cchData bytes without a NUL and is
// reported as filled; a larger one gets the value and its NUL. Bytes past the
// count are never written.
TEST(GetLocaleInfoA, TruncatesAtEveryLength) {
    auto getLocaleInfo = MORVALIN(GetLocaleInfoA);
    const std::string value = FixtureEntry(0x0020).value + '\0';  // LOCALE_SLONGDATE
    ASSERT_EQ(value.size(), 20u);
    for (int cch = 1; cch <= 25; ++cch) {
        SCOPED_TRACE(cch);
        const int want = cch < 20 ? cch : 20;
        unsigned char buf[40];
        std::memset(buf, kUntouched, sizeof buf);
        ASSERT_EQ(getLocaleInfo(kEstonian, 0x0020, reinterpret_cast<LPSTR>(buf), cch), want);
        EXPECT_EQ(Hex(buf, static_cast<size_t>(want)), Hex(value.substr(0, static_cast<size_t>(want))));
        EXPECT_TRUE(AllUntouched(buf + want, sizeof buf - static_cast<size_t>(want))) << Hex(buf, sizeof buf);

        dlltest::GuardedBytes tight(static_cast<size_t>(want));
        EXPECT_EQ(getLocaleInfo(kEstonian, 0x0020, tight.chars(), want), want);
        EXPECT_EQ(Hex(tight.data(), tight.size()), Hex(value.substr(0, static_cast<size_t>(want))));
    }
}

// Only bit 31 (LOCALE_NOUSEROVERRIDE) is cleared; any other flag bit puts the
// selector outside both blocks.
TEST(GetLocaleInfoA, SelectorsWithoutAnEntryFail) {
    auto getLocaleInfo = MORVALIN(GetLocaleInfoA);
    const LCTYPE outside[] = {0,          0x005B,     0x005C,     0x0FFF,     0x1000,     0x1015,     0x2000,
                              0x10001,    0x20000001, 0x40000001, 0x40001004, 0x20001004, 0x80000000, 0x8000005B,
                              0x80001000, 0x80001015, 0x7FFFFFFF, 0xFFFFFFFF, 0xC0000002};
    for (LCTYPE lctype : outside) {
        SCOPED_TRACE(lctype);
        unsigned char buf[32];
        std::memset(buf, kUntouched, sizeof buf);
        EXPECT_EQ(getLocaleInfo(kEstonian, lctype, reinterpret_cast<LPSTR>(buf), sizeof buf), 0);
        EXPECT_EQ(getLocaleInfo(kEstonian, lctype, nullptr, 0), 0);
        EXPECT_TRUE(AllUntouched(buf, sizeof buf));
    }
}

TEST(GetLocaleInfoA, NoUserOverrideBitIsIgnored) {
    auto getLocaleInfo = MORVALIN(GetLocaleInfoA);
    char buf[32] = {};
    ASSERT_EQ(getLocaleInfo(kEstonian, 0x80000002, buf, sizeof buf), 9);
    EXPECT_STREQ(buf, "Estonian");
    for (const Entry &e : Fixture()) {
        SCOPED_TRACE(e.name);
        const int n = static_cast<int>(e.value.size()) + 1;
        std::memset(buf, 0, sizeof buf);
        EXPECT_EQ(getLocaleInfo(kEstonian, e.lctype | 0x80000000, nullptr, 0), n);
        ASSERT_EQ(getLocaleInfo(kEstonian, e.lctype | 0x80000000, buf, sizeof buf), n);
        EXPECT_EQ(std::string(buf, static_cast<size_t>(n)), e.value + '\0');
    }
}

// Only the low ten bits of the locale count, and they must be 0x25.
TEST(GetLocaleInfoA, EstonianLocalesPass) {
    auto getLocaleInfo = MORVALIN(GetLocaleInfoA);
    for (LCID locale : {0x0025u, 0x0425u, 0x0825u, 0x00010425u, 0xFFFFFC25u}) {
        SCOPED_TRACE(locale);
        for (const Entry &e : Fixture()) {
            const int n = static_cast<int>(e.value.size()) + 1;
            char buf[32] = {};
            ASSERT_EQ(getLocaleInfo(locale, e.lctype, buf, sizeof buf), n) << e.name;
            EXPECT_EQ(std::string(buf, static_cast<size_t>(n)), e.value + '\0') << e.name;
        }
    }
}

TEST(GetLocaleInfoA, OtherLocalesFailAndWriteNothing) {
    auto getLocaleInfo = MORVALIN(GetLocaleInfoA);
    // LOCALE_USER_DEFAULT, LOCALE_SYSTEM_DEFAULT, English, Russian, neutral, and
    // 0x25 with a bit of the primary language field (bits 8 and 9) added.
    for (LCID locale : {0x0400u, 0x0800u, 0x0409u, 0x0419u, 0x0000u, 0x0024u, 0x0026u, 0x0125u, 0x0225u, 0x0325u}) {
        SCOPED_TRACE(locale);
        for (const Entry &e : Fixture()) {
            unsigned char buf[32];
            std::memset(buf, kUntouched, sizeof buf);
            EXPECT_EQ(getLocaleInfo(locale, e.lctype, reinterpret_cast<LPSTR>(buf), sizeof buf), 0) << e.name;
            EXPECT_EQ(getLocaleInfo(locale, e.lctype, nullptr, 0), 0) << e.name;
            EXPECT_TRUE(AllUntouched(buf, sizeof buf)) << e.name;
        }
    }
}

// A positive size with no buffer is a caller's fault; it gets 0, not a crash.
TEST(GetLocaleInfoA, PositiveSizeWithNullBufferReturnsZero) {
    auto getLocaleInfo = MORVALIN(GetLocaleInfoA);
    for (int cch : {1, 5, 100, INT_MAX}) {
        EXPECT_EQ(getLocaleInfo(kEstonian, 0x002A, nullptr, cch), 0) << cch;
        EXPECT_EQ(getLocaleInfo(kEstonian, 0x0050, nullptr, cch), 0) << cch;
    }
}

TEST(LocaleIdentifiers, LanguageAndCharset) {
    EXPECT_EQ(MORVALIN(GetUserDefaultLangID)(), 0x0425);
    EXPECT_EQ(MORVALIN(GetSystemDefaultLangID)(), 0x0425);
    auto getAnsiCharset = dlltest::Bind<int(WINAPI *)(void)>("GetANSICharset");
    ASSERT_NE(getAnsiCharset, nullptr);
    EXPECT_EQ(getAnsiCharset(), 186);
}
