// CharUpperA and CharLowerA on strings that the caller cannot write or cannot
// read: read-only data, a loaded module's headers, a string that runs from a
// writable page into a read-only or a no-access one, guard pages, addresses
// where nothing is. Each call is made on morvalin.dll's function and on the
// system's (user32's under Wine) with the same expectations, so that the
// table holds what the system does, as well as what the DLL does.
//
// What the system does: it reads the string to its NUL before it writes a
// byte; where a byte cannot be read it writes nothing and returns null; where
// a byte cannot be written it has converted the bytes before it and returns
// null; it raises one access violation for the byte and takes it back. A
// guard page's exception it does not take back: the caller's handlers get it,
// and once they let the program go on, the page is plain memory.
//
// The access violations are raised on purpose, so the program runs under
// wine-run --expected-faults: a vectored handler counts those at the byte
// that a call is expected to stop at, and the program says how many there
// were; any other makes the run fail.
#include <gtest/gtest.h>
#include <stdint.h>
#include <string.h>

#include <string>
#include <thread>
#include <vector>

#include "dll_support.h"

namespace {

using CaseFn = LPSTR(WINAPI *)(LPSTR);

// ---- the exceptions that the calls raise ------------------------------------

// The access violations expected now: those at a byte in [armedLo, armedHi).
volatile uintptr_t g_armedLo = 0, g_armedHi = 0;
volatile LONG g_expected = 0;    // expected ones seen, in the whole program
volatile LONG g_unexpected = 0;  // every other one
volatile LONG g_inDll = 0;       // expected ones raised by morvalin.dll's code
// The guard page exceptions that reached the caller's last handler.
volatile uintptr_t g_guardLo = 0, g_guardHi = 0;
volatile LONG g_guards = 0;

bool InDll(const void *code) {
    HMODULE module = nullptr;
    return GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                              static_cast<const char *>(code), &module) &&
           module == dlltest::Library();
}

// Sees every exception first, before any frame's handler, and takes none.
LONG CALLBACK CountViolations(EXCEPTION_POINTERS *e) {
    const EXCEPTION_RECORD *r = e->ExceptionRecord;
    if (r->ExceptionCode == EXCEPTION_ACCESS_VIOLATION && r->NumberParameters >= 2) {
        const uintptr_t at = r->ExceptionInformation[1];
        if (at >= g_armedLo && at < g_armedHi) {
            InterlockedIncrement(&g_expected);
            if (InDll(r->ExceptionAddress)) InterlockedIncrement(&g_inDll);
        } else {
            InterlockedIncrement(&g_unexpected);
        }
    }
    return EXCEPTION_CONTINUE_SEARCH;
}

// The caller's last handler: a guard page's exception at the armed bytes is
// counted and the program goes on; anything else ends it as before.
LONG WINAPI LetGuardPagesPass(EXCEPTION_POINTERS *e) {
    const EXCEPTION_RECORD *r = e->ExceptionRecord;
    if (r->ExceptionCode == STATUS_GUARD_PAGE_VIOLATION && r->NumberParameters >= 2 &&
        r->ExceptionInformation[1] >= g_guardLo && r->ExceptionInformation[1] < g_guardHi) {
        InterlockedIncrement(&g_guards);
        return EXCEPTION_CONTINUE_EXECUTION;
    }
    return EXCEPTION_CONTINUE_SEARCH;
}

class Violations : public testing::Environment {
   public:
    void SetUp() override { handler_ = AddVectoredExceptionHandler(1, CountViolations); }
    void TearDown() override {
        RemoveVectoredExceptionHandler(handler_);
        EXPECT_EQ(g_unexpected, 0) << "access violations at bytes that no call was expected to stop at";
        printf("expected access violations: %ld\n", static_cast<long>(g_expected));
        fflush(stdout);
    }

   private:
    void *handler_ = nullptr;
};
testing::Environment *const g_violations = testing::AddGlobalTestEnvironment(new Violations);

