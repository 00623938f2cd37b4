// A platform layer for the native tests that counts what the reverse map asks
// of it, can refuse storage on request, and can make obtaining it slow so that
// threads racing to build the map really meet in the middle of a build; and
// that stands in for a processor with or without the instruction sets that
// the library has kernels for.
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
// The processors that the library can be run on, from the plainest up: each
// has the instruction sets of those before it. A new set of kernels is a new
// last entry, and the question for it answers for the entries from it on.
enum class Processor {
    kWithoutSse2,  // every call takes the portable loops
    kWithSse2,     // long calls take the SSE2 kernels
    kWithAvx2,     // long calls take the AVX2 kernels where there is one
};
inline constexpr Processor kEveryProcessor[] = {Processor::kWithoutSse2, Processor::kWithSse2, Processor::kWithAvx2};
// "WithoutSse2", "WithSse2", "WithAvx2": how test names say which processor
// they ran on.
const char *ProcessorName(Processor processor);

// The processor that the library's questions (ProcessorHasSse2,
// ProcessorHasAvx2) answer for; the last of kEveryProcessor after Reset.
// The AVX2 question is never answered yes beyond the host's own answer, so
// that no AVX2 instruction runs on a host without it.
void SetProcessor(Processor processor);
// Times the library asked what the processor has.
int ProcessorQuestions();
// Whether the host processor has AVX2 (and the system saves its registers):
// where not, the kWithAvx2 tests cannot run.
bool HostHasAvx2();

// Counts back to zero, nothing refused, no delay, the widest processor.
// Storage still handed out is not forgotten: it must be given back before
// Reset.
void Reset();

}  // namespace countingplatform
