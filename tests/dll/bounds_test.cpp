// Every export of morvalin.dll that takes a buffer, with each buffer placed so
// that it ends where a no-access page begins: the last byte (or unit) that
// the call may touch is the last one before the page. A read or write of one
// byte more is an access violation, which fails the test: it ends the
// program, or, where CharUpperA and CharLowerA stop at it and return null,
// the runner sees it raised. Where a call may touch nothing at all, its
// pointer is the no-access page itself.
#include <gtest/gtest.h>
#include <limits.h>
#include <string.h>

#include <string>
#include <vector>

#include "dll_support.h"

namespace {

using Bytes = std::vector<unsigned char>;
using Units = std::vector<WCHAR>;

Bytes B(const char *s, size_t n) { return Bytes(s, s + n); }
Bytes Z(const char *s) { return B(s, strlen(s) + 1); }  // with its NUL

// A buffer for one argument. Place() copies bytes so that they end at the
// page; Room(n) leaves n writable bytes before it; Page() is the page.
struct Guard {
    dlltest::GuardedBytes g{4096};
    unsigned char *Place(const Bytes &b) {
        unsigned char *at = g.end() - b.size();
        if (!b.empty()) memcpy(at, b.data(), b.size());
        return at;
    }
    unsigned char *Room(size_t n, unsigned char fill = 0xEE) {
        memset(g.end() - n, fill, n);
        return g.end() - n;
    }
    unsigned char *Page() { return g.end(); }
    Bytes Tail(size_t n) const { return Bytes(g.end() - n, g.end()); }
    char *C(unsigned char *p) { return reinterpret_cast<char *>(p); }
};

struct UnitGuard {
    dlltest::GuardedUnits g{2048};
    WCHAR *End() { return g.data() + g.size(); }
    WCHAR *Place(const Units &u) {
        WCHAR *at = End() - u.size();
        for (size_t i = 0; i < u.size(); ++i) at[i] = u[i];
        return at;
    }
    WCHAR *Room(size_t n) {
        for (size_t i = 0; i < n; ++i) End()[-1 - static_cast<ptrdiff_t>(i)] = 0xEEEE;
        return End() - n;
    }
    Units Tail(size_t n) { return Units(End() - n, End()); }
};

Guard &First() {
    static Guard g;
    return g;
}
Guard &Second() {
    static Guard g;
    return g;
}
Guard &Third() {
    static Guard g;
    return g;
}
UnitGuard &Wide() {
    static UnitGuard g;
    return g;
}

}  // namespace

// ---- case -------------------------------------------------------------------

TEST(Bounds, CaseStringFormsStopAtTheNul) {
    const auto upper = MORVALIN(CharUpperA);
    const auto lower = MORVALIN(CharLowerA);
    ASSERT_NE(upper, nullptr);
    ASSERT_NE(lower, nullptr);
    Guard &g = First();

    char *s = g.C(g.Place(Z("abc\xe0\xff")));
    EXPECT_EQ(upper(s), s);
    EXPECT_EQ(g.Tail(6), Z("ABC\xc0\xdf"));
    EXPECT_EQ(lower(s), s);
    EXPECT_EQ(g.Tail(6), Z("abc\xe0\xff"));

    s = g.C(g.Place(Z("")));  // only the NUL, the last byte before the page
    EXPECT_EQ(upper(s), s);
    EXPECT_EQ(lower(s), s);
    EXPECT_EQ(g.Tail(1), Z(""));
}

TEST(Bounds, CaseBufferFormsStayWithinTheCount) {
    const auto upper = MORVALIN(CharUpperBuffA);
    const auto lower = MORVALIN(CharLowerBuffA);
    ASSERT_NE(upper, nullptr);
    ASSERT_NE(lower, nullptr);
    Guard &g = First();

    char *s = g.C(g.Place(B("a\0b", 3)));  // the count reaches the page, NUL inside
    EXPECT_EQ(upper(s, 3), 3u);
    EXPECT_EQ(g.Tail(3), B("A\0B", 3));
    EXPECT_EQ(lower(s, 3), 3u);
    EXPECT_EQ(g.Tail(3), B("a\0b", 3));

    // The whole byte range up to the page.
    Bytes all(256);
    for (int i = 0; i < 256; ++i) all[static_cast<size_t>(i)] = static_cast<unsigned char>(i);
    s = g.C(g.Place(all));
    EXPECT_EQ(upper(s, 256), 256u);
    EXPECT_EQ(lower(s, 256), 256u);
}

// ---- OEM --------------------------------------------------------------------