// The head of this thread's exception registration chain, fs:[0].
void *ChainHead() {
    void *head;
    asm volatile("movl %%fs:0, %0" : "=r"(head));
    return head;
}

// ---- the two sides ----------------------------------------------------------

struct Side {
    const char *name;
    CaseFn upper, lower;
    bool dll;
};

std::vector<Side> Sides() {
    HMODULE user32 = LoadLibraryA("user32.dll");
    auto bind = [&](const char *name) {
        return reinterpret_cast<CaseFn>(reinterpret_cast<void *>(GetProcAddress(user32, name)));
    };
    return {{"morvalin.dll", MORVALIN(CharUpperA), MORVALIN(CharLowerA), true},
            {"the system", bind("CharUpperA"), bind("CharLowerA"), false}};
}

// What a call did: its result, and the exceptions it raised.
struct Outcome {
    LPSTR result;
    LONG violations, inDll, guards;
};

// Calls fn(s) with the violations armed at [lo, hi) and guard page
// exceptions at [guardLo, guardHi). The exception chain is as it was after
// the call, whatever the call met.
Outcome Call(CaseFn fn, LPSTR s, uintptr_t lo, uintptr_t hi, uintptr_t guardLo = 0, uintptr_t guardHi = 0) {
    const LONG expected = g_expected, inDll = g_inDll, guards = g_guards;
    g_armedLo = lo;
    g_armedHi = hi;
    g_guardLo = guardLo;
    g_guardHi = guardHi;
    void *const head = ChainHead();
    const LPSTR result = fn(s);
    EXPECT_EQ(ChainHead(), head) << "the call left its exception frame on the chain";
    g_armedLo = g_armedHi = g_guardLo = g_guardHi = 0;
    return Outcome{result, g_expected - expected, g_inDll - inDll, g_guards - guards};
}

// The bytes of the text that the cases convert: ASCII letters of both cases
// and other bytes, which the system's tables and ours map alike.
unsigned char TextByte(size_t i) {
    static const char kText[] = "aBcDeFgH12-zYxW";
    return static_cast<unsigned char>(kText[i % (sizeof kText - 1)]);
}
unsigned char Converted(unsigned char b, bool upper) {
    if (upper && b >= 'a' && b <= 'z') return static_cast<unsigned char>(b - 32);
    if (!upper && b >= 'A' && b <= 'Z') return static_cast<unsigned char>(b + 32);
    return b;
}

size_t PageSize() {
    SYSTEM_INFO info;
    GetSystemInfo(&info);
    return info.dwPageSize;
}

// Two committed pages, each with its own protection once filled.
struct TwoPages {
    TwoPages() : page(PageSize()) {
        base = static_cast<unsigned char *>(VirtualAlloc(nullptr, 2 * page, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE));
        if (base == nullptr) ADD_FAILURE() << "VirtualAlloc failed";
    }
    ~TwoPages() { VirtualFree(base, 0, MEM_RELEASE); }
    TwoPages(const TwoPages &) = delete;
    TwoPages &operator=(const TwoPages &) = delete;
    void Protect(int which, DWORD protection) {
        DWORD old;
        EXPECT_TRUE(VirtualProtect(base + which * page, page, protection, &old)) << protection;
    }
    DWORD ProtectionOf(int which) {
        MEMORY_BASIC_INFORMATION info{};
        VirtualQuery(base + which * page, &info, sizeof info);
        return info.Protect;
    }
    size_t page;
    unsigned char *base;
};

bool Readable(DWORD protection) { return protection != PAGE_NOACCESS; }
bool Writable(DWORD protection) { return protection == PAGE_READWRITE || protection == PAGE_EXECUTE_READWRITE; }

// ---- a string across two pages ----------------------------------------------

// A string of `length` bytes and its NUL, starting `before` bytes ahead of
// the second page, with the first page and the second protected so.
struct Across {
    const char *what;
    DWORD first, second;
    size_t before, length;
};

