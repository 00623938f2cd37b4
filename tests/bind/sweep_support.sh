# What the two sweeps (sweep.sh, console_sweep.sh) share, sourced by both
# once they are in their scratch folder: a Wine prefix of their own there,
# started and stopped with its own server, the run of a program with /?,
# and what they ask of PE files.

wine_windows=/usr/lib/i386-linux-gnu/wine/i386-windows

# start_wine LOG: the prefix SCRATCH/wineprefix made, its server kept for
# the run and stopped when the sweep ends; wineboot's output in LOG.
start_wine() {
    export WINEPREFIX="$scratch/wineprefix" WINEDEBUG=-all WINEDLLOVERRIDES='mscoree,mshtml=;winemenubuilder.exe=d'
    mkdir -p "$WINEPREFIX"
    wineserver -p
    trap 'wineserver -k' EXIT
    trap 'exit 130' INT TERM
    wine wineboot -i >"$1" 2>&1
}

# file_run DIR NAME AS: DIR/NAME /? run there with no console, its standard
# output and error in AS.out and AS.err, the DLLs it loaded (Wine's record
# of them, taken out of what it wrote to standard error) in AS.dlls, its
# exit code in AS.rc.
file_run() {
    (cd "$1" && WINEDEBUG=-all,+loaddll exec timeout 20 wine "./$2" '/?') </dev/null >"$3.out" 2>"$3.all"
    echo $? >"$3.rc"
    grep -a ':trace:loaddll:' "$3.all" >"$3.dlls"
    grep -av ':trace:loaddll:' "$3.all" >"$3.err"
}

# Whether FILE's subsystem is the console's (3).
console() {
    at=$(od -An -tu4 -j60 -N4 "$1" | tr -d ' ')
    [ "$(od -An -tu2 -j $((at + 24 + 68)) -N2 "$1" | tr -d ' ')" = 3 ]
}

# Whether FILE is a DLL (IMAGE_FILE_DLL in its characteristics), whatever
# its name: ntoskrnl.exe is one, and runs as no program.
dll_file() {
    at=$(od -An -tu4 -j60 -N4 "$1" | tr -d ' ')
    [ $(($(od -An -tu2 -j $((at + 22)) -N2 "$1" | tr -d ' ') & 0x2000)) != 0 ]
}

# Clears FILE's "Wine builtin DLL" mark (16 bytes of the DOS stub, which
# binding does not touch), so that Wine runs the file as it is instead of
# its own from its folder.
unmark() {
    if dd if="$1" bs=1 skip=64 count=16 2>/dev/null | grep -aqx 'Wine builtin DLL'; then
        dd if=/dev/zero of="$1" bs=1 seek=64 count=16 conv=notrunc 2>/dev/null
    fi
}
