#!/bin/sh
# Disassembles the DLL and checks that SSE and SSE2 instructions (xmm
# registers, MMX registers, the fences, MXCSR, non-temporal stores and
# prefetches) occur only inside functions named *Sse2*, the kernels that run
# only where the processor has SSE2; and that those kernels do hold them, so
# that the check cannot pass on a DLL without symbols.
#   sse2_confined.sh OBJDUMP DLL
set -eu
objdump=$1
dll=$2
listing=$(mktemp)
trap 'rm -f "$listing"' EXIT
"$objdump" -d --no-show-raw-insn "$dll" >"$listing"
awk '
    /^[0-9a-f]+ <[^>]*>:$/ { fn = $2; next }
    /^ *[0-9a-f]+:\t/ {
        if ($0 ~ /%xmm|%mm[0-7]|fence|mxcsr|movnt|prefetch/) {
            if (fn ~ /Sse2/) kernel++
            else { outside++; if (outside <= 20) print "SSE outside the kernels, in " fn ": " $0 }
        }
    }
    END {
        if (kernel == 0) { print "no SSE instruction in any *Sse2* function: no symbols, or no kernels"; exit 1 }
        if (outside > 0) { print outside " SSE instructions outside the kernels"; exit 1 }
        print kernel " SSE instructions, all inside the *Sse2* kernels"
    }' "$listing"