const Across kAcross[] = {
    {"read-only page", PAGE_READONLY, PAGE_READONLY, 100, 20},
    {"read-only page, the string from its first byte", PAGE_READWRITE, PAGE_READONLY, 0, 7},
    {"code page (execute and read)", PAGE_EXECUTE_READ, PAGE_EXECUTE_READ, 50, 9},
    {"no-access page", PAGE_NOACCESS, PAGE_NOACCESS, 100, 20},
    {"no-access page, the string from its first byte", PAGE_READWRITE, PAGE_NOACCESS, 0, 5},
    // From a writable page into one that it cannot write, at each place of
    // the reading's and the writing's turns.
    {"writable into read-only, 1 byte before", PAGE_READWRITE, PAGE_READONLY, 1, 6},
    {"writable into read-only, 2 bytes before", PAGE_READWRITE, PAGE_READONLY, 2, 6},
    {"writable into read-only, 3 bytes before", PAGE_READWRITE, PAGE_READONLY, 3, 6},
    {"writable into read-only, 4 bytes before", PAGE_READWRITE, PAGE_READONLY, 4, 9},
    {"writable into read-only, 5 bytes before", PAGE_READWRITE, PAGE_READONLY, 5, 6},
    {"writable into read-only, 8 bytes before", PAGE_READWRITE, PAGE_READONLY, 8, 11},
    {"writable into read-only, 3996 bytes before", PAGE_READWRITE, PAGE_READONLY, 3996, 4000},
    {"writable into code", PAGE_EXECUTE_READWRITE, PAGE_EXECUTE_READ, 3, 8},
    // Into one that it cannot even read: nothing is written.
    {"writable into no-access, 1 byte before", PAGE_READWRITE, PAGE_NOACCESS, 1, 3},
    {"writable into no-access, 3 bytes before", PAGE_READWRITE, PAGE_NOACCESS, 3, 8},
    {"writable into no-access, 4 bytes before", PAGE_READWRITE, PAGE_NOACCESS, 4, 5},
    {"writable into no-access, 3996 bytes before", PAGE_READWRITE, PAGE_NOACCESS, 3996, 4000},
    {"read-only into no-access", PAGE_READONLY, PAGE_NOACCESS, 5, 9},
    // Strings that it can read and write, to their NUL.
    {"writable, the NUL the last byte before a no-access page", PAGE_READWRITE, PAGE_NOACCESS, 8, 7},
    {"writable, the NUL the last byte before a read-only page", PAGE_READWRITE, PAGE_READONLY, 5, 4},
    {"writable into writable", PAGE_READWRITE, PAGE_READWRITE, 6, 13},
    {"writable into writable code", PAGE_READWRITE, PAGE_EXECUTE_READWRITE, 2, 9},
};

