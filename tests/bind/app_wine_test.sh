#!/bin/sh
# The example application, bound as a folder, runs under Wine with every
# module answering from morvalin.dll through the bridge (and with --direct
# from morvalin.dll alone), and is restored file for file; by the Linux
# command and by morvalin-bind.exe, which writes the same bytes.
#   app_wine_test.sh TOOL BIND_EXE WINE_RUN WORK APP DLL HOSTS DERIVE PLUGIN OSSLSIGNCODE OPENSSL HOLD_OPEN JQ
# APP is the example application folder as the build makes it, DLL the
# build's morvalin.dll, with morvalin-bridge.dll beside it.
set -u
tool=$1 bind_exe=$2 wine_run=$3 work=$4 app=$5 dll=$6 hosts=$7 derive=$8 plugin=$9
osslsigncode=${10} openssl=${11} hold_open=${12} jq=${13}
rm -rf "$work" && mkdir -p "$work" && cd "$work" || exit 2
failures=0
fail() { printf 'FAIL: %s\n' "$*"; failures=$((failures + 1)); }
pass() { printf 'ok: %s\n' "$*"; }

"$openssl" req -x509 -newkey rsa:2048 -nodes -keyout key.pem -out cert.pem -days 2 -subj /CN=morvalin-bind-test \
    2>/dev/null || { echo "FAIL: openssl"; exit 1; }
"$osslsigncode" sign -certs cert.pem -key key.pem -in "$plugin" -out signed.dll >/dev/null || { echo "FAIL: osslsigncode"; exit 1; }
# make_app DIR: the application, with a 64-bit helper, a .NET file and a
# DLL signed for the test beside it.
make_app() {
    mkdir -p "$1" && cp -R "$app/." "$1/" && mkdir -p "$1/tools" && cp signed.dll "$1/tools/" &&
        cp "$hosts/lld_host64.exe" "$1/helper64.exe" && "$derive" clr "$hosts/lld_host.exe" "$1/managed.exe"
}
# Every file under DIR with its hash (modes and times are the Linux tests'
# business: files that Wine writes take the modes Wine gives them).
hashes() { (cd "$1" && find . -type f | LC_ALL=C sort | while read -r f; do echo "$f $(cksum <"$f")"; done); }
without_copies() { grep -v '/morvalin\(-bridge\)\?\.dll '; }
# The copies of both DLLs in the folders DIR...
remove_copies() { for d in "$@"; do rm "$d/morvalin.dll" "$d/morvalin-bridge.dll" || return 1; done; }

# run_app DIR: app.exe of DIR, run in DIR; its lines in DIR.out.
run_app() {
    (cd "$1" && "$wine_run" ./app.exe) >"$1.raw" 2>&1
    rc=$?
    tr -d '\r' <"$1.raw" >"$1.out"
    return $rc
}
# The lines of a bound application: every module answers from morvalin.dll,
# through the bridge, whose own entry MultiByteToWideChar's slot holds (the
# others are forwarders, whose slots hold morvalin.dll's functions); and
# UTF-8, which the library refuses, converts as the system converts it.
bound_lines='app: greeting Tere!
app: GetSystemDefaultLangID 0425 from morvalin.dll
engine: GetUserDefaultLangID 0425 from morvalin.dll
engine: MultiByteToWideChar(0, E0) U+0105 from morvalin-bridge.dll
engine: MultiByteToWideChar(CP_UTF8, C3 A4) 1 U+00E4
spell: CharUpperA(FF B8) DF A8 from morvalin.dll
spell: IsCharAlphaA(C0) -1 from morvalin.dll'
# Bound with --direct: morvalin.dll alone, which converts no UTF-8.
direct_lines='app: greeting Tere!
app: GetSystemDefaultLangID 0425 from morvalin.dll
engine: GetUserDefaultLangID 0425 from morvalin.dll
engine: MultiByteToWideChar(0, E0) U+0105 from morvalin.dll
engine: MultiByteToWideChar(CP_UTF8, C3 A4) 0 U+0000
spell: CharUpperA(FF B8) DF A8 from morvalin.dll
spell: IsCharAlphaA(C0) -1 from morvalin.dll'
answers_from_morvalin() { # DIR WHAT [LINES]
    if run_app "$1" && [ "$(cat "$1.out")" = "${3:-$bound_lines}" ]; then
        pass "$2: every module answers from morvalin.dll$([ -n "${3:-}" ] || echo ", through the bridge")"
    else
        fail "$2: $(tr '\n' '|' <"$1.out")"
    fi
}
answers_from_system() { # DIR WHAT
    if run_app "$1" && [ "$(grep -c 'from morvalin' "$1.out")" = 0 ] && [ "$(grep -c ' from [a-z0-9]*32\.dll$' "$1.out")" = 5 ]; then
        pass "$2: the system answers: $(sed -n 2p "$1.out")"
    else
        fail "$2: $(tr '\n' '|' <"$1.out")"
    fi
}

