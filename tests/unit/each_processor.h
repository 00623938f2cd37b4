// A fixture whose tests run once on each processor that the counting
// platform stands in for (test names end in /WithoutSse2, /WithSse2,
// /WithAvx2), each from a fresh load of the library; on a host without AVX2
// the /WithAvx2 tests are skipped, and say so:
//
//   class Buffers : public countingplatform::EachProcessor {};
//   MORVALIN_ON_EACH_PROCESSOR(Buffers);
//   TEST_P(Buffers, ...) { ... }
#pragma once

#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "counting_platform.h"
#include "fresh_load.h"

namespace countingplatform {

class EachProcessor : public FreshLoad, public ::testing::WithParamInterface<Processor> {
   protected:
    void SetUp() override {
        FreshLoad::SetUp();
        SetProcessor(GetParam());
        if (GetParam() == Processor::kWithAvx2 && !HostHasAvx2()) GTEST_SKIP() << "the host has no AVX2";
    }
    void Unload() {
        FreshLoad::Unload();
        SetProcessor(GetParam());
    }
};

inline void PrintTo(Processor processor, std::ostream *os) { *os << ProcessorName(processor); }

inline std::string ProcessorParamName(const ::testing::TestParamInfo<Processor> &param) {
    return ProcessorName(param.param);
}

// How many times `call` asked what the processor has.
template <class Call>
int QuestionsDuring(Call call) {
    const int before = ProcessorQuestions();
    call();
    return ProcessorQuestions() - before;
}

// The questions that one long call asks on `processor`: AVX2 first, and SSE2
// only where the answer was no.
inline int QuestionsOfALongCall(Processor processor) { return processor == Processor::kWithAvx2 ? 1 : 2; }

}  // namespace countingplatform

#define MORVALIN_ON_EACH_PROCESSOR(fixture)                                                              \
    INSTANTIATE_TEST_SUITE_P(Processor, fixture, ::testing::ValuesIn(countingplatform::kEveryProcessor), \
                             countingplatform::ProcessorParamName)