TEST(UnwritableStrings, AcrossTwoPages) {
    for (const Side &side : Sides()) {
        ASSERT_TRUE(side.upper && side.lower) << side.name;
        for (const Across &c : kAcross) {
            for (bool upper : {true, false}) {
                SCOPED_TRACE(std::string(side.name) + ", " + (upper ? "CharUpperA" : "CharLowerA") + ": " + c.what);
                TwoPages pages;
                ASSERT_NE(pages.base, nullptr);
                unsigned char *s = pages.base + pages.page - c.before;
                for (size_t i = 0; i < c.length; ++i) s[i] = TextByte(i);
                s[c.length] = 0;
                const std::vector<unsigned char> before(pages.base, pages.base + 2 * pages.page);
                pages.Protect(0, c.first);
                pages.Protect(1, c.second);

                // Where the call must stop: the first byte up to the NUL
                // that it cannot read, else the first before the NUL that it
                // cannot write.
                const unsigned char *second = pages.base + pages.page;
                auto protection = [&](size_t i) { return s + i < second ? c.first : c.second; };
                size_t stop = SIZE_MAX;
                bool unreadable = false;
                for (size_t i = 0; i <= c.length && stop == SIZE_MAX; ++i)
                    if (!Readable(protection(i))) stop = i, unreadable = true;
                for (size_t i = 0; i < c.length && stop == SIZE_MAX; ++i)
                    if (!Writable(protection(i))) stop = i;

                const uintptr_t at = reinterpret_cast<uintptr_t>(s + (stop == SIZE_MAX ? 0 : stop));
                const Outcome o = Call(upper ? side.upper : side.lower, reinterpret_cast<LPSTR>(s), at, at + 1);
                pages.Protect(0, PAGE_READWRITE);
                pages.Protect(1, PAGE_READWRITE);

                std::vector<unsigned char> expected = before;
                const size_t converted = stop == SIZE_MAX ? c.length : unreadable ? 0 : stop;
                const size_t offset = static_cast<size_t>(s - pages.base);
                for (size_t i = 0; i < converted; ++i) expected[offset + i] = Converted(TextByte(i), upper);
                EXPECT_EQ(o.result, stop == SIZE_MAX ? reinterpret_cast<LPSTR>(s) : nullptr);
                EXPECT_EQ(o.violations, stop == SIZE_MAX ? 0 : 1);
                if (side.dll) {
                    EXPECT_EQ(o.inDll, o.violations) << "a violation raised outside morvalin.dll";
                }
                EXPECT_TRUE(std::equal(expected.begin(), expected.end(), pages.base))
                    << "the pages' bytes are not as expected (" << converted << " converted)";
            }
        }
    }
}

// ---- memory that a program has read-only of itself --------------------------

// In the program's read-only data.
const char kReadOnlyText[] = "Read-only Text";

// The bytes at p stay as they are, the call returns null, and it raised one
// access violation, at p's first byte.
void ExpectRefusedWhole(const Side &side, const char *what, const char *p) {
    const std::string before(p);
    for (CaseFn fn : {side.upper, side.lower}) {
        SCOPED_TRACE(std::string(side.name) + ": " + what);
        const uintptr_t at = reinterpret_cast<uintptr_t>(p);
        const Outcome o = Call(fn, const_cast<LPSTR>(p), at, at + 1);
        EXPECT_EQ(o.result, nullptr);
        EXPECT_EQ(o.violations, 1);
        if (side.dll) {
            EXPECT_EQ(o.inDll, 1);
        }
        EXPECT_EQ(std::string(p), before);
    }
}

TEST(UnwritableStrings, ReadOnlyDataOfTheProgram) {
    for (const Side &side : Sides()) ExpectRefusedWhole(side, "read-only data", kReadOnlyText);
}

TEST(UnwritableStrings, HeadersOfLoadedModules) {
    // A module's headers begin "MZ", and the program's DOS stub holds its
    // message; both are read-only once loaded. Letters that are converted
    // to themselves are written too, so "MZ" is refused as well.
    const char *program = reinterpret_cast<const char *>(GetModuleHandleA(nullptr));
    const char *stub = nullptr;
    for (size_t i = 0; i < 512 && stub == nullptr; ++i)
        if (memcmp(program + i, "This program", 12) == 0) stub = program + i;
    ASSERT_NE(stub, nullptr) << "no DOS stub message in the program's headers";
    for (const Side &side : Sides()) {
        ExpectRefusedWhole(side, "the program's DOS stub", stub);
        ExpectRefusedWhole(side, "kernel32.dll's headers",
                           reinterpret_cast<const char *>(GetModuleHandleA("kernel32")));
        ExpectRefusedWhole(side, "morvalin.dll's own headers", reinterpret_cast<const char *>(dlltest::Library()));
    }
}