make_app app || { echo "FAIL: make_app"; exit 1; }
h0=$(hashes app)
answers_from_system app "unbound"

# The Linux command: all or nothing, then the rest with --skip-refused.
"$tool" --in-place --copy-dll --dll-from "$dll" app >out.txt 2>err; rc=$?
[ "$rc" = 2 ] && [ "$(hashes app)" = "$h0" ] && grep -q "tools/signed.dll: signed file" err &&
    pass "--in-place refused for the signed DLL, nothing written" || fail "--in-place with a signed DLL ($rc): $(cat err)"
"$tool" --in-place --skip-refused --copy-dll --dll-from "$dll" app >bound.txt 2>err; rc=$?
[ "$rc" = 0 ] || fail "--in-place --skip-refused ($rc): $(cat err)"
answers_from_morvalin app "bound in place"
"$tool" --restore --in-place app >/dev/null 2>err; rc=$?
[ "$rc" = 0 ] && [ "$(hashes app | without_copies)" = "$h0" ] && pass "--restore --in-place: the tree file for file, but the copies" ||
    fail "--restore --in-place ($rc): $(cat err)"
answers_from_system app "restored"
remove_copies app app/plugins
# --strip-signature binds the signed DLL too.
"$tool" --in-place --strip-signature --no-backup --copy-dll --dll-from "$dll" app >/dev/null 2>err; rc=$?
"$tool" --check app >check.txt 2>&1; check_rc=$?
[ "$rc" = 0 ] && [ "$check_rc" = 0 ] && pass "--strip-signature: every program bound, --check exit 0" ||
    fail "--strip-signature ($rc, --check $check_rc): $(cat err check.txt)"
answers_from_morvalin app "bound with --strip-signature"
"$tool" --restore --in-place --no-backup app >/dev/null 2>err && remove_copies app app/plugins app/tools &&
    [ "$(hashes app)" = "$h0" ] && pass "restored again" || fail "restoring again: $(cat err)"
# -o: a runnable bound copy, the source untouched.
"$tool" app -o linux-out --skip-refused --copy-dll --dll-from "$dll" >/dev/null 2>err; rc=$?
[ "$rc" = 0 ] && [ "$(hashes app)" = "$h0" ] && pass "-o: the source tree untouched" || fail "-o ($rc): $(cat err)"
answers_from_morvalin linux-out "the copy that -o made"
answers_from_system app "the source beside the copy"
# --direct: morvalin.dll alone beside each program, and its answers alone.
"$tool" app -o direct-out --direct --skip-refused --copy-dll --dll-from "$dll" >/dev/null 2>err; rc=$?
[ "$rc" = 0 ] && [ ! -e direct-out/morvalin-bridge.dll ] && pass "--direct -o: morvalin.dll alone copied" ||
    fail "--direct -o ($rc): $(cat err)"
answers_from_morvalin direct-out "the copy that --direct -o made" "$direct_lines"
# The bridge's copy moved back to the direct binding, and back again.
"$tool" linux-out -o direct-again --direct --skip-refused --copy-dll --dll-from "$dll" >/dev/null 2>err &&
    "$tool" direct-again -o bridge-again --skip-refused --copy-dll --dll-from "$dll" >/dev/null 2>>err &&
    [ "$(hashes direct-again | without_copies)" = "$(hashes direct-out | without_copies)" ] &&
    [ "$(hashes bridge-again)" = "$(hashes linux-out)" ] && pass "from the bridge to --direct and back: the same files" ||
    fail "moving between the modes: $(cat err)"
