// GetLocaleInfoA through the bridge for the default locale, held to
// tests/data/locale_strings.txt (encoded by the system, not the library):
// every string, every number that LOCALE_RETURN_NUMBER asks for, and the
// strings with LOCALE_USE_CP_ACP, which the library alone refuses.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "../common/locale_fixture.h"
#include "bridge_support.h"
#include "system_cp1257.h"

#ifndef MORVALIN_TEST_DATA_DIR
#error "MORVALIN_TEST_DATA_DIR must name the directory of the test fixtures"
#endif

namespace {

using localefixture::Entry;

const std::vector<Entry> &Fixture() {
    static const std::vector<Entry> entries =
        localefixture::Read(std::string("Z:") + MORVALIN_TEST_DATA_DIR + "/locale_strings.txt", dlltest::EncodeCp1257);
    return entries;
}

// Windows' rule: the selectors named LOCALE_I... hold numbers, and the two
// language identifiers among them are written in hexadecimal.
bool IsNumber(const Entry &e) { return e.name.compare(0, 8, "LOCALE_I") == 0; }
int Radix(const Entry &e) { return e.name == "LOCALE_ILANGUAGE" || e.name == "LOCALE_IDEFAULTLANGUAGE" ? 16 : 10; }

TEST(DefaultLocale, EveryStringIsTheFixedLocales) {
    ASSERT_EQ(Fixture().size(), 110u);
    for (LCID locale : {LCID{LOCALE_USER_DEFAULT}, LCID{LOCALE_SYSTEM_DEFAULT}, LCID{LOCALE_NEUTRAL}}) {
        for (const Entry &e : Fixture()) {
            SCOPED_TRACE(e.name);
            for (LCTYPE flags : {LCTYPE{0}, LCTYPE{LOCALE_USE_CP_ACP}, LCTYPE{LOCALE_NOUSEROVERRIDE}}) {
                char data[256] = {};
                const int n = BRIDGE(GetLocaleInfoA)(locale, e.lctype | flags, data, sizeof data);
                EXPECT_EQ(n, static_cast<int>(e.value.size()) + 1) << "flags " << std::hex << flags;
                EXPECT_EQ(std::string(data), e.value) << "flags " << std::hex << flags;
            }
        }
    }
}

TEST(DefaultLocale, EveryNumberIsParsedFromTheFixedLocalesString) {
    int numbers = 0;
    for (const Entry &e : Fixture()) {
        SCOPED_TRACE(e.name);
        char data[8] = {};
        SetLastError(0);
        const int n = BRIDGE(GetLocaleInfoA)(LOCALE_USER_DEFAULT, e.lctype | LOCALE_RETURN_NUMBER, data, sizeof data);
        if (IsNumber(e)) {
            ++numbers;
            DWORD value = 0;
            memcpy(&value, data, sizeof value);
            EXPECT_EQ(n, 4);
            EXPECT_EQ(value, std::strtoul(e.value.c_str(), nullptr, Radix(e))) << e.value;
        } else {
            // A string is no number, as the system says of its own.
            EXPECT_EQ(n, 0);
            EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_FLAGS));
        }
    }
    EXPECT_EQ(numbers, 36);
}

// The rule above is the system's too: it gives a number for exactly these
// selectors of its own locale.
TEST(DefaultLocale, TheSystemHoldsTheSameSelectorsForNumbers) {
    for (const Entry &e : Fixture()) {
        SCOPED_TRACE(e.name);
        DWORD value = 0;
        const int n = ::GetLocaleInfoA(0x0409, e.lctype | LOCALE_RETURN_NUMBER, reinterpret_cast<LPSTR>(&value), 4);
        EXPECT_EQ(n != 0, IsNumber(e));
    }
}

}  // namespace
