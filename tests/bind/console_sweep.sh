#!/bin/sh
# The console-program sweep: Wine's own console programs that import names
# that morvalin-bind binds, each run with /? as it is and bound, with its
# output to files (no console) and on a terminal (a pseudo-terminal that
# script(1) makes). Bound through the bridge (the tool's default), every
# program that prints something must print the same bytes, with the same
# exit code, both ways; bound with --direct the same is counted, for
# comparison, since morvalin.dll refuses the console's code page by design.
# Not one of the tests: it takes a few minutes, and its inputs are whatever
# Wine holds.
#   tests/bind/console_sweep.sh [BUILD [SCRATCH]]
# BUILD is a windows build (default build/windows), for its Linux tool
# (bind-host/morvalin-bind) and bin/morvalin.dll with the bridge beside it;
# SCRATCH (default BUILD/console-sweep) is emptied and holds the copies, a
# Wine prefix of its own, and the results: results.txt, one line a
# program, and the counts that it prints. The exit code is 0 when every
# program that prints through the bridge prints the same.
#
# Each program runs from one folder of its own, which some print, the
# original and its bound copies in turn under the same name, each with its
# "Wine builtin DLL" mark cleared (sweep_support.sh): Wine would otherwise
# run its own file from its folder.
set -u
root=$(cd "$(dirname "$0")/../.." && pwd)
build=$(cd "${1:-$root/build/windows}" && pwd) || exit 2
scratch=${2:-$build/console-sweep}
tool=$build/bind-host/morvalin-bind
dll=$build/bin/morvalin.dll
bridge=$build/bin/morvalin-bridge.dll
command -v script >/dev/null && command -v jq >/dev/null ||
    { echo "console_sweep: needs script (util-linux) and jq" >&2; exit 2; }
[ -x "$tool" ] && [ -f "$dll" ] && [ -f "$bridge" ] ||
    { echo "console_sweep: needs a windows build ($tool, $dll, $bridge)" >&2; exit 2; }
rm -rf "$scratch" && mkdir -p "$scratch/run" && cd "$scratch" || exit 2
scratch=$(pwd)

. "$root/tests/bind/sweep_support.sh"
start_wine wineboot.txt

# tty_run DIR NAME AS: DIR/NAME /? on a terminal, where file_run
# (sweep_support.sh) runs it with no console: all it wrote there in AS.tty
# (without the lines of script's own at the start and end), the exit code
# in AS.tty.rc.
tty_run() {
    (cd "$1" && exec script -q -e -c "timeout 20 wine ./$2 /?" "$3.typescript") </dev/null >/dev/null 2>&1
    echo $? >"$3.tty.rc"
    sed '1d; $d' "$3.typescript" >"$3.tty"
}
# same A B: the same output and exit code, both ways.
same_file() { cmp -s "$1.out" "$2.out" && cmp -s "$1.err" "$2.err" && cmp -s "$1.rc" "$2.rc"; }
same_tty() { cmp -s "$1.tty" "$2.tty" && cmp -s "$1.tty.rc" "$2.tty.rc"; }

# The console programs (a DLL named .exe, as ntoskrnl.exe is, is none), and
# those of them that import a name that binding through the bridge moves.
consoles=0
: >programs.txt
for path in "$wine_windows"/*.exe; do
    console "$path" && ! dll_file "$path" || continue
    consoles=$((consoles + 1))
    "$tool" --check --json "$path" >check.json 2>/dev/null
    names=$(jq -r '[.names | to_entries[] | select(any(.value[]; .status == "to bind")) | .key] | join(",")' check.json)
    [ -n "$names" ] && echo "$path|$names" >>programs.txt
done

: >results.txt
while IFS='|' read -r path names; do
    name=$(basename "$path")
    base=${name%.exe}
    mkdir -p "run/$base/here" && cd "run/$base" || exit 2
    "$tool" "$path" -o bridge.exe >bridge.bind 2>&1 && "$tool" "$path" -o direct.exe --direct >direct.bind 2>&1 ||
        { cd "$scratch" && echo "$name|$names|binding failed: $(tail -1 "run/$base/bridge.bind")" >>results.txt; continue; }
    cp "$dll" "$bridge" here/
    for build in original bridge direct; do
        if [ "$build" = original ]; then cp "$path" "here/$name"; else cp "$build.exe" "here/$name"; fi
        unmark "here/$name"
        file_run here "$name" "$scratch/run/$base/$build"
        tty_run here "$name" "$scratch/run/$base/$build"
    done
    cd "$scratch" || exit 2
    r=run/$base
    orc=$(cat "$r/original.rc")
    # timeout's own exit codes: the program ran out of time.
    if [ "$orc" = 124 ] || [ "$orc" = 137 ]; then
        echo "$name|$names|the original did not finish in 20 s" >>results.txt
        continue
    fi
    line="$name|$names"
    grep -q '\\morvalin-bridge\.dll" at [0-9A-Fa-f]*: native' "$r/bridge.dlls" || line="$line|THE BRIDGE NOT LOADED"
    # With --direct a program that imports none of the seventeen has
    # nothing to bind, and runs as it is.
    if cmp -s "$path" "$r/direct.exe"; then
        line="$line|--direct: nothing to bind"
    elif ! grep -q '\\morvalin\.dll" at [0-9A-Fa-f]*: native' "$r/direct.dlls"; then
        line="$line|MORVALIN.DLL NOT LOADED (--direct)"
    fi
    for way in file tty; do
        if [ "$way" = file ]; then
            [ -s "$r/original.out" ] || [ -s "$r/original.err" ] && prints=yes || prints=no
        else
            # Wine's console hides and shows the cursor whether or not a
            # program prints.
            [ -n "$(sed 's/\x1b\[[0-9;?]*[A-Za-z]//g' "$r/original.tty" | tr -d ' \r\n')" ] && prints=yes || prints=no
        fi
        line="$line|$way: prints $prints"
        for build in bridge direct; do
            if same_$way "$r/original" "$r/$build"; then line="$line, $build same"; else line="$line, $build differs"; fi
        done
    done
    echo "$line" >>results.txt
done <programs.txt

# The counts.
count() { grep -c -- "$1" results.txt; }
# printing WAY WHAT: of the programs that print something WAY (file or tty),
# how many are WHAT ("bridge same", ...).
printing() { grep -- "$1: prints yes" results.txt | grep -c -- "$1: prints yes, $2"; }
echo "Wine's console programs: $consoles; importing names that binding through the bridge moves: $(wc -l <programs.txt)"
echo "  of those, bound: $(grep -vc 'binding failed' results.txt); finished with /?: $(grep -vc 'did not finish\|binding failed' results.txt)," \
    "of which --direct binds $(grep -v 'did not finish\|binding failed' results.txt | grep -vc 'nothing to bind')"
grep 'did not finish\|binding failed\|NOT LOADED' results.txt | sed 's/^/  /'
for way in file tty; do
    [ "$way" = file ] && label="with no console (output to files)" || label="on a terminal (script)"
    printed=$(count "$way: prints yes")
    bridge_same=$(printing "$way" "bridge same")
    direct_same=$(printing "$way" "bridge [a-z]*, direct same")
    echo "$label: $printed print something; the same bytes and exit code through the bridge: $bridge_same," \
        "with --direct: $direct_same"
    grep -- "$way: prints yes, bridge differs" results.txt | cut -d'|' -f1 | sed "s/^/  differs through the bridge ($way): /"
done
! grep -q 'prints yes, bridge differs\|NOT LOADED\|binding failed' results.txt
