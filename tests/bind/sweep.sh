#!/bin/sh
# The sweep: morvalin-bind on every 32-bit PE file that the machine's
# packages carry. Not one of the tests: it takes minutes, and its inputs are
# whatever the installed packages hold.
#   tests/bind/sweep.sh [BUILD [SCRATCH]]
# BUILD is a windows build (default build/windows), for its Linux tool
# (bind-host/morvalin-bind), morvalin.dll and the bridge; SCRATCH (default BUILD/sweep)
# is emptied and holds the copies, a Wine prefix of its own, and the
# results: results.txt, one line a file, and the counts that it prints.
#
# Each file, once for each content (Wine's i386 programs and DLLs, the
# prefix's system32, mingw's i686 files, NSIS's stubs, plug-ins and tools,
# win32-loader.exe), is bound with -o (through the bridge, the tool's
# default); a bound copy is restored and compared
# byte for byte, bound again (which must change nothing) and read by
# llvm-readobj. Wine's command-line programs are run with /? under Wine,
# the original and the bound copy alike, and their exit codes and output
# compared. Wine runs a file that carries its "Wine builtin DLL" mark from
# its own folder instead, so both run copies have the mark cleared (16
# bytes of the DOS stub, which binding does not touch): they run as the
# files they are.
set -u
root=$(cd "$(dirname "$0")/../.." && pwd)
build=$(cd "${1:-$root/build/windows}" && pwd) || exit 2
scratch=${2:-$build/sweep}
tool=$build/bind-host/morvalin-bind
dll=$build/bin/morvalin.dll
bridge=$build/bin/morvalin-bridge.dll
readobj=$(command -v llvm-readobj || command -v llvm-readobj-14)
[ -x "$tool" ] && [ -f "$dll" ] && [ -f "$bridge" ] && [ -n "$readobj" ] ||
    { echo "sweep: needs a windows build ($tool, $dll, $bridge) and llvm-readobj" >&2; exit 2; }
rm -rf "$scratch" && mkdir -p "$scratch/bound" "$scratch/log" "$scratch/run" && cd "$scratch" || exit 2
scratch=$(pwd)

. "$root/tests/bind/sweep_support.sh"
start_wine log/wineboot.txt

# Whether FILE is a 32-bit x86 PE image: "MZ", then at e_lfanew "PE\0\0",
# machine 0x14c and the PE32 optional header.
pe32() {
    [ "$(od -An -c -N2 "$1" 2>/dev/null | tr -d ' ')" = MZ ] || return 1
    at=$(od -An -tu4 -j60 -N4 "$1" | tr -d ' ')
    [ -n "$at" ] && [ "$(od -An -tx1 -j "$at" -N6 "$1" 2>/dev/null | tr -d ' ')" = 504500004c01 ] &&
        [ "$(od -An -tx1 -j $((at + 24)) -N2 "$1" 2>/dev/null | tr -d ' ')" = 0b01 ]
}

# The files, by source, each content once.
{
    find "$wine_windows" -type f | sort | sed 's/^/wine|/'
    find "$WINEPREFIX/drive_c/windows/system32" -type f | sort | sed 's/^/prefix|/'
    find /usr/i686-w64-mingw32 /usr/lib/gcc/i686-w64-mingw32 -type f | sort | sed 's/^/mingw|/'
    find /usr/share/nsis /usr/share/win32 -type f | sort | sed 's/^/nsis|/'
} >candidates.txt
: >files.txt
found=0
while IFS='|' read -r source path; do
    pe32 "$path" || continue
    found=$((found + 1))
    sum=$(cksum <"$path")
    grep -qF "|$sum" files.txt 2>/dev/null && continue
    echo "$source|$path|$sum" >>files.txt
done <candidates.txt

