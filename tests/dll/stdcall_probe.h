// The stack probe of stdcall_probe.S, for the tests that call an export
// the way a stdcall caller does and look at what it did to the stack.
#pragma once

#include <gtest/gtest.h>
#include <windows.h>

#include <stdint.h>

struct ProbeResult {
    uint32_t eax;
    int32_t espDrift;
    uint32_t ebx, esi, edi;
};
static_assert(sizeof(ProbeResult) == 20, "layout shared with the assembly");

extern "C" void ProbeStdcall(const void *fn, const uint32_t *args, uint32_t count, ProbeResult *out, uint32_t offset);

namespace dlltest {

// What the probe puts in the callee-saved registers before the call.
inline constexpr uint32_t kEbxSentinel = 0x5EB1A5ED;
inline constexpr uint32_t kEsiSentinel = 0x51DEC0DE;
inline constexpr uint32_t kEdiSentinel = 0xD15EA5ED;

// The callee removed exactly `bytes` of arguments and kept EBX, ESI and EDI.
inline void ExpectBalanced(const ProbeResult &r, uint32_t bytes) {
    EXPECT_EQ(r.espDrift, 0) << "callee removed " << static_cast<int32_t>(bytes) - r.espDrift << " bytes, not "
                             << bytes;
    EXPECT_EQ(r.ebx, kEbxSentinel);
    EXPECT_EQ(r.esi, kEsiSentinel);
    EXPECT_EQ(r.edi, kEdiSentinel);
}

}  // namespace dlltest