TEST(Bounds, OemStringFormsReadToTheNulAndWriteNoTerminator) {
    using Fn = BOOL(WINAPI *)(LPCSTR, LPSTR);
    const Fn forms[] = {MORVALIN(CharToOemA), MORVALIN(OemToCharA)};
    for (Fn f : forms) {
        ASSERT_NE(f, nullptr);
        Guard &src = First(), &dst = Second();
        // Source with its NUL last, destination of exactly the bytes before it.
        const char *s = src.C(src.Place(Z("abc")));
        EXPECT_EQ(f(s, dst.C(dst.Room(3))), -1);
        EXPECT_EQ(dst.Tail(3), B("abc", 3));
        // An empty source writes nothing: the destination may be the page.
        EXPECT_EQ(f(src.C(src.Place(Z(""))), dst.C(dst.Page())), -1);
        // In place, the string at the page end keeps its NUL.
        char *p = src.C(src.Place(Z("xyz")));
        EXPECT_EQ(f(p, p), -1);
        EXPECT_EQ(src.Tail(4), Z("xyz"));
    }
}

TEST(Bounds, OemCountedFormsStayWithinTheCount) {
    using Fn = BOOL(WINAPI *)(LPCSTR, LPSTR, DWORD);
    const Fn forms[] = {MORVALIN(CharToOemBuffA), MORVALIN(OemToCharBuffA)};
    for (Fn f : forms) {
        ASSERT_NE(f, nullptr);
        Guard &src = First(), &dst = Second();
        const char *s = src.C(src.Place(B("ab\0c", 4)));
        EXPECT_EQ(f(s, dst.C(dst.Room(4)), 4), -1);
        EXPECT_EQ(dst.Tail(4), B("ab\0c", 4));
        char *p = src.C(src.Place(B("pq\0r", 4)));
        EXPECT_EQ(f(p, p, 4), -1);
        EXPECT_EQ(src.Tail(4), B("pq\0r", 4));
    }
}

// ---- comparison -------------------------------------------------------------

namespace {

// A string for CompareStringA: with a count of 0 or more, exactly that many
// bytes end at the page (no NUL after them); with a negative count, the
// bytes and their NUL do; with count 0 the pointer is the page.
struct Str {
    Bytes bytes;
    int count;
};
Str N(const char *s, int count) { return Str{B(s, static_cast<size_t>(count)), count}; }
Str T(const char *s, int count = -1) { return Str{Z(s), count}; }

const char *PlaceStr(Guard &g, const Str &s) { return g.C(s.count == 0 ? g.Page() : g.Place(s.bytes)); }

struct CompareCase {
    Str a, b;
    DWORD flags;
    int expected;
};

}  // namespace

TEST(Bounds, CompareStringAReadsNoFurtherThanCountOrNul) {
    const auto compare = MORVALIN(CompareStringA);
    ASSERT_NE(compare, nullptr);
    const DWORD kIgnoreCase = NORM_IGNORECASE, kStringSort = SORT_STRINGSORT;
    const CompareCase cases[] = {
        {N("abc", 3), N("abc", 3), 0, 2},
        {N("abc", 3), T("abc"), 0, 2},
        {N("ab", 2), T("abc"), 0, 1},
        {T("ab"), N("abc", 2), 0, 2},
        {T("abc"), N("ab", 2), 0, 3},
        {N("abc", 3), N("ABC", 3), 0, 1},
        {N("abc", 3), N("ABC", 3), kIgnoreCase, 2},
        {T("abc"), T("abd"), kStringSort, 1},
        {N("a\0b", 3), N("a\0c", 3), 0, 2},
        {N("", 0), T("abc"), 0, 1},
        {N("", 0), N("", 0), 0, 2},
        {N("", 0), T(""), 0, 2},
        {T("a", -5), T("b", -5), 0, 1},
        // Word sort: ignorable runs that a count cuts short, or that run up to the page.
        {N("a-", 2), N("a", 1), 0, 3},
        {N("a-", 2), N("a--", 3), 0, 2},
        {N("-", 1), N("-", 1), 0, 2},
        {N("-", 1), T(""), 0, 3},
        {N("--", 2), N("", 0), 0, 3},
        {N("--", 2), N("x", 1), 0, 1},
        {N("a-", 2), N("a-b", 3), 0, 1},
        {N("a-bc", 4), N("ab", 2), 0, 1},
        {T("a-bc"), T("ab"), 0, 3},
        {T("a--"), T("a-"), 0, 2},
        {N("a-'", 3), T("a'-"), 0, 3},
        {N("co-op", 5), N("coop", 4), 0, 1},
        {N("co-op", 5), N("coop", 4), kStringSort, 1},
    };
    for (const CompareCase &c : cases) {
        const char *a = PlaceStr(First(), c.a);
        const char *b = PlaceStr(Second(), c.b);
        EXPECT_EQ(compare(0x0425, c.flags, a, c.a.count, b, c.b.count), c.expected)
            << std::string(c.a.bytes.begin(), c.a.bytes.end()) << "/" << c.a.count << " vs "
            << std::string(c.b.bytes.begin(), c.b.bytes.end()) << "/" << c.b.count << " flags " << c.flags;
        EXPECT_EQ(compare(0x0425, c.flags, b, c.b.count, a, c.a.count), 4 - c.expected);
    }
}

