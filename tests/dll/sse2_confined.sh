#!/bin/sh
# Disassembles the DLL and holds its vector instructions to the kernels that
# run only where the processor has their set:
#   - SSE and SSE2 (xmm registers, MMX registers, the fences, MXCSR,
#     non-temporal stores and prefetches) only inside functions named *Sse2*
#     or *Avx2* (an AVX2 kernel encodes its 128-bit work as AVX);
#   - AVX and AVX2 (ymm registers, and any VEX-encoded instruction: a
#     mnemonic v... on xmm or ymm registers, vzeroupper) only inside functions
#     named *Avx2*;
#   - an *Avx2* function leaves no 256-bit register dirty at a ret, or at a
#     call of a function that is not an AVX2 kernel: it runs vzeroupper first,
#     so that SSE code after it does not pay for the upper halves;
#   - an *Avx2* function that keeps 256-bit values in its stack frame
#     realigns its stack to 32 bytes first (and $0xffffffe0,%esp), since the
#     DLL's callers promise 4 bytes only.
# It also fails if the kernels hold no such instruction, so that it cannot
# pass on a DLL without symbols; with --no-avx2 (the build without AVX2
# kernels) no AVX instruction and no *Avx2* function may be there at all;
# with --no-simd (the bridge, which has no kernels) no vector instruction of
# either kind, anywhere.
#   sse2_confined.sh OBJDUMP DLL [--no-avx2 | --no-simd]
set -eu
objdump=$1
dll=$2
avx2=yes
simd=yes
[ "${3:-}" = --no-avx2 ] && avx2=no
[ "${3:-}" = --no-simd ] && avx2=no && simd=no
listing=$(mktemp)
trap 'rm -f "$listing"' EXIT
"$objdump" -d --no-show-raw-insn "$dll" >"$listing"
awk -v avx2="$avx2" -v simd="$simd" '
    function report(what) { bad++; if (bad <= 20) print what }
    # A kernel of the set: named for it, and not the platform question
    # (ProcessorHasAvx2), which runs everywhere.
    function kernel(name, set) { return simd == "yes" && name ~ set && name !~ /ProcessorHas/ }
    function close_function() {
        if (kernel(fn, "Avx2") && stack32 && !realigned)
            report("AVX2 kernel " fn " keeps 256-bit values on a stack it does not realign")
    }
    /^[0-9a-f]+ <[^>]*>:$/ {
        close_function()
        fn = $2; dirty = 0; stack32 = 0; realigned = 0; functions++
        if (kernel(fn, "Avx2")) avx2functions++
        next
    }
    /^ *[0-9a-f]+:\t/ {
        line = $0
        sub(/^ *[0-9a-f]+:\t/, "", line)
        mnemonic = line
        sub(/[ \t].*/, "", mnemonic)
        avx = line ~ /%ymm/ || mnemonic ~ /^vzero/ || (mnemonic ~ /^v/ && line ~ /%xmm/)
        sse = line ~ /%xmm|%mm[0-7]|fence|mxcsr|movnt|prefetch/
        if (avx) {
            if (kernel(fn, "Avx2")) avxkernel++
            else report("AVX outside the AVX2 kernels, in " fn ": " line)
        } else if (sse) {
            if (kernel(fn, "Sse2") || kernel(fn, "Avx2")) ssekernel++
            else report("SSE outside the kernels, in " fn ": " line)
        }
        if (kernel(fn, "Avx2")) {
            if (line ~ /%ymm/) dirty = 1
            if (mnemonic ~ /^vzero/) dirty = 0
            if (line ~ /%ymm/ && line ~ /\(%esp\)|\(%ebp\)|%esp,|%ebp,/) stack32 = 1
            if (line ~ /^and +\$0xffffffe0,%esp/) realigned = 1
            if (dirty && mnemonic ~ /^ret/) report("AVX2 kernel " fn " returns without vzeroupper")
            if (dirty && mnemonic ~ /^call/ && line !~ /Avx2/)
                report("AVX2 kernel " fn " calls out without vzeroupper: " line)
        }
    }
    END {
        close_function()
        if (simd == "no" && functions == 0) report("no function in the disassembly: no symbols")
        if (simd == "yes" && ssekernel == 0) report("no SSE instruction in any *Sse2* function: no symbols, or no kernels")
        if (avx2 == "yes" && avxkernel == 0) report("no AVX instruction in any *Avx2* function: no symbols, or no kernels")
        if (avx2 == "no" && avx2functions > 0) report(avx2functions " *Avx2* functions in a build without AVX2 kernels")
        if (bad > 0) { print bad " faults"; exit 1 }
        if (simd == "no") print functions " functions, no SSE or AVX instruction in any"
        else print ssekernel " SSE instructions inside the kernels, " (avxkernel + 0) " AVX instructions inside the *Avx2* kernels, none outside"
    }' "$listing"
