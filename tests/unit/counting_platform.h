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

// Counts back to zero, nothing refused, no delay, SSE2 present. Storage still handed out is
// not forgotten: it must be given back before Reset.
void Reset();

}  // namespace countingplatform
