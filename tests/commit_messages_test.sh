#!/bin/sh
# scripts/check-commits on the checkout's own history, which must pass, and
# on a scratch history that shows what it must refuse: a subject over 72
# characters, a subject run on into a second line, a commit without a body;
# and what it must let be: the history before the rule, a merge without a
# body, a subject of exactly 72 characters of which some are not ASCII.
#   commit_messages_test.sh SOURCE_DIR WORK_DIR
set -u
src=$1 work=$2
check=$src/scripts/check-commits
failures=0
pass() { echo "ok: $*"; }
fail() { echo "FAILED: $*"; failures=$((failures + 1)); }

rm -rf "$work" && mkdir -p "$work" && cd "$work" || exit 2
(cd "$src" && sh "$check") >own.txt 2>&1 && pass "this checkout: $(tail -1 own.txt)" ||
    fail "this checkout: $(cat own.txt)"

g() { git -c user.name=Test -c user.email=test@example.org -c commit.gpgsign=false "$@"; }
commit() { # MESSAGE: an empty commit with MESSAGE, one second after the one before
    at=$((at + 1))
    GIT_COMMITTER_DATE="@$at +0000" GIT_AUTHOR_DATE="@$at +0000" g commit -q --allow-empty -m "$1"
}
at=1800000000
long=$(printf 'x%.0s' $(seq 1 73))
g init -q -b main repo && cd repo || exit 2
commit "$long (before the rule: as it is)"
commit "Start the rule

Why."
base=$(git rev-parse HEAD)
commit "Add a feature

Because users asked."
# 72 characters, "ä" being one of them.
commit "$(printf 'ä%.0s' $(seq 1 12))$(printf 'y%.0s' $(seq 1 60))

Why not."
g checkout -q -b side
commit "Mend a thing

For a reason."
g checkout -q main
at=$((at + 1))
GIT_COMMITTER_DATE="@$at +0000" g merge -q --no-ff -m "Merge side" side
sh "$check" --from "$base" >good.txt 2>&1 && grep -q "4 commit(s) after .*, 0 out of form" good.txt &&
    pass "a history in form: $(tail -1 good.txt)" || fail "a history in form: $(cat good.txt)"

for case in "${long}

Why.|of 73 characters" "Two lines
of a subject

Why.|no blank line" "No body|no body"; do
    message=${case%|*} wanted=${case##*|}
    g checkout -q -b "case-$at" main
    commit "$message"
    sh "$check" --from "$base" >bad.txt 2>&1
    rc=$?
    [ "$rc" = 1 ] && grep -q "$wanted" bad.txt && grep -q "1 out of form" bad.txt &&
        pass "refused: $(head -1 bad.txt)" || fail "'$message' gave $rc: $(cat bad.txt)"
    g checkout -q main
done

echo "$failures failure(s)"
[ "$failures" = 0 ]
