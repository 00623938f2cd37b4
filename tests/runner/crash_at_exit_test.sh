#!/bin/sh
# crash_at_exit_test.sh RUNNER: the runner with wine_dies_at_exit.sh in the
# place of wine. A run that did its work and then died of SIGSEGV, with no
# exception raised, is run once more, and passes if that run does; a second
# death, or a death before the work was done, fails.
runner=$1
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cp "$here/wine_dies_at_exit.sh" "$work/wine"
chmod +x "$work/wine"
failures=0

# check NAME DEATHS SILENT EXPECTED_STATUS TEXT: the runner's status, and a
# line of what it printed.
check() {
    rm -f "$work/runs"
    PATH="$work:$PATH" FAKE_WINE_RUNS="$work/runs" FAKE_WINE_DEATHS=$2 FAKE_WINE_SILENT=$3 \
        "$runner" --googletest program.exe >"$work/out" 2>&1
    rc=$?
    if [ "$rc" -eq "$4" ] && grep -qF "$5" "$work/out"; then
        echo "ok: $1 (status $rc, runs $(cat "$work/runs"))"
    else
        echo "FAIL: $1: status $rc, wanted $4 and \"$5\" in:"
        cat "$work/out"
        failures=$((failures + 1))
    fi
}

check "one death after the work: run once more, and pass" 1 0 0 "running it once more"
check "two deaths: fail" 2 0 139 "exited with code 139"
check "a death before the work was done: fail at once" 1 1 139 "exited with code 139"
[ "$failures" -eq 0 ]
