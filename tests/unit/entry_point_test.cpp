// The DLL's entry point in the native core, with the counting platform: what
// each loader notification does to the reverse map.
#include <gtest/gtest.h>

#include "counting_platform.h"
#include "fresh_load.h"
#include "services/services.h"

// Calls DllMain directly with each kind of notification and reads the effect from the platform's
// counters. A conversion builds the map beforehand, and a second one after a detach shows whether
// the map survived: the request count stays at 1 if it did and rises to 2 if it had to be built
// again. The counts are absolute because the fixture releases the map and zeroes the counters
// around each test.
extern "C" BOOL WINAPI DllMain(void *hinstDLL, DWORD fdwReason, void *lpvReserved);

namespace {

constexpr DWORD kProcessDetach = 0, kProcessAttach = 1, kThreadAttach = 2, kThreadDetach = 3;
void *const kProcessEnding = reinterpret_cast<void *>(1);  // any non-null lpvReserved

class EntryPoint : public countingplatform::FreshLoad {};

void BuildTheMap() {
    const WCHAR units[] = {u'a', 0x0161, 0};
    char out[3];
    // Neither 0 nor -1, so the check for 0 below proves that the call wrote the flag.
    BOOL flag = 7;
    ASSERT_EQ(WideCharToMultiByte(0, 0, units, -1, out, 3, nullptr, &flag), 3);
    ASSERT_EQ(flag, 0);
    ASSERT_EQ(static_cast<unsigned char>(out[1]), 0xF0);
}

TEST_F(EntryPoint, AttachAndThreadNotificationsTouchNothing) {
    for (DWORD reason : {kProcessAttach, kThreadAttach, kThreadDetach})
        for (void *reserved : {static_cast<void *>(nullptr), kProcessEnding}) {
            EXPECT_EQ(DllMain(nullptr, reason, reserved), 1);
        }
    EXPECT_EQ(countingplatform::Requests(), 0);
    BuildTheMap();
    // The same six calls with a map in place: a release by any of them would bring Live() down to
    // 0.
    for (DWORD reason : {kProcessAttach, kThreadAttach, kThreadDetach})
        for (void *reserved : {static_cast<void *>(nullptr), kProcessEnding}) {
            EXPECT_EQ(DllMain(nullptr, reason, reserved), 1);
        }
    EXPECT_EQ(countingplatform::Requests(), 1);
    EXPECT_EQ(countingplatform::Live(), 1);
}

// The process is ending: the heap is not touched, and the map, still whole,
// keeps answering.
TEST_F(EntryPoint, DetachAtProcessExitLeavesTheMap) {
    BuildTheMap();
    EXPECT_EQ(DllMain(nullptr, kProcessDetach, kProcessEnding), 1);
    EXPECT_EQ(countingplatform::Frees(), 0);
    EXPECT_EQ(countingplatform::Live(), 1);
    BuildTheMap();
    EXPECT_EQ(countingplatform::Requests(), 1);
}

TEST_F(EntryPoint, DetachByFreeLibraryReleasesTheMap) {
    EXPECT_EQ(DllMain(nullptr, kProcessDetach, nullptr), 1);
    EXPECT_EQ(countingplatform::Frees(), 0) << "no map, nothing to give back";
    BuildTheMap();
    EXPECT_EQ(DllMain(nullptr, kProcessDetach, nullptr), 1);
    EXPECT_EQ(countingplatform::Frees(), 1);
    EXPECT_EQ(countingplatform::Live(), 0);
    // Converting after the release must obtain new storage, which makes two requests in all.
    BuildTheMap();
    EXPECT_EQ(countingplatform::Requests(), 2);
}

}  // namespace