answers_from_morvalin direct-again "moved to --direct" "$direct_lines"
answers_from_morvalin bridge-again "moved back to the bridge"

# morvalin-bind.exe: the same folder, by Windows paths, in a folder whose
# name is not ASCII (Wine takes the Unix command line in the locale's
# encoding), with morvalin.dll and the bridge beside the tool for --copy-dll.
cp "$bind_exe" "$dll" "$(dirname "$dll")/morvalin-bridge.dll" .
exe=./$(basename "$bind_exe")
exe_run() { # OUT ARG...: the tool under Wine, its output without CRs in OUT
    out=$1
    shift
    LC_ALL=C.UTF-8 "$wine_run" "$exe" "$@" >"$out.raw" 2>&1
    exe_rc=$?
    tr -d '\r' <"$out.raw" >"$out"
    return $exe_rc
}
windows() { printf 'Z:%s\\%s' "$(pwd | tr / '\\')" "$1"; }
name='Rakendus Põld'
make_app "$name" || fail "make_app $name"
exe_run exe-out.txt "$(windows "$name")" -o "$(windows 'väljund')" --skip-refused --copy-dll; rc=$?
[ "$rc" = 0 ] && [ "$(hashes väljund)" = "$(hashes linux-out)" ] && grep -q "^  Z:.*\\\\Rakendus Põld\\\\plugins\\\\spell.dll: " exe-out.txt &&
    pass "$exe -o: the same bytes as the Linux command, file for file" ||
    { fail "$exe -o ($rc): $(cat exe-out.txt)"; hashes väljund | diff - "$(hashes linux-out >l.txt; echo l.txt)" | head; }
answers_from_morvalin väljund "the copy that $exe made"
# In place, then restored: the same bytes as the Linux command's each time.
make_app linux-in-place && "$tool" --in-place --skip-refused --copy-dll --dll-from "$dll" linux-in-place >/dev/null 2>&1
exe_run exe-in-place.txt --in-place --skip-refused --copy-dll "$(windows "$name")"; rc=$?
[ "$rc" = 0 ] && [ "$(hashes "$name")" = "$(hashes linux-in-place)" ] && pass "$exe --in-place: the same bytes as the Linux command" ||
    fail "$exe --in-place ($rc): $(cat exe-in-place.txt)"
answers_from_morvalin "$name" "bound in place by $exe"
exe_run exe-restore.txt --restore --in-place "$(windows "$name")"; rc=$?
[ "$rc" = 0 ] && [ "$(hashes "$name" | without_copies)" = "$h0" ] && pass "$exe --restore --in-place: the tree file for file, but the copies" ||
    fail "$exe --restore --in-place ($rc): $(cat exe-restore.txt)"
# The report is the same with one thread and with all.
exe_run exe-check-1.txt --check --json -j 1 --skip-refused "$(windows "$name")"
exe_run exe-check-all.txt --check --json --skip-refused "$(windows "$name")"
cmp -s exe-check-1.txt exe-check-all.txt && grep -q '"file": "plugins\\\\spell.dll"' exe-check-1.txt &&
    pass "$exe --check --json: the same with -j 1 and all cores, paths relative to the folder" ||
    fail "$exe --check -j 1 and all differ: $(diff exe-check-1.txt exe-check-all.txt | head -5)"
# A file that cannot be replaced part way (another process holds the last
# one in order without sharing): every file already rewritten is put back.
remove_copies "$name" "$name/plugins"
h1=$(hashes "$name")
rm -f ready done
"$wine_run" "$hold_open" "$name/plugins/spell.dll" ready done >/dev/null 2>&1 &
waited=0
while [ ! -e ready ] && [ "$waited" -lt 300 ]; do sleep 0.1; waited=$((waited + 1)); done
if [ -e ready ]; then
    exe_run exe-held.txt --in-place --skip-refused "$(windows "$name")"; rc=$?
    touch done
    wait
    [ "$rc" = 2 ] && [ "$(hashes "$name")" = "$h1" ] && grep -q "plugins\\\\spell.dll: cannot put the new file in its place" exe-held.txt &&
        grep -q "every file rewritten before was put back" exe-held.txt && [ -z "$(find "$name" -name '*.mvbind-*')" ] &&
        pass "$exe with a file held part way: every file as it was" || fail "$exe with a file held ($rc): $(cat exe-held.txt)"
