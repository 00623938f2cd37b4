#!/bin/sh
# morvalin-bind.exe started with a console of its own, as Explorer starts it
# for files dropped on it or a double-click: it shows the report, asks, binds
# in place with backups and both DLLs beside, or shows the help, and waits for
# a key before its window would close. From a command prompt nothing of that
# changes. Under Wine, a program started from a terminal has a console of its
# own (GetConsoleProcessList gives 1), and one that cmd /c starts shares
# cmd's; script(1) gives the tool a terminal, and each answer is typed once
# the tool asks for it, as a user would.
#   explorer_wine_test.sh BIND_EXE WINE_RUN WORK DLL HOST
# DLL is the build's morvalin.dll, with the bridge beside it.
set -u
bind_exe=$1 wine_run=$2 work=$3 dll=$4 host=$5
bridge=$(dirname "$dll")/morvalin-bridge.dll
rm -rf "$work" && mkdir -p "$work/tool" && cd "$work" || exit 2
cp "$bind_exe" "$dll" "$bridge" tool/
# The build's prefix and Wine's settings, as wine-run has them.
eval "$(sed -n 's/^export \(WINE[A-Z]*=\)/export \1/p' "$wine_run")"
export WINEDEBUG=-all
failures=0
pass() { printf 'ok: %s\n' "$*"; }
fail() { printf 'FAILED: %s\n' "$*"; failures=$((failures + 1)); }

# wait_for TEXT: until the tool has shown TEXT (at most a minute).
wait_for() {
    i=0
    until { tr -d '\r' <out.raw; } 2>/dev/null | sed 's/\x1b\[[0-9;?]*[A-Za-z]//g' | grep -qF "$1"; do
        i=$((i + 1))
        [ $i -le 600 ] || return 1
        sleep 0.1
    done
}
# answer PROMPT KEYS: KEYS typed once the tool has shown PROMPT, and typed
# again while it shows nothing more, so that a key that Wine's console loses
# (what is typed before it starts to read is dropped) cannot leave the tool
# waiting until the session's timeout.
answer() {
    wait_for "$1" || return 1
    tries=0
    while [ $tries -lt 10 ]; do
        shown=$(wc -c <out.raw)
        printf "$2"
        i=0
        while [ $i -lt 30 ]; do
            [ "$(wc -c <out.raw)" -gt "$shown" ] && return 0
            i=$((i + 1))
            sleep 0.1
        done
        tries=$((tries + 1))
    done
    return 1
}
# session COMMAND PROMPT KEYS [PROMPT KEYS...]: COMMAND on a terminal of its
# own, as wide as no line of the test wraps, each KEYS typed once PROMPT is
# shown; what it showed, escapes and carriage returns taken out, in out.txt;
# its exit code back.
session() {
    command=$1
    shift
    rm -f out.raw
    while [ $# -ge 2 ]; do
        answer "$1" "$2"
        shift 2
    done | timeout 120 script -qefc "stty cols 250; $command" out.raw >/dev/null 2>&1
    rc=$?
    tr -d '\r' <out.raw | sed 's/\x1b\[[0-9;?]*[A-Za-z]//g; s/\x1b[()][0-9A-B]//g' >out.txt
    return $rc
}
fresh() { rm -rf app && mkdir app && cp "$host" app/app.exe; }

# A double-click: the help, then the key.
session "wine tool/morvalin-bind.exe" "Press a key" '\r'; rc=$?
[ "$rc" = 0 ] && grep -q "^Usage: morvalin-bind" out.txt && grep -q "^Press a key to close this window.$" out.txt &&
    pass "a double-click: the help, and a key to close" || fail "a double-click ($rc): $(cat out.txt)"

# A folder dropped on it, and the user goes on.
fresh
session "wine tool/morvalin-bind.exe app" "Go on? [y/N]" 'y\r' "Press a key" '\r'; rc=$?
[ "$rc" = 0 ] && grep -q "^To bind (1):" out.txt && grep -q "^Written in place: 1 file(s)$" out.txt &&
    grep -q "^Copied .*tool.morvalin.dll to app.morvalin.dll$" out.txt &&
    grep -q "^Copied .*tool.morvalin-bridge.dll to app.morvalin-bridge.dll$" out.txt && cmp -s app/app.exe.orig "$host" &&
    ! cmp -s app/app.exe "$host" && cmp -s app/morvalin.dll "$dll" && cmp -s app/morvalin-bridge.dll "$bridge" &&
    pass "a folder dropped: the report, asked, bound in place with the backup and both DLLs" ||
    fail "a folder dropped, and y ($rc): $(cat out.txt); app: $(ls app | paste -sd' ' -)"
# The same folder once more: nothing left to bind, nothing asked.
session "wine tool/morvalin-bind.exe app" "Press a key" '\r'; rc=$?
[ "$rc" = 0 ] && grep -q "^Nothing to bind.$" out.txt && ! grep -q "Go on?" out.txt &&
    pass "dropped again: nothing to bind, nothing asked" || fail "dropped again ($rc): $(cat out.txt)"

# A file dropped, and the user does not go on.
fresh
session "wine tool/morvalin-bind.exe app/app.exe" "Go on? [y/N]" 'n\r' "Press a key" '\r'; rc=$?
[ "$rc" = 1 ] && grep -q "^app.app.exe: 32-bit program$" out.txt && grep -q "^Nothing was written.$" out.txt &&
    cmp -s app/app.exe "$host" && [ "$(ls app)" = app.exe ] &&
    pass "a file dropped, and no: nothing written, exit 1" || fail "a file dropped, and n ($rc): $(cat out.txt)"

# From a command prompt the console is cmd's too: the run as asked, no
# question, no key.
fresh
session "wine cmd /c tool\\\\morvalin-bind.exe app"; rc=$?
[ "$rc" = 1 ] && grep -q "^To bind (1):" out.txt && ! grep -q "Go on?\|Press a key" out.txt && [ "$(ls app)" = app.exe ] &&
    pass "from a command prompt: the report alone, exit 1" || fail "from a command prompt ($rc): $(cat out.txt)"

printf '%s failure(s)\n' "$failures"
[ "$failures" = 0 ]
