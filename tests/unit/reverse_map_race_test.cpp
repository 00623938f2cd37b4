// Many threads making the first accepted WideCharToMultiByte call of a load at
// the same moment, round after round, with the map released between rounds as
// at unload. Linked with the counting platform layer, which can hold the
// storage request back so that the others arrive while the map is being built.
// Also run under ThreadSanitizer.
#include <gtest/gtest.h>
#include <sched.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "counting_platform.h"
#include "fresh_load.h"
#include "services/reverse_map.h"
#include "services/services.h"

namespace {

constexpr int kThreads = 16;
constexpr int kRounds = 60;

// Latvian and Estonian letters, which sit above 0x7F in code page 1257, ASCII,
// two units without a byte, and the terminator.
const WCHAR kText[] = {u'Ā', u'č', u'ē', u'ģ', u'ī', u'ķ', u'ļ', u'ņ',   u'š',   u'ū', u'ž',
                       u' ', u'õ', u'ä', u'ö', u'ü', u'A', u'z', 0x0410, 0xFFFD, 0};
const unsigned char kBytes[] = {0xC2, 0xE8, 0xE7, 0xEC, 0xEE, 0xED, 0xEF, 0xF2, 0xF0, 0xFB, 0xFE,
                                0x20, 0xF5, 0xE4, 0xF6, 0xFC, 0x41, 0x7A, 0x3F, 0x3F, 0x00};
constexpr int kLength = static_cast<int>(sizeof kText / sizeof kText[0]);

// One thread's first call takes one of these shapes: all of them build the map.
enum Shape { kConvert, kSizeQuery, kNothingToConvert, kTooSmall, kShapes };

struct Outcome {
    int firstResult = -2;
    BOOL firstFlag = 7;
    int result = -2;
    BOOL flag = 7;
    std::string bytes;
};

int FirstCall(Shape shape, char *out, BOOL *flag) {
    switch (shape) {
        case kConvert: return WideCharToMultiByte(0, 0, kText, -1, out, kLength, nullptr, flag);
        case kSizeQuery: return WideCharToMultiByte(1257, 0, kText, -1, nullptr, 0, nullptr, flag);
        case kNothingToConvert: return WideCharToMultiByte(0, 0, kText, 0, out, kLength, nullptr, flag);
        case kTooSmall: return WideCharToMultiByte(0, 0, kText, -1, out, 11, nullptr, flag);
        default: return -3;
    }
}

int ExpectedFirst(Shape shape) {
    switch (shape) {
        case kConvert: return kLength;
        case kSizeQuery: return kLength;
        case kNothingToConvert: return 0;
        case kTooSmall: return 11;
        default: return -3;
    }
}

// Starts kThreads threads that wait together, lets them go at once, and waits
// for them all. Each makes its first call and then converts kText.
std::vector<Outcome> Race(bool sameShape) {
    std::vector<Outcome> outcomes(kThreads);
    std::atomic<int> ready{0};
    std::atomic<bool> go{false};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            const Shape shape = sameShape ? kConvert : static_cast<Shape>(t % kShapes);
            Outcome &o = outcomes[static_cast<size_t>(t)];
            char first[kLength];
            ready.fetch_add(1);
            while (!go.load(std::memory_order_acquire)) sched_yield();
            o.firstResult = FirstCall(shape, first, &o.firstFlag);
            char out[kLength];
            o.result = WideCharToMultiByte(0, 0, kText, kLength, out, kLength, nullptr, &o.flag);
            if (o.result > 0) o.bytes.assign(out, static_cast<size_t>(o.result));
        });
    }
    while (ready.load() < kThreads) sched_yield();
    go.store(true, std::memory_order_release);
    for (std::thread &thread : threads) thread.join();
    return outcomes;
}

class ReverseMapRace : public countingplatform::FreshLoad {};

const std::string kExpected(reinterpret_cast<const char *>(kBytes), sizeof kBytes);

TEST_F(ReverseMapRace, ManyFirstCallsBuildOneMapAndAllAnswerRight) {
    for (int round = 0; round < kRounds; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        Unload();
        // Every other round, the storage takes long enough to arrive that the
        // other threads find the map in the middle of its build.
        countingplatform::SetDelayMicroseconds(round % 2 ? 2000 : 0);
        const std::vector<Outcome> outcomes = Race(false);
        for (int t = 0; t < kThreads; ++t) {
            const Outcome &o = outcomes[static_cast<size_t>(t)];
            const Shape shape = static_cast<Shape>(t % kShapes);
            EXPECT_EQ(o.firstResult, ExpectedFirst(shape)) << "thread " << t;
            // Only a full conversion reaches the two units without a byte.
            EXPECT_EQ(o.firstFlag, shape == kConvert ? -1 : 0) << "thread " << t;
            EXPECT_EQ(o.result, kLength) << "thread " << t;
            EXPECT_EQ(o.flag, -1) << "thread " << t;
            EXPECT_EQ(o.bytes, kExpected) << "thread " << t;
        }
        EXPECT_EQ(countingplatform::Requests(), 1);
        EXPECT_EQ(countingplatform::Live(), 1);
        if (::testing::Test::HasFailure()) return;
    }
}

// The thread that asks for the storage is refused it; the map stays empty and
// one of the waiting threads builds it. Only the refused call fails.
TEST_F(ReverseMapRace, RefusedStorageDuringTheRaceFailsOnlyTheBuilder) {
    for (int round = 0; round < kRounds / 2; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        Unload();
        countingplatform::SetDelayMicroseconds(1000);
        countingplatform::RefuseNext(1);
        const std::vector<Outcome> outcomes = Race(true);
        int failed = 0;
        for (int t = 0; t < kThreads; ++t) {
            const Outcome &o = outcomes[static_cast<size_t>(t)];
            if (o.firstResult == 0) {
                ++failed;
                EXPECT_EQ(o.firstFlag, 0) << "thread " << t;
            } else {
                EXPECT_EQ(o.firstResult, kLength) << "thread " << t;
                EXPECT_EQ(o.firstFlag, -1) << "thread " << t;
            }
            EXPECT_EQ(o.result, kLength) << "thread " << t;
            EXPECT_EQ(o.bytes, kExpected) << "thread " << t;
        }
        EXPECT_EQ(failed, 1);
        EXPECT_EQ(countingplatform::Requests(), 2);
        EXPECT_EQ(countingplatform::Grants(), 1);
        if (::testing::Test::HasFailure()) return;
    }
}

}  // namespace