else
    fail "$(basename "$hold_open") did not take hold of spell.dll"
    touch done
    wait
fi

# Every entry of a folder is the file it is: names that the Win32 layer
# would alter (a trailing space or dot, NUL.exe, COM1.dll), made here on
# Linux, are read, bound, backed up and restored as they stand, x.exe and
# x.exe. apart; one FILE named with a trailing dot too. An entry that
# cannot be worked on is listed with its reason; names that differ only in
# case get a message that says so.
host=$hosts/lld_host.exe
odd_names='y.exe |x.exe.|x.exe|NUL.exe|COM1.dll'
rm -rf odd && mkdir odd && (IFS='|' && for n in $odd_names; do cp "$host" "odd/$n"; done)
exe_run odd-check.json --check --json "$(windows odd)"; rc=$?
[ "$rc" = 1 ] && [ "$("$jq" -r '[.files[] | .file + "=" + .outcome] | join("|")' odd-check.json)" = "COM1.dll=to bind|NUL.exe=to bind|x.exe=to bind|x.exe.=to bind|y.exe =to bind" ] &&
    pass "$exe --check: every odd name is the file it is" || fail "$exe --check of odd names ($rc): $(cat odd-check.json)"
exe_run odd-bind.txt --in-place "$(windows odd)"; rc=$?
bound_all=true
(IFS='|' && for n in $odd_names; do "$tool" --check "odd/$n" | head -1 | grep -q "bound by morvalin-bind" && cmp -s "odd/$n.orig" "$host"; done) ||
    bound_all=false
[ "$rc" = 0 ] && $bound_all && pass "$exe --in-place: each bound, each backup as its name stands: $(ls odd | grep orig | paste -sd'|' -)" ||
    fail "$exe --in-place of odd names ($rc): $(cat odd-bind.txt); $(ls odd | paste -sd'|' -)"
exe_run odd-restore.txt --restore --in-place "$(windows odd)"; rc=$?
[ "$rc" = 0 ] && [ "$(ls odd | paste -sd'|' -)" = "COM1.dll|NUL.exe|x.exe|x.exe.|y.exe " ] &&
    (IFS='|' && for n in $odd_names; do cmp -s "odd/$n" "$host" || exit 1; done) &&
    pass "$exe --restore --in-place: every file as it was, no backup left" || fail "$exe --restore of odd names ($rc): $(cat odd-restore.txt)"
exe_run one-dot.txt --in-place "$(windows odd)\\x.exe."; rc=$?
"$tool" --check odd/x.exe. | head -1 | grep -q "bound by morvalin-bind" && cmp -s odd/x.exe "$host" && cmp -s odd/x.exe..orig "$host" ||
    fail "$exe --in-place x.exe. did not bind x.exe. alone: $(ls odd | paste -sd'|' -)"
exe_run one-dot-restore.txt --restore --in-place "$(windows odd)\\x.exe."; rc2=$?
[ "$rc" = 0 ] && [ "$rc2" = 0 ] && grep -q "x.exe..orig, the backup that binding kept" one-dot-restore.txt &&
    cmp -s odd/x.exe. "$host" && cmp -s odd/x.exe "$host" && [ ! -e odd/x.exe..orig ] &&
    pass "$exe --in-place, then --restore, of one FILE x.exe.: its own backup found" || fail "$exe on x.exe. ($rc $rc2): $(cat one-dot.txt one-dot-restore.txt)"
rm -rf cases && mkdir cases && cp "$host" cases/A.exe && cp "$host" cases/a.exe && printf '%s' "$(cksum cases/*)" >cases.before
cp "$host" 'cases/q?.exe'
exe_run cases.txt --in-place "$(windows cases)"; rc=$?
[ "$rc" = 2 ] && grep -q "cases\\\\A.exe: its name and that of .*cases\\\\a.exe differ only in case, which Windows takes for one name" cases.txt &&
    grep -qF 'cases\q?.exe: cannot look at it' cases.txt && [ "$(ls cases | paste -sd' ' -)" = "A.exe a.exe q?.exe" ] &&
    pass "$exe: names that differ only in case, and one it cannot look at, refused with the reason" || fail "$exe on cases ($rc): $(cat cases.txt)"

