#!/bin/sh
# Rebound programs run under Wine: the bound names answer from morvalin.dll
# where its answers differ from Wine's own, through the bridge (and with
# --direct from morvalin.dll alone), every other import still works, and
# morvalin-bind.exe does the same work as the Linux tool.
#   bind_wine_test.sh TOOL DERIVE WINE_RUN WORK BIN MINGW_HOST PLUGIN_HOST PLUGIN HOSTS CHECKSUM_CHECK BIND_EXE
#                     OSSLSIGNCODE OPENSSL OBJDUMP HOLD_OPEN MAKENSIS NSIS_PLUGIN EXTENT_READ
set -u
tool=$1 derive=$2 wine_run=$3 work=$4 bin=$5 mingw_host=$6 plugin_host=$7 plugin=$8 hosts=$9
checksum_check=${10} bind_exe=${11} osslsigncode=${12} openssl=${13} objdump=${14} hold_open=${15}
makensis=${16} nsis_plugin=${17} extent_read=${18}
rm -rf "$work" && mkdir -p "$work" && cd "$work" || exit 2
cp "$bin/morvalin.dll" "$bin/morvalin-bridge.dll" "$mingw_host" "$hosts/lld_host.exe" "$hosts/lld_apiset_host.exe" \
    "$hosts/lld_small_host.exe" "$checksum_check" .
failures=0
fail() { printf 'FAIL: %s\n' "$*"; failures=$((failures + 1)); }
pass() { printf 'ok: %s\n' "$*"; }

# wine_out OUT PROGRAM [ARGUMENT...]: runs PROGRAM under Wine, its output
# without CRs in OUT; its exit code comes back, and stays in wine_rc.
wine_out() {
    wine_file=$1
    shift
    "$wine_run" "$@" >"$wine_file.raw" 2>&1
    wine_rc=$?
    tr -d '\r' <"$wine_file.raw" >"$wine_file"
    return $wine_rc
}

# run PROGRAM LINE...: runs PROGRAM and checks that it exits 0 and prints
# each LINE.
run() {
    program=$1
    shift
    wine_out "$program.out" "./$program"
    rc=$?
    [ "$rc" = 0 ] || { fail "$program exited $rc: $(cat "$program.out")"; return; }
    for line in "$@"; do
        grep -qx "$line" "$program.out" || { fail "$program: no line '$line' in: $(tr '\n' '|' <"$program.out")"; return; }
    done
    pass "$program: $(tr '\n' '|' <"$program.out")"
}

mingw=$(basename "$mingw_host")
mingw_bound="GetSystemDefaultLangID 0425|GetACP 1257|MultiByteToWideChar(0, E0) 1 0105|CharUpperA(FF 61 62) df 41 42|IsCharAlphaA(C0) -1|lstrlenA 5|GetTickCount ok|morvalin.dll loaded|morvalin-bridge.dll loaded"
# With --direct, GetACP stays the system's, and the bridge is not loaded.
mingw_direct="GetSystemDefaultLangID 0425|GetACP 1252|MultiByteToWideChar(0, E0) 1 0105|CharUpperA(FF 61 62) df 41 42|IsCharAlphaA(C0) -1|lstrlenA 5|GetTickCount ok|morvalin.dll loaded|morvalin-bridge.dll not loaded"
lld_bound="GetSystemDefaultLangID 0425|MultiByteToWideChar(0, E0) 0105|CharUpperA(FF) df|lstrlenA 05|GetTickCount ok"
runs() {
    program=$1 lines=$2
    old_ifs=$IFS
    IFS='|'
    # shellcheck disable=SC2086
    set -- $lines
    IFS=$old_ifs
    run "$program" "$@"
}

# Unbound, the system answers (Wine in the C locale: 0x0409, code page 1252).
runs "$mingw" "GetSystemDefaultLangID 0409|GetACP 1252|morvalin.dll not loaded|lstrlenA 5"
runs lld_host.exe "GetSystemDefaultLangID 0409|MultiByteToWideChar(0, E0) 00e0"