// Addresses where nothing is: the first read faults, nothing is written.
TEST(UnwritableStrings, AddressesWhereNothingIs) {
    void *reserved = VirtualAlloc(nullptr, 65536, MEM_RESERVE, PAGE_READWRITE);
    ASSERT_NE(reserved, nullptr);
    std::vector<uintptr_t> nowhere = {reinterpret_cast<uintptr_t>(reserved), 0x80000000u, 0xFFFFFFF0u};
    for (const Side &side : Sides()) {
        // The system takes a value below 65536 for a character; morvalin.dll
        // takes every value from 256 up for an address, and there is
        // nothing below 64 KiB.
        std::vector<uintptr_t> values = nowhere;
        if (side.dll) values.insert(values.end(), {0x100u, 0xFFFFu});
        for (uintptr_t v : values) {
            for (CaseFn fn : {side.upper, side.lower}) {
                SCOPED_TRACE(std::string(side.name) + ": address " + std::to_string(v));
                const Outcome o = Call(fn, reinterpret_cast<LPSTR>(v), v, v + 1);
                EXPECT_EQ(o.result, nullptr);
                EXPECT_EQ(o.violations, 1);
            }
        }
    }
    VirtualFree(reserved, 0, MEM_RELEASE);
}

// ---- guard pages ------------------------------------------------------------

// While it lives, the caller's last handler lets guard page exceptions at
// the armed bytes pass.
struct GuardPagesPass {
    GuardPagesPass() : previous(SetUnhandledExceptionFilter(LetGuardPagesPass)) {}
    ~GuardPagesPass() { SetUnhandledExceptionFilter(previous); }
    LPTOP_LEVEL_EXCEPTION_FILTER previous;
};

// The guard page's exception goes on to the caller, and the call then goes
// on in a page that is plain memory: converted where it is writable, null
// where it is read-only.
TEST(UnwritableStrings, GuardPagesReachTheCaller) {
    const struct {
        const char *what;
        DWORD second;
        size_t before;
        bool converted;
    } cases[] = {
        {"writable into a writable guard page", PAGE_READWRITE | PAGE_GUARD, 3, true},
        {"the whole string in a writable guard page", PAGE_READWRITE | PAGE_GUARD, 0, true},
        {"writable into a read-only guard page", PAGE_READONLY | PAGE_GUARD, 3, false},
    };
    GuardPagesPass pass;
    for (const Side &side : Sides()) {
        for (const auto &c : cases) {
            SCOPED_TRACE(std::string(side.name) + ": " + c.what);
            TwoPages pages;
            ASSERT_NE(pages.base, nullptr);
            unsigned char *const second = pages.base + pages.page;
            unsigned char *s = second - c.before;
            memcpy(s, "abcdef", 7);
            pages.Protect(1, c.second);
            const uintptr_t guard = reinterpret_cast<uintptr_t>(second);
            const Outcome o = Call(side.upper, reinterpret_cast<LPSTR>(s), guard, guard + 1, guard, guard + pages.page);
            EXPECT_EQ(o.guards, 1);
            EXPECT_EQ(pages.ProtectionOf(1), c.second & ~static_cast<DWORD>(PAGE_GUARD)) << "the guard is spent";
            pages.Protect(1, PAGE_READWRITE);
            if (c.converted) {
                EXPECT_EQ(o.result, reinterpret_cast<LPSTR>(s));
                EXPECT_EQ(o.violations, 0);
                EXPECT_STREQ(reinterpret_cast<char *>(s), "ABCDEF");
            } else {
                EXPECT_EQ(o.result, nullptr);
                EXPECT_EQ(o.violations, 1);
                EXPECT_STREQ(reinterpret_cast<char *>(s), "ABCdef");
            }
        }
    }
}

