#!/bin/sh
# A program whose bridge sits under another DLL's name ends: it does not hang.
#  - The bridge saved in the place of morvalin.dll, so that it imports from
#    itself: the loader cannot resolve its forwarders (each leads back to
#    itself) and ends the program, whether the program talks to the bridge or
#    to morvalin.dll directly; no call of the bridge's own goes round either
#    (bridge_loops_test).
#  - The bridge saved as kernel32.dll and as user32.dll beside the program:
#    the loader keeps the system's, and the program answers as it does with
#    the bridge where it belongs.
#   renamed_test.sh WINE_RUN BRIDGE LIBRARY BOUND_PROGRAM DIRECT_PROGRAM WORK_DIR
set -u
wine_run=$1 bridge=$2 library=$3 bound=$4 direct=$5 work=$6
rm -rf "$work" && mkdir -p "$work" || exit 2
failures=0
pass() { echo "ok: $*"; }
fail() { echo "FAILED: $*"; failures=$((failures + 1)); }

# run FOLDER PROGRAM: runs it within two minutes; its exit code in $rc.
run() {
    timeout 120 "$wine_run" "$1/$(basename "$2")" >"$1/out.txt" 2>&1
    rc=$?
}

layout() { # FOLDER PROGRAM: the program, the bridge and the library
    mkdir -p "$work/$1"
    cp "$2" "$bridge" "$library" "$work/$1/"
}

layout right "$bound"
run "$work/right" "$bound"
[ "$rc" = 0 ] && grep -q "^fix GetACP() = 1257;" "$work/right/out.txt" && pass "in its place, the bridge answers" ||
    fail "the bridge in its place ($rc): $(cat "$work/right/out.txt")"

for program in "$bound" "$direct"; do
    name=as-library-$(basename "$program" .exe)
    layout "$name" "$program"
    cp "$bridge" "$work/$name/morvalin.dll"
    run "$work/$name" "$program"
    if [ "$rc" = 124 ]; then
        fail "$(basename "$program") with the bridge as morvalin.dll hangs"
    elif [ "$rc" = 0 ]; then
        fail "$(basename "$program") with the bridge as morvalin.dll ran as if nothing were wrong"
    else
        pass "$(basename "$program") with the bridge as morvalin.dll ends ($rc)"
    fi
done

layout as-system "$bound"
cp "$bridge" "$work/as-system/kernel32.dll"
cp "$bridge" "$work/as-system/user32.dll"
run "$work/as-system" "$bound"
[ "$rc" = 0 ] && cmp -s "$work/as-system/out.txt" "$work/right/out.txt" &&
    pass "beside copies named kernel32.dll and user32.dll, the same answers" ||
    fail "with copies named kernel32.dll and user32.dll ($rc): $(cat "$work/as-system/out.txt")"

echo "$failures failure(s)"
[ "$failures" = 0 ]