// ---- locale information -----------------------------------------------------

// For every selector: a buffer of exactly the needed size, and of every
// smaller size, each ending at the page; a size query with the page as buffer.
TEST(Bounds, GetLocaleInfoAWritesNoMoreThanItsSize) {
    const auto info = MORVALIN(GetLocaleInfoA);
    ASSERT_NE(info, nullptr);
    Guard &g = First();
    std::vector<LCTYPE> selectors;
    for (LCTYPE t = 1; t <= 90; ++t) selectors.push_back(t);
    for (LCTYPE t = 0x1001; t <= 0x1014; ++t) selectors.push_back(t);
    for (LCTYPE t : selectors) {
        const int needed = info(0x0425, t, g.C(g.Page()), 0);
        ASSERT_GE(needed, 1) << t;
        EXPECT_EQ(info(0x0425, t, g.C(g.Page()), -1), needed);
        EXPECT_EQ(info(0x0425, t, g.C(g.Room(static_cast<size_t>(needed))), needed), needed) << t;
        const Bytes whole = g.Tail(static_cast<size_t>(needed));
        EXPECT_EQ(whole.back(), 0) << t;
        for (int size = 1; size < needed; ++size) {
            EXPECT_EQ(info(0x0425, t, g.C(g.Room(static_cast<size_t>(size))), size), size) << t;
            EXPECT_EQ(g.Tail(static_cast<size_t>(size)), Bytes(whole.begin(), whole.begin() + size)) << t;
        }
    }
    const Bytes monday =
        Z("esmasp\xe4"
          "ev");
    EXPECT_EQ(info(0x0425, LOCALE_SDAYNAME1, g.C(g.Room(10)), 10), 10);
    EXPECT_EQ(g.Tail(10), monday);
    // Refused requests touch nothing.
    EXPECT_EQ(info(0x0409, LOCALE_SDAYNAME1, g.C(g.Page()), 100), 0);
    EXPECT_EQ(info(0x0425, 0x1015, g.C(g.Page()), 100), 0);
}

// ---- code page conversion ---------------------------------------------------

TEST(Bounds, MultiByteToWideCharStaysWithinSourceAndDestination) {
    const auto toWide = MORVALIN(MultiByteToWideChar);
    ASSERT_NE(toWide, nullptr);
    Guard &src = First();
    UnitGuard &dst = Wide();
    const Units abc0{u'a', u'b', u'c', 0};

    const char *s = src.C(src.Place(Z("abc")));  // NUL last
    EXPECT_EQ(toWide(0, 0, s, -1, dst.Room(4), 4), 4);
    EXPECT_EQ(dst.Tail(4), abc0);
    EXPECT_EQ(toWide(1257, 0, s, -1, dst.Room(2), 2), 2);
    EXPECT_EQ(dst.Tail(2), (Units{u'a', u'b'}));
    EXPECT_EQ(toWide(0, 0, s, -1, dst.End(), 0), 4);  // a size query writes nothing

    s = src.C(src.Place(B("a\0b", 3)));  // counted: nothing after it
    EXPECT_EQ(toWide(0, 0, s, 3, dst.Room(3), 3), 3);
    EXPECT_EQ(dst.Tail(3), (Units{u'a', 0, u'b'}));
    EXPECT_EQ(toWide(0, 0, s, 3, dst.End(), 0), 3);

    Bytes all(256);
    for (int i = 0; i < 256; ++i) all[static_cast<size_t>(i)] = static_cast<unsigned char>(i);
    s = src.C(src.Place(all));
    EXPECT_EQ(toWide(0, 0, s, 256, dst.Room(256), 256), 256);
    EXPECT_EQ(dst.Tail(1)[0], 0x02D9);  // byte 0xFF of code page 1257

    // Nothing to do, or a refused code page: neither buffer is touched.
    const char *page = src.C(src.Page());
    EXPECT_EQ(toWide(0, 0, page, 0, dst.End(), 10), 0);
    EXPECT_EQ(toWide(0, 0, page, -2, dst.End(), 10), 0);
    EXPECT_EQ(toWide(0, 0, page, 5, dst.End(), -1), 0);
    EXPECT_EQ(toWide(1252, 0, page, -1, dst.End(), 10), 0);
}

