// What morvalin.dll hears from IsProcessorFeaturePresent, set by the test:
// the DLL asks kernel32 at every long call, through its import address
// table, so a test that puts a function of its own in that one slot can run
// the real DLL as on a processor with AVX2, with SSE2 only, or with neither.
// A set the processor lacks is never answered yes.
#pragma once

#include <windows.h>

namespace dlltest {

enum class Simd { kAvx2, kSse2, kNone };
inline constexpr Simd kEverySimd[] = {Simd::kAvx2, Simd::kSse2, Simd::kNone};

// A test-name suffix, as the native tests name their processors.
inline const char *SimdName(Simd widest) {
    return widest == Simd::kAvx2 ? "WithAvx2" : widest == Simd::kSse2 ? "WithSse2" : "WithoutSse2";
}

// While it lives, `module`'s calls of IsProcessorFeaturePresent answer as
// `widest` says.
class ProcessorAnswers {
   public:
    ProcessorAnswers(HMODULE module, Simd widest);
    ~ProcessorAnswers();
    ProcessorAnswers(const ProcessorAnswers &) = delete;
    ProcessorAnswers &operator=(const ProcessorAnswers &) = delete;

    // Questions asked since construction, about SSE2 and about AVX2.
    static int Sse2Questions();
    static int Avx2Questions();

   private:
    void **slot_ = nullptr;
    void *system_ = nullptr;
};

}  // namespace dlltest
