// A fixture whose tests run once on each processor that the counting
// platform stands in for (test names end in /WithoutSse2, /WithSse2, ...),
// each from a fresh load of the library:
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

}  // namespace countingplatform

#define MORVALIN_ON_EACH_PROCESSOR(fixture)                                                              \
    INSTANTIATE_TEST_SUITE_P(Processor, fixture, ::testing::ValuesIn(countingplatform::kEveryProcessor), \
                             countingplatform::ProcessorParamName)
