// A GoogleTest program that ends as its argument says, for the tests of the
// Wine runner: every end but "clean" must fail under it, though most of them
// come after GoogleTest has printed its summary.
#include <gtest/gtest.h>
#include <windows.h>

#include <cstring>

namespace {

const char *g_end = "clean";

bool Ends(const char *how) { return std::strcmp(g_end, how) == 0; }

void Fault() {
    volatile int *volatile nowhere = nullptr;
    *nowhere = 1;
}

struct FaultsWhenDestroyed {
    ~FaultsWhenDestroyed() { Fault(); }
};

// A DLL that faults in its detach, freed when the program's static objects
// are destroyed.
struct FreesWhenDestroyed {
    HMODULE module = nullptr;
    ~FreesWhenDestroyed() {
        if (module != nullptr) FreeLibrary(module);
    }
};
FreesWhenDestroyed g_freed;

// An access violation that the system raises and takes back itself:
// IsBadWritePtr of a read-only page.
void CaughtViolation() {
    void *page = VirtualAlloc(nullptr, 4096, MEM_RESERVE | MEM_COMMIT, PAGE_READONLY);
    if (page == nullptr || !IsBadWritePtr(page, 1)) {
        std::fprintf(stderr, "probe: IsBadWritePtr of a read-only page says it is writable\n");
        std::exit(3);
    }
    VirtualFree(page, 0, MEM_RELEASE);
}

LONG WINAPI FaultAgain(EXCEPTION_POINTERS *) {
    Fault();
    return EXCEPTION_CONTINUE_SEARCH;
}

HMODULE LoadFaultingDll() {
    HMODULE module = LoadLibraryA("runner_faulting_detach.dll");
    if (module == nullptr) {
        std::fprintf(stderr, "probe: cannot load runner_faulting_detach.dll (%lu)\n", GetLastError());
        std::exit(3);
    }
    return module;
}

TEST(Probe, Passes) { SUCCEED(); }

TEST(Probe, FailsIfAsked) {
    if (Ends("failure-exit-0")) ADD_FAILURE() << "asked to fail";
}

TEST(Probe, EndsTheProgramIfAsked) {
    if (Ends("exit-0-before-summary")) ExitProcess(0);
}

}  // namespace

int main(int argc, char **argv) {
    testing::InitGoogleTest(&argc, argv);
    if (argc > 1) g_end = argv[1];
    if (Ends("fault-in-static-destructor")) static FaultsWhenDestroyed faults;
    if (Ends("fault-in-freelibrary")) g_freed.module = LoadFaultingDll();
    if (Ends("fault-in-detach-at-exit")) LoadFaultingDll();
    const int failed = RUN_ALL_TESTS();
    // A program run with --expected-faults says how many it raised.
    if (Ends("counted-violation") || Ends("uncounted-violation")) {
        CaughtViolation();
        std::printf("expected access violations: %d\n", Ends("counted-violation") ? 1 : 0);
    }
    if (Ends("fault-in-fault-handler")) {
        SetUnhandledExceptionFilter(FaultAgain);
        Fault();
    }
    return Ends("failure-exit-0") ? 0 : failed;
}