# Binding, restoring, binding again.
: >results.txt
n=0
while IFS='|' read -r source path sum; do
    n=$((n + 1))
    name=$(basename "$path")
    out=bound/$n-$name
    "$tool" "$path" -o "$out" >"log/$n.txt" 2>"log/$n.err"
    rc=$?
    if [ "$rc" = 2 ]; then
        reason=$(head -1 "log/$n.err" | sed "s|^morvalin-bind: $path: ||; s/ (.*//; s/: .*//")
        echo "$source|$path|refused: $reason" >>results.txt
        continue
    elif [ "$rc" != 0 ]; then
        echo "$source|$path|tool failed: exit $rc $(head -1 "log/$n.err")" >>results.txt
        continue
    fi
    if grep -q '^Skipped: \.NET' "log/$n.txt"; then
        outcome="skipped: .NET"
    elif cmp -s "$path" "$out"; then
        outcome="nothing to bind"
    else
        outcome=bound
        "$tool" --restore "$out" -o "bound/$n.restored" >/dev/null 2>"log/$n.restore" && cmp -s "$path" "bound/$n.restored" ||
            outcome="$outcome; RESTORE DIFFERS $(head -1 "log/$n.restore")"
        "$tool" "$out" -o "bound/$n.again" >/dev/null 2>"log/$n.again" && cmp -s "$out" "bound/$n.again" ||
            outcome="$outcome; BINDING AGAIN CHANGED IT $(head -1 "log/$n.again")"
        "$readobj" --coff-imports "$out" >/dev/null 2>"log/$n.readobj" || outcome="$outcome; LLVM-READOBJ FAILED"
        rm -f "bound/$n.restored" "bound/$n.again"
        if [ "$source" = wine ] && [ "${name##*.}" = exe ] && console "$path" && ! dll_file "$path"; then
            echo "$n|$path|$out" >>to-run.txt
        fi
    fi
    echo "$source|$path|$outcome" >>results.txt
done <files.txt

# Wine's command-line programs, the original and the bound copy, each with
# Wine's record of the DLLs it loaded (which shows that the bound copy ran
# with the bridge). Both run from the same folder, which some print.
: >runs.txt
[ -e to-run.txt ] || : >to-run.txt
while IFS='|' read -r n path out; do
    name=$(basename "$path")
    mkdir -p "run/$n/here"
    cp "$path" "run/$n/here/$name" && unmark "run/$n/here/$name"
    file_run "run/$n/here" "$name" "run/$n/original"
    orc=$(cat "run/$n/original.rc")
    # timeout's own exit codes: the program ran out of time.
    if [ "$orc" = 124 ] || [ "$orc" = 137 ]; then
        echo "$path|the original did not finish in 20 s" >>runs.txt
        continue
    fi
    cp "$out" "run/$n/here/$name" && unmark "run/$n/here/$name" && cp "$dll" "$bridge" "run/$n/here/"
    file_run "run/$n/here" "$name" "run/$n/bound"
    brc=$(cat "run/$n/bound.rc")
    if ! grep -q 'morvalin-bridge\.dll" at [0-9A-Fa-f]*: native' "run/$n/bound.dlls"; then
        result="the bound copy did not load the bridge (exit $brc)"
    elif [ "$brc" != "$orc" ]; then
        result="exit code differs ($orc, bound $brc)"
    elif cmp -s "run/$n/original.out" "run/$n/bound.out" && cmp -s "run/$n/original.err" "run/$n/bound.err"; then
        result="same exit code and output"
    else
        result="same exit code; output differs"
    fi
    echo "$path|$result" >>runs.txt
done <to-run.txt

# The counts.
echo "32-bit PE files: $found, $(wc -l <files.txt) of them distinct, by source:"
cut -d'|' -f1 files.txt | sort | uniq -c | sed 's/^/  /'
echo "binding (-o), by outcome:"
cut -d'|' -f3 results.txt | sed 's/;.*//' | sort | uniq -c | sort -rn | sed 's/^/  /'
echo "by source and outcome:"
awk -F'|' '{ sub(/;.*/, "", $3); print $1 ": " $3 }' results.txt | sort | uniq -c | sed 's/^/  /'
bound=$(grep -c '|bound' results.txt)
echo "of the $bound bound copies: restored byte for byte $(grep -c '|bound$' results.txt) without a fault;" \
    "faults: $(grep -c '|bound;' results.txt)"
grep '|bound;\|tool failed' results.txt | sed 's/^/  FAULT: /'
echo "Wine's command-line programs run with /?: $(wc -l <runs.txt)"
cut -d'|' -f2 runs.txt | sed 's/ (.*//' | sort | uniq -c | sort -rn | sed 's/^/  /'
grep -v '|same exit code and output$' runs.txt | sed 's/^/  /'
! grep -q '|bound;\|tool failed' results.txt && ! grep -q 'did not load\|exit code differs' runs.txt
