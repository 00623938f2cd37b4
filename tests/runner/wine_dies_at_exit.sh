#!/bin/sh
# Stands in for wine in crash_at_exit_test.sh: prints what a GoogleTest
# program of one passing test prints (nothing with FAKE_WINE_SILENT=1), then
# dies of SIGSEGV as Wine does when it crashes at process exit, the first
# FAKE_WINE_DEATHS times that it is run (counted in the file FAKE_WINE_RUNS).
runs=$(($(cat "$FAKE_WINE_RUNS" 2>/dev/null || echo 0) + 1))
echo "$runs" >"$FAKE_WINE_RUNS"
if [ "${FAKE_WINE_SILENT-}" != 1 ]; then
    echo "[==========] 1 test from 1 test suite ran. (0 ms total)"
    echo "[  PASSED  ] 1 test."
fi
[ "$runs" -gt "$FAKE_WINE_DEATHS" ] || kill -s SEGV $$
exit 0