# --copy-dll replaces a file of the DLL's name only when it is a copy of the
# same DLL, by its exports and version resource: the bridge, which says it
# is morvalin-bridge.dll, is not a copy of morvalin.dll; --replace-dll
# keeps it as morvalin.dll.orig, and --restore --in-place puts it back.
bridge=$(dirname "$dll")/morvalin-bridge.dll
rm -rf other && mkdir other && cp "$host" other/a.exe && cp "$bridge" other/morvalin.dll
exe_run other.txt --in-place --copy-dll "$(windows other)"; rc=$?
[ "$rc" = 2 ] && grep -q 'other\\morvalin.dll: not a copy of .*morvalin.dll (it is a DLL whose version resource says ProductName "Morvalin", OriginalFilename "morvalin-bridge.dll", and that one a DLL whose version resource says ProductName "Morvalin", OriginalFilename "morvalin.dll"): --replace-dll replaces it' other.txt &&
    cmp -s other/morvalin.dll "$bridge" && cmp -s other/a.exe "$host" && pass "$exe --copy-dll: the bridge under the DLL's name is refused" ||
    fail "$exe --copy-dll onto another DLL ($rc): $(cat other.txt)"
exe_run other-replace.txt --in-place --copy-dll --replace-dll "$(windows other)"; rc=$?
exe_run other-restore.txt --restore --in-place "$(windows other)"; rc2=$?
[ "$rc" = 0 ] && [ "$rc2" = 0 ] && cmp -s other/morvalin.dll "$bridge" && cmp -s other/a.exe "$host" && [ ! -e other/morvalin.dll.orig ] &&
    pass "$exe --replace-dll, then --restore: the bridge is back" || fail "$exe --replace-dll and --restore ($rc $rc2): $(cat other-replace.txt other-restore.txt)"
rm other/morvalin.dll && cp "$dll" other/morvalin-bridge.dll
exe_run bridge-onto.txt --in-place --copy-dll "$(windows other)"; rc=$?
[ "$rc" = 2 ] && grep -q 'other\\morvalin-bridge.dll: not a copy of .*(it is a DLL whose version resource says ProductName "Morvalin", OriginalFilename "morvalin.dll", and that one a DLL whose version resource says ProductName "Morvalin", OriginalFilename "morvalin-bridge.dll")' bridge-onto.txt &&
    [ ! -e other/morvalin.dll ] && cmp -s other/morvalin-bridge.dll "$dll" &&
    pass "$exe --copy-dll of the bridge: morvalin.dll under its name is refused" || fail "$exe --copy-dll of the bridge ($rc): $(cat bridge-onto.txt)"
# With -o, a file of the DLL's name in other case is the one whose place the
# copy would take, as Windows compares names: refused as not a copy; with
# --replace-dll kept beside the copy as morvalin.dll.orig.
rm -rf upper upper-out upper-kept && mkdir upper && cp "$host" upper/a.exe && cp "$bridge" upper/MORVALIN.DLL
exe_run upper.txt "$(windows upper)" -o "$(windows upper-out)" --copy-dll; refused=$?
exe_run upper-kept.txt "$(windows upper)" -o "$(windows upper-kept)" --copy-dll --replace-dll; rc2=$?
[ "$refused" = 2 ] && grep -q 'upper\\MORVALIN.DLL: not a copy of .*: --replace-dll replaces it' upper.txt && [ ! -e upper-out ] &&
    [ "$rc2" = 0 ] && cmp -s upper-kept/morvalin.dll "$dll" && cmp -s upper-kept/morvalin.dll.orig "$bridge" &&
    [ "$(ls upper-kept | paste -sd' ' -)" = "a.exe morvalin-bridge.dll morvalin.dll morvalin.dll.orig" ] &&
    pass "$exe -o --copy-dll: MORVALIN.DLL in the tree is the DLL's place, refused, then kept with --replace-dll" ||
    fail "$exe -o --copy-dll over MORVALIN.DLL ($refused $rc2): $(cat upper.txt upper-kept.txt; ls upper-kept)"

echo "$failures failure(s)"
[ "$failures" = 0 ]