TEST(Bounds, WideCharToMultiByteStaysWithinItsFourBuffers) {
    const auto toBytes = MORVALIN(WideCharToMultiByte);
    ASSERT_NE(toBytes, nullptr);
    UnitGuard &src = Wide();
    Guard &dst = First(), &def = Second(), &flag = Third();
    // The used-default flag: a BOOL whose last byte is the last before the page.
    auto usedAt = [&]() {
        BOOL *b = reinterpret_cast<BOOL *>(flag.Room(sizeof(BOOL)));
        *b = 7;
        return b;
    };

    const WCHAR *s = src.Place(Units{u'a', u'b', u'c', 0});
    BOOL *used = usedAt();
    EXPECT_EQ(toBytes(0, 0, s, -1, dst.C(dst.Room(4)), 4, nullptr, used), 4);
    EXPECT_EQ(dst.Tail(4), Z("abc"));
    EXPECT_EQ(*used, 0);
    EXPECT_EQ(toBytes(1257, 0, s, -1, dst.C(dst.Room(2)), 2, nullptr, used), 2);
    EXPECT_EQ(dst.Tail(2), B("ab", 2));
    EXPECT_EQ(toBytes(0, 0, s, -1, dst.C(dst.Page()), 0, def.C(def.Page()), used), 4);

    // A unit without a byte: lpDefaultChar is one byte at the page end, and
    // only that byte is read.
    s = src.Place(Units{u'a', 0x0410, 0xD83D, 0xDE00});
    const char *star = def.C(def.Place(B("*", 1)));
    used = usedAt();
    EXPECT_EQ(toBytes(0, 0, s, 4, dst.C(dst.Room(4)), 4, star, used), 4);
    EXPECT_EQ(dst.Tail(4), B("a***", 4));
    EXPECT_EQ(*used, -1);
    const char *nul = def.C(def.Place(B("\0", 1)));
    EXPECT_EQ(toBytes(0, 0, s, 4, dst.C(dst.Room(4)), 4, nul, used), 4);
    EXPECT_EQ(dst.Tail(4), B("a???", 4));
    // A unit beyond a full destination is not looked up: the default
    // character is not read and the flag stays 0.
    EXPECT_EQ(toBytes(0, 0, s, 4, dst.C(dst.Room(1)), 1, def.C(def.Page()), used), 1);
    EXPECT_EQ(*used, 0);

    // Every byte and back, source and destination at page ends.
    Units all(256);
    {
        const auto toWide = MORVALIN(MultiByteToWideChar);
        Bytes bytes(256);
        for (int i = 0; i < 256; ++i) bytes[static_cast<size_t>(i)] = static_cast<unsigned char>(i);
        Guard &b = Third();
        ASSERT_EQ(toWide(0, 0, b.C(b.Place(bytes)), 256, src.Room(256), 256), 256);
        all = src.Tail(256);
        used = reinterpret_cast<BOOL *>(def.Room(sizeof(BOOL)));
        EXPECT_EQ(toBytes(0, 0, src.Place(all), 256, dst.C(dst.Room(256)), 256, nullptr, used), 256);
        EXPECT_EQ(dst.Tail(256), bytes);
        EXPECT_EQ(*used, 0);
    }

    // Nothing to convert: only the flag is written. A refused code page
    // touches none of the four.
    const WCHAR *page = src.End();
    used = usedAt();
    EXPECT_EQ(toBytes(0, 0, page, 0, dst.C(dst.Page()), 10, def.C(def.Page()), used), 0);
    EXPECT_EQ(*used, 0);
    used = usedAt();
    EXPECT_EQ(toBytes(0, 0, page, 3, dst.C(dst.Page()), -1, def.C(def.Page()), used), 0);
    EXPECT_EQ(*used, 0);
    EXPECT_EQ(
        toBytes(65001, 0, page, -1, dst.C(dst.Page()), 10, def.C(def.Page()), reinterpret_cast<BOOL *>(flag.Page())),
        0);
}
