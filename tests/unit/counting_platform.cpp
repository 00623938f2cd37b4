// Stands in for morvalin_platform (posix.cpp) in the tests that count the
// reverse map's storage.
#include "counting_platform.h"

#include <sched.h>
#include <stdlib.h>
#include <time.h>

#include <atomic>
#include <cstdio>
#include <iterator>

#include "platform/platform.h"

namespace {

std::atomic<int> g_requests{0};
std::atomic<int> g_grants{0};
std::atomic<int> g_frees{0};
std::atomic<int> g_yields{0};
std::atomic<int> g_refuse{0};
std::atomic<int> g_delayUs{0};
constexpr countingplatform::Processor kWidest =
    countingplatform::kEveryProcessor[std::size(countingplatform::kEveryProcessor) - 1];
std::atomic<countingplatform::Processor> g_processor{kWidest};
std::atomic<int> g_processorQuestions{0};

// The storage last handed out: the library holds at most one map, so a free
// of anything else, or a second grant while one is live, is a fault.
std::atomic<void *> g_live{nullptr};

[[noreturn]] void Fault(const char *what) {
    std::fprintf(stderr, "counting platform: %s\n", what);
    abort();
}

// The answer to the question for the set that `first` is the first processor
// to have.
bool Has(countingplatform::Processor first) {
    g_processorQuestions.fetch_add(1);
    return g_processor.load() >= first;
}

}  // namespace

namespace countingplatform {

int Requests() { return g_requests.load(); }
int Grants() { return g_grants.load(); }
int Frees() { return g_frees.load(); }
int Yields() { return g_yields.load(); }
void RefuseNext(int n) { g_refuse.store(n); }
void SetDelayMicroseconds(int us) { g_delayUs.store(us); }
void SetProcessor(Processor processor) { g_processor.store(processor); }
int ProcessorQuestions() { return g_processorQuestions.load(); }

const char *ProcessorName(Processor processor) {
    switch (processor) {
        case Processor::kWithoutSse2: return "WithoutSse2";
        case Processor::kWithSse2: return "WithSse2";
        case Processor::kWithAvx2: return "WithAvx2";
    }
    return "?";
}

bool HostHasAvx2() {
#if defined(__x86_64__) || defined(__i386__)
    return __builtin_cpu_supports("avx2");
#else
    return false;
#endif
}

void Reset() {
    if (g_live.load() != nullptr) Fault("Reset while the library still holds storage");
    g_requests = 0;
    g_grants = 0;
    g_frees = 0;
    g_yields = 0;
    g_refuse = 0;
    g_delayUs = 0;
    g_processor = kWidest;
    g_processorQuestions = 0;
}

}  // namespace countingplatform

namespace morvalin {

void *AllocateMapStorage(size_t bytes) {
    g_requests.fetch_add(1);
    if (const int us = g_delayUs.load(); us > 0) {
        const timespec pause{0, static_cast<long>(us) * 1000};
        nanosleep(&pause, nullptr);
    }
    int refuse = g_refuse.load();
    while (refuse > 0)
        if (g_refuse.compare_exchange_weak(refuse, refuse - 1)) return nullptr;
    void *storage = malloc(bytes);
    if (storage == nullptr) Fault("malloc failed");
    void *expected = nullptr;
    if (!g_live.compare_exchange_strong(expected, storage)) Fault("a second map obtained while one is held");
    g_grants.fetch_add(1);
    return storage;
}

void FreeMapStorage(void *storage) {
    void *expected = storage;
    if (storage == nullptr || !g_live.compare_exchange_strong(expected, nullptr))
        Fault("freed storage that is not the map's");
    free(storage);
    g_frees.fetch_add(1);
}

bool ProcessorHasSse2() { return Has(countingplatform::Processor::kWithSse2); }

bool ProcessorHasAvx2() { return Has(countingplatform::Processor::kWithAvx2) && countingplatform::HostHasAvx2(); }

void YieldThread() {
    g_yields.fetch_add(1);
    sched_yield();
}

}  // namespace morvalin
