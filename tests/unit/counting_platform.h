// A platform layer for the native tests that counts what the reverse map asks
// of it, can refuse storage on request, and can make obtaining it slow so that
// threads racing to build the map really meet in the middle of a build.
#pragma once

namespace countingplatform {

// Every request for storage, granted or refused.
int Requests();
// Storage handed out, and storage given back.
int Grants();
int Frees();
// Storage handed out and not yet given back.
inline int Live() { return Grants() - Frees(); }
// Times a thread let another run while it waited for the map.
int Yields();

// Refuse the next n requests.
void RefuseNext(int n);
// Hold each request this many microseconds before answering it.
void SetDelayMicroseconds(int us);
// What ProcessorHasSse2 answers: with false, every call takes the portable
// loops, as on a processor without SSE2. True after Reset.
void SetSse2(bool present);
// Times the library asked whether the processor has SSE2.
int Sse2Questions();
// What ProcessorHasAvx2 answers: with false, long calls take the SSE2 kernels
// (or, with SetSse2(false) too, the portable loops). True after Reset, but
// never more than the host's own answer, so that a test on a processor
// without AVX2 runs.
void SetAvx2(bool present);
int Avx2Questions();
// Whether the host processor has AVX2 (and the system saves its registers).
bool HostHasAvx2();

// The widest set a test lets the library find: AVX2 (and SSE2), SSE2 only,
// or neither; tests of the kernels run once with each, so that every kernel
// answers as the portable loops do.
enum class Simd { kAvx2, kSse2, kNone };
inline constexpr Simd kEverySimd[] = {Simd::kAvx2, Simd::kSse2, Simd::kNone};
inline void SetSimd(Simd widest) {
    SetAvx2(widest == Simd::kAvx2);
    SetSse2(widest != Simd::kNone);
}
// A test-name suffix.
inline const char *SimdName(Simd widest) {
    return widest == Simd::kAvx2 ? "WithAvx2" : widest == Simd::kSse2 ? "WithSse2Only" : "WithNeither";
}

// Counts back to zero, nothing refused, no delay, SSE2 and AVX2 present.
// Storage still handed out is not forgotten: it must be given back before
// Reset.
void Reset();

}  // namespace countingplatform