// A string in the guard page of another thread's stack: the touch is that
// thread's business, and the caller hears of it as it would from the
// system.
TEST(UnwritableStrings, AnotherThreadsStackGuardReachesTheCaller) {
    GuardPagesPass pass;
    for (const Side &side : Sides()) {
        SCOPED_TRACE(side.name);
        HANDLE ready = CreateEventA(nullptr, TRUE, FALSE, nullptr), done = CreateEventA(nullptr, TRUE, FALSE, nullptr);
        volatile uintptr_t stackByte = 0;
        std::thread other([&] {
            volatile char local = 0;
            stackByte = reinterpret_cast<uintptr_t>(&local);
            SetEvent(ready);
            WaitForSingleObject(done, INFINITE);
        });
        WaitForSingleObject(ready, INFINITE);
        // The guard page: the committed page with PAGE_GUARD below the part
        // of the stack in use.
        MEMORY_BASIC_INFORMATION info{};
        VirtualQuery(reinterpret_cast<void *>(stackByte), &info, sizeof info);
        unsigned char *guard = nullptr;
        for (auto *p = static_cast<unsigned char *>(info.AllocationBase);
             p < reinterpret_cast<unsigned char *>(stackByte);
             p = static_cast<unsigned char *>(info.BaseAddress) + info.RegionSize) {
            if (VirtualQuery(p, &info, sizeof info) == 0) break;
            if (info.State == MEM_COMMIT && (info.Protect & PAGE_GUARD) != 0) {
                guard = static_cast<unsigned char *>(info.BaseAddress) + info.RegionSize - PageSize();
                break;
            }
        }
        if (guard != nullptr) {
            const DWORD protection = info.Protect;
            const uintptr_t g = reinterpret_cast<uintptr_t>(guard);
            const Outcome o = Call(side.upper, reinterpret_cast<LPSTR>(guard + 16), 0, 0, g, g + PageSize());
            EXPECT_EQ(o.guards, 1);
            EXPECT_EQ(o.violations, 0);
            EXPECT_EQ(o.result, reinterpret_cast<LPSTR>(guard + 16));  // the page's zeros: an empty string
            DWORD old;
            VirtualProtect(guard, PageSize(), protection, &old);  // the thread's guard back
        } else {
            ADD_FAILURE() << "no guard page found on the other thread's stack";
        }
        SetEvent(done);
        other.join();
        CloseHandle(ready);
        CloseHandle(done);
    }
}

// ---- the calls that stop, among many threads ----------------------------------

// Threads that convert writable strings and refuse a read-only one at the
// same time: each call ends as it would alone.
TEST(UnwritableStrings, ManyThreadsStoppingAtOnce) {
    const CaseFn upper = MORVALIN(CharUpperA);
    ASSERT_NE(upper, nullptr);
    const uintptr_t at = reinterpret_cast<uintptr_t>(kReadOnlyText);
    g_armedLo = at;
    g_armedHi = at + 1;
    const LONG before = g_expected;
    constexpr int kThreads = 8, kRounds = 200;
    volatile LONG wrong = 0;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&] {
            char text[16];
            for (int r = 0; r < kRounds; ++r) {
                memcpy(text, "mixed Case", 11);
                if (upper(text) != text || strcmp(text, "MIXED CASE") != 0) InterlockedIncrement(&wrong);
                if (upper(const_cast<LPSTR>(kReadOnlyText)) != nullptr) InterlockedIncrement(&wrong);
            }
        });
    }
    for (std::thread &t : threads) t.join();
    g_armedLo = g_armedHi = 0;
    EXPECT_EQ(wrong, 0);
    EXPECT_EQ(g_expected - before, kThreads * kRounds);
}

// The library sets no last-error code, also where it stops (the system sets
// ERROR_INVALID_PARAMETER there).
TEST(UnwritableStrings, TheLastErrorStaysAsItWas) {
    for (CaseFn fn : {MORVALIN(CharUpperA), MORVALIN(CharLowerA)}) {
        SetLastError(0x1234);
        const uintptr_t at = reinterpret_cast<uintptr_t>(kReadOnlyText);
        EXPECT_EQ(Call(fn, const_cast<LPSTR>(kReadOnlyText), at, at + 1).result, nullptr);
        EXPECT_EQ(GetLastError(), 0x1234u);
    }
}

}  // namespace
