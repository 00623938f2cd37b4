#!/bin/sh
# expect_failure.sh REASON RUNNER ARGUMENT...: the runner, given the
# arguments, must fail and name REASON as what was wrong.
reason=$1
shift
out=$(mktemp)
trap 'rm -f "$out"' EXIT
"$@" >"$out" 2>&1
rc=$?
cat "$out"
if [ "$rc" -eq 0 ]; then
    echo "expect_failure: the run passed; it should have failed with \"$reason\""
    exit 1
fi
if ! grep -qF "$reason" "$out"; then
    echo "expect_failure: the run failed (status $rc), but not with \"$reason\""
    exit 1
fi
echo "expect_failure: failed as it should (status $rc): $reason"