# Bound: the two hosts and the derived cases, each run and restored.
"$derive" no-lookup-table "$mingw" nolookup-mingw.exe
"$derive" bound "$mingw" boundin-mingw.exe
"$derive" bound lld_host.exe boundin-lld.exe
"$derive" overlay lld_host.exe overlay-lld.exe 100000
"$derive" checksum lld_host.exe sum-lld.exe
"$derive" tight-headers lld_host.exe tight-lld.exe
# As the loader reads a file: alignment 512 with a zero-filled tail at the
# end; an IAT and a name's NUL in a zero-filled tail; a file offset that the
# loader rounds down.
"$derive" zero-tail lld_small_host.exe small-tail-lld.exe 1024
"$derive" iat-in-tail lld_host.exe iat-tail-lld.exe
"$derive" raw-pointer-unaligned lld_host.exe unaligned-lld.exe
for case in "$mingw:$mingw_bound" "nolookup-mingw.exe:$mingw_bound" "boundin-mingw.exe:$mingw_bound" \
            "lld_host.exe:$lld_bound" "boundin-lld.exe:$lld_bound" "overlay-lld.exe:$lld_bound" "sum-lld.exe:$lld_bound" "tight-lld.exe:$lld_bound" \
            "lld_apiset_host.exe:$lld_bound" "small-tail-lld.exe:$lld_bound" "iat-tail-lld.exe:$lld_bound" \
            "unaligned-lld.exe:$lld_bound"; do
    file=${case%%:*} lines=${case#*:}
    "$tool" "$file" -o "b-$file" >/dev/null || { fail "binding $file"; continue; }
    runs "b-$file" "$lines"
    "$tool" --restore "b-$file" -o "r-$file" >/dev/null && cmp -s "$file" "r-$file" || fail "$file: restore"
done
# With --direct, and moved between the modes: each runs as bound so.
for case in "$mingw:$mingw_direct" "nolookup-mingw.exe:$mingw_direct" "lld_host.exe:$lld_bound" "overlay-lld.exe:$lld_bound"; do
    file=${case%%:*} lines=${case#*:}
    "$tool" "$file" -o "d-$file" --direct >/dev/null && "$tool" "b-$file" -o "db-$file" --direct >/dev/null &&
        "$tool" "d-$file" -o "bd-$file" >/dev/null || { fail "binding $file with --direct and back"; continue; }
    runs "d-$file" "$lines"
    runs "db-$file" "$lines"
    cmp -s "bd-$file" "b-$file" || fail "$file: bound with --direct and again through the bridge differs from the bridge's binding"
done

# Files refused for what lies where the new section header would go: each
# runs as it is, so the refusal is the tool's and not a broken file's.
"$derive" tls-after-table "$mingw" tls-mingw.exe
"$derive" section-after-table lld_host.exe section-lld.exe
"$derive" bound-over-name lld_host.exe name-lld.exe
for case in "tls-mingw.exe:GetSystemDefaultLangID 0409|morvalin.dll not loaded|morvalin-bridge.dll not loaded" "section-lld.exe:GetSystemDefaultLangID 0409" \
            "name-lld.exe:GetSystemDefaultLangID 0409"; do
    file=${case%%:*} lines=${case#*:}
    runs "$file" "$lines"
    "$tool" "$file" -o "b-$file" >/dev/null 2>"$file.err"
    [ $? = 2 ] && [ ! -e "b-$file" ] && grep -q "no room for another section header" "$file.err" &&
        pass "$file refused: $(cat "$file.err")" || fail "$file: $(cat "$file.err")"
done
# And the other way round: a file whose data is where a reader that does not
# round the offset down looks for it does not load, and is refused.
"$derive" raw-data-shifted lld_host.exe shifted-lld.exe
"$wine_run" ./shifted-lld.exe >shifted.out 2>&1 && fail "shifted-lld.exe ran: $(cat shifted.out)"
"$tool" shifted-lld.exe -o b-shifted-lld.exe >/dev/null 2>shifted.err
[ $? = 2 ] && [ ! -e b-shifted-lld.exe ] && pass "shifted-lld.exe does not load and is refused: $(cat shifted.err)" ||
    fail "shifted-lld.exe: $(cat shifted.err)"

# The probe (probe.c) prints its answers of two bound names, whether its TLS
# callback ran, and what the loader put at the addresses it is given.
# probe PROGRAM OUT [ARGUMENT...]: runs it, its output without CRs in OUT,
# its exit code in wine_rc.
probe() {
    program=$1 out=$2
    shift 2
    wine_out "$out" "./$program" "$@"
}
cp "$hosts/probe.exe" .
probe_system="GetSystemDefaultLangID 0409
CharUpperA(FF) 9f
TLS callback ran"
probe_bound="GetSystemDefaultLangID 0425
CharUpperA(FF) df
TLS callback ran"
# The loader's extent of a section, as the tool's reader has it: the last
# section of the probe (at file offset 0xE00) with PointerToRawData moved on
# by DELTA, SizeOfRawData and VirtualSize set (in hex), the file cut after
# SizeOfRawData or not, and marks in the file past the section's own data.
# The probe prints what the loader put in its address range, extent_read
# (the tool's reader, under Wine too) what the tool reads there: the same
# bytes. (With the reader before this one, 7 of the 8 differ.)
cp "$hosts/probe_small.exe" "$extent_read" .
while IFS='|' read -r from shape; do
    [ -n "$from" ] || continue
    file=shape-$(echo "$shape" | tr , -)-$from
    at=$("$derive" last-section "$from" "$file" "$shape") || { fail "derive last-section $shape"; continue; }
    probe "$file" "$file.out" "$at" && [ "$(head -3 "$file.out")" = "$probe_system" ] ||
        { fail "$file does not run ($wine_rc): $(head -5 "$file.out")"; continue; }
    wine_out "$file.read" "./$(basename "$extent_read")" "$file" "$at"
    [ "$(tail -n +4 "$file.out")" = "$(cat "$file.read")" ] && pass "$file: the tool reads what the loader maps ($at)" ||
        fail "$file ($at): the loader maps $(tail -n +4 "$file.out"), the tool reads $(cat "$file.read")"
done <<TABLE
probe.exe|0,1f0,1000
probe.exe|10,1f0,1000
probe.exe|10,1f8,1000
probe.exe|0,1f0,1f8
probe.exe|0,1f0,1000,cut
probe.exe|10,1f8,1000,cut
probe_small.exe|0,200,600
probe_small.exe|0,100,200
TABLE
# Bytes that the loader maps from the file past SizeOfRawData (it rounds
# the end up to 512), which the section table calls overlay; an import
# descriptor there; a file offset that the loader rounds down, with a
# SizeOfRawData that ends past the section's last names only from the
# offset as written. Each runs as it is, binds, runs bound with the loader
# showing the same bytes where the probe looks, and restores.
tail_at=$("$derive" tail-in-overlay probe.exe tail-probe.exe 16) || fail "derive tail-in-overlay"
"$derive" descriptor-in-tail probe.exe descriptor-probe.exe || fail "derive descriptor-in-tail"
"$derive" raw-pointer-short probe.exe short-probe.exe 30 || fail "derive raw-pointer-short"
for case in "tail-probe.exe:$tail_at" descriptor-probe.exe: short-probe.exe:; do
    file=${case%%:*} at=${case#*:}
    # shellcheck disable=SC2086
    probe "$file" "$file.out" $at && [ "$(head -3 "$file.out")" = "$probe_system" ] ||
        { fail "$file does not run as it is ($wine_rc): $(cat "$file.out")"; continue; }
    "$tool" "$file" -o "b-$file" >"b-$file.txt" 2>&1 || { fail "binding $file: $(cat "b-$file.txt")"; continue; }
    # shellcheck disable=SC2086
    probe "b-$file" "b-$file.out" $at; rc=$?
    [ "$rc" = 0 ] && [ "$(head -3 "b-$file.out")" = "$probe_bound" ] &&
        [ "$(tail -n +4 "b-$file.out")" = "$(tail -n +4 "$file.out")" ] &&
        pass "b-$file: $(tr '\n' '|' <"b-$file.out")" || fail "b-$file ($rc): $(tr '\n' '|' <"b-$file.out"), as it is: $(tr '\n' '|' <"$file.out")"
    "$tool" --restore "b-$file" -o "r-$file" >/dev/null && cmp -s "$file" "r-$file" || fail "$file: restore"
done
# What the loader or a table names in the zero bytes after the section
# table: a resource's data; the code that a TLS callback runs through there
# (headers run where NX_COMPAT is off); and IAT slots that a second section
# shares with the first (bound, so that binding would reset them in both).
# Each runs and shows what it uses there; each is refused with the reason.
"$derive" resource-in-room probe.exe resource-probe.exe || fail "derive resource-in-room"
"$derive" tls-callback-in-room probe.exe tls-probe.exe || fail "derive tls-callback-in-room"
shared_at=$("$derive" shared-section probe.exe shared1.exe) && "$derive" bound shared1.exe shared-probe.exe ||
    fail "derive shared-section"
while IFS='|' read -r file argument shows reason; do
    [ -n "$file" ] || continue
    # shellcheck disable=SC2086
    probe "$file" "$file.out" $argument && [ "$(head -3 "$file.out")" = "$probe_system" ] && grep -q "$shows" "$file.out" ||
        { fail "$file as it is ($wine_rc): $(cat "$file.out")"; continue; }
    "$tool" "$file" -o "b-$file" >/dev/null 2>"$file.err"
    [ $? = 2 ] && [ ! -e "b-$file" ] && grep -q "^morvalin-bind: $file: .*$reason" "$file.err" &&
        pass "$file shows $shows and is refused: $(cat "$file.err")" || fail "$file: $(cat "$file.err")"
done <<TABLE
resource-probe.exe|res|^00000000000000000000000000000000$|no room for another section header at 0x[0-9a-f]*: the data of the resource whose data entry is at RVA 0x[0-9a-f]* lies there
tls-probe.exe||^TLS callback ran$|no room for another section header at 0x[0-9a-f]*: the code of TLS callback 1 lies there
shared-probe.exe|$shared_at|^0000ad7b1000ad7b|IAT slot 1 (file offset 0x[0-9a-f]*) lies in the file data of both section 2 (.rdata) and section 6 (.rdata2), which share those bytes: resetting it to its name would change both
TABLE

# The checksum, held by imagehlp's MapFileAndCheckSumA.
for file in "b-$mingw" b-sum-lld.exe b-overlay-lld.exe; do
    sum=$("$wine_run" ./"$(basename "$checksum_check")" "$file" 2>&1)
    case $file in b-overlay-lld.exe) want="header 00000000" ;; *) want="" ;; esac
    if [ -n "$want" ]; then
        echo "$sum" | grep -q "$want" && pass "$file: a zero checksum stays zero" || fail "$file: $sum"
    else
        "$wine_run" ./"$(basename "$checksum_check")" "$file" >/dev/null 2>&1 && ! echo "$sum" | grep -q "header 00000000" &&
            pass "$file: imagehlp agrees with the checksum ($sum)" || fail "$file: checksum $sum"
    fi
done

# A signed program, bound with --strip-signature, still runs.
"$openssl" req -x509 -newkey rsa:2048 -nodes -keyout key.pem -out cert.pem -days 2 -subj /CN=morvalin-bind-test 2>/dev/null &&
    "$osslsigncode" sign -certs cert.pem -key key.pem -in lld_host.exe -out signed.exe >/dev/null &&
    "$tool" signed.exe -o b-signed.exe --strip-signature >/dev/null && runs b-signed.exe "$lld_bound" || fail "signed host"

# A DLL bound on its own: its calls answer from morvalin.dll, the unbound
# executable's from the system.
mkdir plugin && cp "$plugin_host" "$plugin" morvalin.dll morvalin-bridge.dll plugin/ && cd plugin || exit 2
"$tool" --in-place --no-backup "$(basename "$plugin")" >/dev/null || fail "binding the plugin"
run "$(basename "$plugin_host")" "plugin GetUserDefaultLangID 0425" "host GetUserDefaultLangID 0409" "plugin CharUpperBuffA(FF 61) df 41"
cd .. || exit 2

# morvalin's own DLLs are not bound: the bridge, whatever its name, and
# morvalin.dll; in a set they are skipped.
cp morvalin-bridge.dll renamed-bridge.dll
for file in morvalin-bridge.dll renamed-bridge.dll morvalin.dll; do
    "$tool" "$file" -o x.dll >/dev/null 2>err; rc=$?
    [ "$rc" = 2 ] && [ ! -e x.dll ] && grep -q "^morvalin-bind: $file: it is morvalin" err && pass "$file refused: $(cat err)" ||
        fail "$file ($rc): $(cat err)"
done
mkdir own && cp morvalin.dll morvalin-bridge.dll renamed-bridge.dll lld_host.exe own/
"$tool" --check --json own >own.json 2>err
[ "$(grep -c '"outcome": "skipped"' own.json)" = 3 ] && grep -q '"outcome": "to bind"' own.json &&
    pass "a folder with morvalin's DLLs: the three skipped" || fail "a folder with morvalin's DLLs: $(cat own.json err)"

# morvalin-bind.exe under Wine: the same bytes as the Linux tool, exit codes,
# --copy-dll from beside the tool.
cp "$bind_exe" "$bin/morvalin.dll" "$bin/morvalin-bridge.dll" . 2>/dev/null
exe=$(basename "$bind_exe")
dlls=$("$objdump" -p "$exe" | awk '/DLL Name:/ { print tolower($3) }' | sort | paste -sd' ' -)
[ "$dlls" = "kernel32.dll msvcrt.dll" ] && pass "$exe imports only $dlls" || fail "$exe imports $dlls"
"$wine_run" "./$exe" --check lld_host.exe >exe-check.out 2>&1
rc=$?
[ "$rc" = 1 ] && grep -q "CharUpperA.*USER32.dll: to bind" exe-check.out && pass "$exe --check: exit 1" || fail "$exe --check exit $rc: $(cat exe-check.out)"
mkdir out
"$wine_run" "./$exe" lld_host.exe -o out/lld_host.exe --copy-dll >exe-bind.out 2>&1 || fail "$exe binding: $(cat exe-bind.out)"
cmp -s out/lld_host.exe b-lld_host.exe && pass "$exe writes the same bytes as the Linux tool" || fail "$exe output differs from the Linux tool's"
cmp -s out/morvalin.dll morvalin.dll && cmp -s out/morvalin-bridge.dll morvalin-bridge.dll && pass "$exe --copy-dll: both DLLs" ||
    fail "$exe --copy-dll"
cd out && run lld_host.exe "GetSystemDefaultLangID 0425" && cd .. || exit 2
"$wine_run" "./$exe" --restore out/lld_host.exe -o out/restored.exe >/dev/null 2>&1 && cmp -s out/restored.exe lld_host.exe &&
    pass "$exe --restore" || fail "$exe --restore"
"$wine_run" "./$exe" text.txt >exe-err.out 2>&1
rc=$?
[ "$rc" = 2 ] && grep -q "morvalin-bind: text.txt: cannot open" exe-err.out && pass "$exe error: $(cat exe-err.out)" || fail "$exe error exit $rc"

# morvalin-bind.exe's own files and command line.
# exe_run OUT ARG...: runs the tool under Wine, its output without CRs in OUT.
exe_run() {
    exe_out=$1
    shift
    wine_out "$exe_out" "./$exe" "$@"
}
leftovers() { find . -name '*.mvbind-*' | paste -sd' ' -; }
# OUT is FILE itself whatever the spelling: by volume and file index.
cp lld_host.exe same.exe && mkdir -p sub
here=Z:$(pwd | tr / '\\')
for spelling in '.\same.exe' "$here\\same.exe" 'sub\..\same.exe' SAME.EXE './same.exe'; do
    exe_run same.out same.exe -o "$spelling"; rc=$?
    [ "$rc" = 2 ] && grep -q "same.exe: OUT is FILE itself" same.out && cmp -s same.exe lld_host.exe && [ -z "$(leftovers)" ] &&
        pass "$exe -o $spelling: $(cat same.out)" || fail "$exe -o $spelling ($rc): $(cat same.out)"
done
# Options are -x and --name only: an argument that begins with / is a path;
# /? alone asks for the help.
exe_run slash.out --check "$(pwd)/lld_host.exe"; rc=$?
[ "$rc" = 1 ] && grep -q "^$(pwd)/lld_host.exe: 32-bit program" slash.out && pass "$exe --check $(pwd)/lld_host.exe" ||
    fail "$exe --check with a path from the root ($rc): $(cat slash.out)"
exe_run slash.out "$(pwd)/lld_host.exe" -o "$(pwd)/slash.exe"; rc=$?
[ "$rc" = 0 ] && cmp -s slash.exe b-lld_host.exe && pass "$exe binds /.../lld_host.exe to /.../slash.exe" ||
    fail "$exe binding with paths from the root ($rc): $(cat slash.out)"
exe_run help.out '/?'; rc=$?
[ "$rc" = 0 ] && grep -q "Usage:" help.out && pass "$exe /? prints the help" || fail "$exe /? ($rc): $(cat help.out)"
# Names through the wide interfaces: an Estonian and a CJK one, bound,
# reported in UTF-8 and named in an error. (Wine takes the Unix command
# line and file names in the locale's encoding.)
for name in Põld 日本語; do
    cp lld_host.exe "$name.exe"
    LC_ALL=C.UTF-8 exe_run wide.out "$name.exe" -o "$name-bound.exe"; rc=$?
    [ "$rc" = 0 ] && cmp -s "$name-bound.exe" b-lld_host.exe && grep -q "^$name-bound.exe: 32-bit program" wide.out &&
        grep -qx "Written: $name-bound.exe" wide.out && pass "$exe binds $name.exe to $name-bound.exe" ||
        fail "$exe with the name $name.exe ($rc): $(cat wide.out)"
    LC_ALL=C.UTF-8 exe_run wide.out "$name-none.exe"; rc=$?
    [ "$rc" = 2 ] && grep -q "^morvalin-bind: $name-none.exe: cannot open: " wide.out && pass "$exe error: $(cat wide.out)" ||
        fail "$exe error for $name-none.exe ($rc): $(cat wide.out)"
done
# A rename that fails (another process holds the destination without
# sharing) leaves no temporary file, read-only as FILE is, and says what the
# system said; the backup made for it goes too.
cp lld_host.exe ro.exe && cp lld_host.exe held.exe && cp lld_host.exe held-in-place.exe && chmod 444 ro.exe held-in-place.exe
for case in "held.exe:ro.exe -o held.exe" "held-in-place.exe:--in-place held-in-place.exe"; do
    held=${case%%:*} args=${case#*:}
    rm -f ready done
    "$wine_run" "$hold_open" "$held" ready done >/dev/null 2>&1 &
    waited=0
    while [ ! -e ready ] && [ "$waited" -lt 300 ]; do sleep 0.1; waited=$((waited + 1)); done
    [ -e ready ] || { fail "$(basename "$hold_open") did not take hold of $held"; touch done; wait; continue; }
    # shellcheck disable=SC2086
    exe_run held.out $args; rc=$?
    touch done
    wait
    [ "$rc" = 2 ] && grep -q "^morvalin-bind: $held: cannot put the new file in its place: ." held.out && ! grep -qi "no such file" held.out &&
        [ -z "$(leftovers)" ] && [ ! -e "$held.orig" ] && cmp -s "$held" lld_host.exe &&
        pass "$exe $args while $held is held: $(cat held.out)" ||
        fail "$exe $args while $held is held ($rc): $(cat held.out); left: $(leftovers) $(ls "$held.orig" 2>/dev/null)"
done
# A folder or a device as OUT is not a regular file. (A folder as PATH is
# a set of files, which app_wine_test.sh runs.)
mkdir folder.exe
for args in "lld_host.exe -o folder.exe" "lld_host.exe -o NUL"; do
    # shellcheck disable=SC2086
    exe_run kind.out $args; rc=$?
    [ "$rc" = 2 ] && grep -q ": not a regular file" kind.out && [ -z "$(ls -A folder.exe)" ] && [ -z "$(leftovers)" ] &&
        pass "$exe $args: $(cat kind.out)" || fail "$exe $args ($rc): $(cat kind.out)"
done
# --in-place keeps a backup that it moved into place only where nothing was.
cp lld_host.exe kept.exe
exe_run kept.out --in-place kept.exe && cmp -s kept.exe b-lld_host.exe && cmp -s kept.exe.orig lld_host.exe &&
    pass "$exe --in-place keeps kept.exe.orig" || fail "$exe --in-place: $(cat kept.out)"
# A kept.exe.orig that holds something else than the original refuses the
# run; the one that binding kept stays the backup when other names are
# bound in place.
mv kept.exe.orig kept.keep && printf 'other\n' >kept.exe.orig
exe_run kept.out --in-place kept.exe --only CharUpperA; rc=$?
[ "$rc" = 2 ] && grep -q "kept.exe.orig exists" kept.out && cmp -s kept.exe b-lld_host.exe && [ "$(cat kept.exe.orig)" = other ] &&
    pass "$exe --in-place refuses when kept.exe.orig holds another file" || fail "$exe --in-place over a backup ($rc): $(cat kept.out)"
mv kept.keep kept.exe.orig
exe_run kept.out --in-place kept.exe --only CharUpperA; rc=$?
[ "$rc" = 0 ] && grep -q "kept.exe.orig, the backup that binding kept, holds the original: it stays as it is." kept.out &&
    cmp -s kept.exe.orig lld_host.exe && ! cmp -s kept.exe b-lld_host.exe && ! cmp -s kept.exe lld_host.exe &&
    pass "$exe --in-place --only keeps the kept.exe.orig that binding kept" || fail "$exe --in-place --only again ($rc): $(cat kept.out)"

# An NSIS installer built without its CRC check binds, and the bound
# installer, run silently, installs; it needs morvalin.dll beside it, as a
# program does. (One with the check is refused: the native tests.)
mkdir nsis && cp lld_host.exe morvalin.dll morvalin-bridge.dll nsis/ && cd nsis || exit 2
printf '%s\n' 'CRCCheck off' 'Name "nocrc"' 'OutFile "nocrc.exe"' 'RequestExecutionLevel user' 'SilentInstall silent' \
    'InstallDir "$EXEDIR\installed"' 'Section' 'SetOutPath $INSTDIR' 'File lld_host.exe' 'SectionEnd' >nocrc.nsi
if "$makensis" -V1 nocrc.nsi >makensis.out 2>&1 && "$tool" nocrc.exe -o bound.exe >bound.out 2>&1; then
    "$wine_run" ./bound.exe /S >install.out 2>&1; rc=$?
    [ "$rc" = 0 ] && cmp -s installed/lld_host.exe lld_host.exe && pass "the bound CRC-less installer installs (exit $rc)" ||
        fail "the bound CRC-less installer (exit $rc): $(cat install.out; ls installed 2>&1)"
    mkdir alone && cp bound.exe alone/ && rm -rf installed
    (cd alone && exec "$wine_run" ./bound.exe /S) >alone.out 2>&1; rc=$?
    [ "$rc" != 0 ] && [ ! -e alone/installed ] && pass "without the DLLs beside it, it does not start (exit $rc)" ||
        fail "the bound installer without the DLLs (exit $rc)"
else
    fail "building or binding the CRC-less installer: $(cat makensis.out bound.out 2>/dev/null)"
fi
# With its CRC check on, and the last section's SizeOfRawData grown over
# the installer's data (the CRC made to hold again): the stub finds its
# data at a 512-byte boundary all the same and installs, and the tool finds
# it there too and refuses. A plain program that carries that installer
# and never reads it is no installer that checks its own bytes: it binds,
# runs bound, says what it carries, and restores.
printf '%s\n' 'Name "crc"' 'OutFile "crc.exe"' 'RequestExecutionLevel user' 'SilentInstall silent' \
    'InstallDir "$EXEDIR\installed-crc"' 'Section' 'SetOutPath $INSTDIR' 'File lld_host.exe' 'SectionEnd' >crc.nsi
if "$makensis" -V1 crc.nsi >makensis.out 2>&1 && "$derive" cover-overlay crc.exe covered.exe; then
    "$wine_run" ./covered.exe /S >covered.out 2>&1; rc=$?
    [ "$rc" = 0 ] && cmp -s installed-crc/lld_host.exe lld_host.exe || fail "covered.exe does not install as it is ($rc)"
    "$tool" covered.exe -o b-covered.exe >/dev/null 2>covered.err
    [ $? = 2 ] && [ ! -e b-covered.exe ] &&
        grep -q "^morvalin-bind: covered.exe: NSIS installer with its CRC check on .*: it checks its own bytes" covered.err &&
        pass "covered.exe installs as it is and is refused: $(cat covered.err)" || fail "covered.exe: $(cat covered.err)"
    "$derive" carry ../probe.exe carrier.exe crc.exe && cp ../probe.exe . || fail "derive carry"
    probe carrier.exe carrier.out && [ "$(cat carrier.out)" = "$probe_system" ] || fail "carrier.exe as it is: $(cat carrier.out)"
    "$tool" carrier.exe -o b-carrier.exe >b-carrier.txt 2>&1 || fail "binding carrier.exe: $(cat b-carrier.txt)"
    probe b-carrier.exe b-carrier.out && [ "$(cat b-carrier.out)" = "$probe_bound" ] &&
        "$tool" --check b-carrier.exe | grep -q "^Note: It carries the data of an NSIS installer (at 0x[0-9a-f]*) whose CRC" &&
        "$tool" --restore b-carrier.exe -o r-carrier.exe >/dev/null && cmp -s r-carrier.exe carrier.exe &&
        pass "carrier.exe binds, runs bound and restores: $(tr '\n' '|' <b-carrier.out)" ||
        fail "carrier.exe bound: $(cat b-carrier.out)"
else
    fail "building the installer with its CRC check: $(cat makensis.out)"
fi
cd .. || exit 2

# A bound NSIS plug-in: its report says where the DLLs must be found. NSIS
# 3 looks for a plug-in's DLLs only in its plug-in folder and the system's:
# an installer that puts the bridge and morvalin.dll in $PLUGINSDIR gets the
# plug-in's answers from them, one that has them only beside itself cannot
# load the plug-in.
mkdir nsis-plugin nsis-plugin/x86-unicode && cp morvalin.dll morvalin-bridge.dll nsis-plugin/ && cd nsis-plugin || exit 2
"$tool" "$nsis_plugin" -o x86-unicode/mvplugin.dll >bind.out 2>&1 &&
    grep -q "^Note: It is a DLL: bound, it needs morvalin-bridge.dll and morvalin.dll, which Windows looks for where the program that loads it looks" bind.out &&
    grep -qF 'so an installer puts morvalin-bridge.dll and morvalin.dll in $PLUGINSDIR as well.' bind.out &&
    pass "the bound plug-in's report says where the DLLs must be found" || fail "the plug-in's report: $(cat bind.out)"
for where in plugins-folder beside; do
    {
        [ "$where" = plugins-folder ] && echo '!define IN_PLUGINSDIR'
        printf '%s\n' 'Unicode true' '!addplugindir /x86-unicode "x86-unicode"' "Name \"$where\"" "OutFile \"$where.exe\"" \
            'CRCCheck off' 'RequestExecutionLevel user' 'SilentInstall silent' 'Section' 'InitPluginsDir' \
            '!ifdef IN_PLUGINSDIR' 'File /oname=$PLUGINSDIR\morvalin.dll morvalin.dll' \
            'File /oname=$PLUGINSDIR\morvalin-bridge.dll morvalin-bridge.dll' '!endif' \
            'ClearErrors' 'mvplugin::Lang' 'IfErrors 0 +2' 'SetErrorLevel 3' 'SectionEnd'
    } >"$where.nsi"
    "$makensis" -V1 "$where.nsi" >makensis.out 2>&1 || { fail "makensis $where.nsi: $(cat makensis.out)"; continue; }
    mkdir "run-$where" && cp "$where.exe" "run-$where/"
    [ "$where" = beside ] && cp morvalin.dll morvalin-bridge.dll "run-$where/"
    (cd "run-$where" && MVBIND_PLUGIN_OUT="Z:$(pwd | tr / '\\')\\lang.txt" exec "$wine_run" "./$where.exe" /S) >"$where.out" 2>&1; rc=$?
    got=$(tr -d '\r' 2>/dev/null <"run-$where/lang.txt")
    case $where in
    plugins-folder)
        [ "$rc" = 0 ] && [ "$got" = "GetUserDefaultLangID 0425" ] &&
            pass "the DLLs in \$PLUGINSDIR: the plug-in answers from them ($got)" || fail "the DLLs in \$PLUGINSDIR ($rc): '$got'" ;;
    beside)
        [ "$rc" = 3 ] && [ -z "$got" ] && pass "the DLLs beside the installer only: the plug-in does not load (exit $rc)" ||
            fail "the DLLs beside the installer ($rc): '$got'" ;;
    esac
done
cd .. || exit 2

echo "$failures failure(s)"
[ "$failures" = 0 ]
