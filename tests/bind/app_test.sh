#!/bin/sh
# morvalin-bind on a whole application folder, checked by independent
# readers (llvm-readobj, jq) and by a hash, mode and time of every file.
#   app_test.sh PART TOOL DERIVE READOBJ WORK HOSTS OSSLSIGNCODE OPENSSL SHARED JQ MOMENT
# PART is one of: check inplace copy failure threads races kills dll.
# HOSTS/app is the example application (examples/app), built by the test
# build; SHARED is the names that binding through the bridge takes, with
# their system DLLs, NAME:user32,NAME:kernel32,...; MOMENT a library for
# LD_PRELOAD that makes a moment of a run happen (moment.c).
set -u
part=$1 tool=$2 derive=$3 readobj=$4 work=$5 hosts=$6 osslsigncode=$7 openssl=$8 shared=$9 jq=${10} moment=${11}
rm -rf "$work" && mkdir -p "$work" && cd "$work" || exit 2
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
pass() { echo "ok: $*"; }
dll=$hosts/plugin.dll # a DLL of the application's own
# What --copy-dll copies here: DLLs whose export directories name them
# morvalin.dll and morvalin-bridge.dll (the Windows tests copy the real ones).
library=$hosts/named/morvalin.dll bridge_dll=$hosts/named/morvalin-bridge.dll
# The lines of a snapshot (below) that are not the copies of those.
no_copies() { grep -v '/morvalin\(-bridge\)\?\.dll '; }

# make_app DIR: the example application, and beside it what a real one
# carries: a 64-bit helper, a .NET part, a 16-bit MS-DOS program, a program
# for another processor, a DLL signed now, a program without an extension,
# a data file named like a DLL, and a link to a folder (never followed).
"$openssl" req -x509 -newkey rsa:2048 -nodes -keyout key.pem -out cert.pem -days 2 -subj /CN=morvalin-bind-test \
    2>/dev/null || { echo "FAIL: openssl"; exit 1; }
make_app() {
    mkdir -p "$1" && cp -R "$hosts/app/." "$1/" && mkdir -p "$1/tools" || return 1
    cp "$hosts/lld_host64.exe" "$1/helper64.exe"
    "$derive" clr "$hosts/lld_host.exe" "$1/managed.exe" || return 1
    # An MZ header whose e_lfanew (0) leads to no PE signature.
    { printf 'MZ'; head -c 126 /dev/zero; } >"$1/setup16.exe"
    cp "$hosts/lld_host.exe" "$1/arm.exe"
    pe=$(od -An -tu4 -j 60 -N4 "$1/arm.exe" | tr -d ' ')
    printf '\304\001' | dd of="$1/arm.exe" bs=1 seek=$((pe + 4)) conv=notrunc 2>/dev/null # ARMv7 Thumb-2
    "$osslsigncode" sign -certs cert.pem -key key.pem -in "$dll" -out "$1/tools/signed.dll" >/dev/null || return 1
    cp "$dll" "$1/plugins/noext"
    printf 'not a program\n' >"$1/plugins/fake.dll"
    ln -s .. "$1/plugins/up"
}

# Every file, folder and link under DIR, one a line: "PATH file MODE TIME
# CRC SIZE", "PATH folder MODE TIME", "PATH link TEXT". With "in-place",
# without the times of folders, which a run in place changes by making and
# renaming files in them.
snapshot() {
    (cd "$1" && find . -mindepth 1 | LC_ALL=C sort | while read -r f; do
        if [ -L "$f" ]; then
            echo "$f link $(readlink "$f")"
        elif [ -p "$f" ]; then
            echo "$f fifo"
        elif [ -d "$f" ]; then
            echo "$f folder $(stat -c %a "$f")${2:-$(stat -c ' %Y' "$f")}"
        else
            echo "$f file $(stat -c '%a %Y' "$f") $(cksum <"$f")"
        fi
    done)
}
# The lines of a snapshot without the times of its files.
untimed() { awk '$2 == "file" { $4 = "" } { print }'; }
# The inode of every file under DIR: "PATH INODE".
inodes() { (cd "$1" && find . -type f | LC_ALL=C sort | xargs stat -c '%n %i'); }
temps() { find "$@" -name '*.mvbind-*' | sort | paste -sd' ' -; }
# at KIND HAS N DO TOOL-ARGS...: the tool, with the moment that MOMENT makes
# happen: before the N-th call of KIND whose path holds HAS, DO ("kill", or
# a command run to its end).
at() {
    at_kind=$1 at_has=$2 at_count=$3 at_do=$4 && shift 4
    MVBIND_AT=$at_kind MVBIND_AT_HAS=$at_has MVBIND_AT_COUNT=$at_count MVBIND_DO=$at_do LD_PRELOAD=$moment \
        ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}verify_asan_link_order=0" "$tool" "$@"
}

# The names that FILE imports by name from the system DLL that has each, as llvm-readobj reads its imports, sorted and joined by commas.
shared_imports() {
    "$readobj" --coff-imports "$1" | awk -v shared="$shared" '
        BEGIN { n = split(shared, pairs, ","); for (i = 1; i <= n; i++) { split(pairs[i], p, ":"); from[p[1]] = p[2] } }
        /^Import \{/ { inside = 1; next }
        /^[A-Za-z]/ { inside = 0 }
        inside && /^  Name:/ { dll = tolower($2) }
        inside && /^  Symbol:/ && ($2 in from) {
            kernel = dll == "kernel32.dll" || dll == "kernelbase.dll" || dll ~ /^api-ms-win-core-/
            if ((from[$2] == "user32" && dll == "user32.dll") || (from[$2] == "kernel32" && kernel)) print $2
        }' | sort -u | paste -sd, -
}
# The DLLs that FILE imports, in lower case, sorted.
dlls() { "$readobj" --coff-imports "$1" | awk '/^  Name:/ { print tolower($2) }' | sort -u | paste -sd' ' -; }

# What --check of the application gives each program, in the tree's order:
# FILE|OUTCOME|REASON (the reason's start).
expected_check='app.exe|to bind|
arm.exe|skipped|not for this machine (ARMv7 Thumb-2)
engine.dll|to bind|
helper64.exe|skipped|64-bit
managed.exe|skipped|.NET
plugins/noext|to bind|
plugins/spell.dll|to bind|
setup16.exe|skipped|16-bit (MS-DOS)
tools/signed.dll|refused|signed file'
outcomes() { "$jq" -r '.files[] | [.file, .outcome, .reason // ""] | join("|")' "$1"; }

case $part in
check)
    make_app app || { echo "FAIL: make_app"; exit 1; }
    before=$(snapshot app)
    "$tool" --check --json app >check.json 2>check.err; rc=$?
    # Each outcome as the table says, each reason starting as it does.
    outcomes check.json >got.txt
    echo "$expected_check" | awk -F'|' 'NR == FNR { want[FNR] = $0; n = FNR; next }
        { split(want[FNR], w, "|"); if ($1 != w[1] || $2 != w[2] || index($3, w[3]) != 1) bad++ }
        END { exit (bad > 0 || FNR != n) }' - got.txt
    [ $? = 0 ] && [ "$rc" = 2 ] && pass "--check --json: every program as it should be, in order (exit 2: one refused)" ||
        fail "--check --json ($rc): $(cat got.txt)"
    # The reasons in full, from the text report and its groups.
    "$tool" --check app >check.txt 2>check-text.err; rc=$?
    left=$(for f in app.exe engine.dll plugins/spell.dll plugins/noext tools/signed.dll; do shared_imports "app/$f"; done |
        tr , '\n' | sort -u | paste -sd, -)
    [ "$rc" = 2 ] && [ "$(grep -v '^ ' check.txt | sed 's/ (.*//; /^Left/d; /^Mode/d' | paste -sd' ' -)" = "To bind Skipped Refused Totals: 9 program(s): 4 to bind, 4 skipped, 1 refused; 2 other file(s)" ] &&
        [ "$(sed -n 's/^Left to the system: //p' check.txt | sed 's/, /\n/g' | sort | paste -sd, -)" = "$left" ] &&
        pass "--check: $(grep '^Totals' check.txt)" || fail "--check text ($rc): $(cat check.txt)"
    for line in "  app/helper64.exe: 64-bit" "  app/managed.exe: .NET" "  app/setup16.exe: 16-bit (MS-DOS)" \
                "  app/arm.exe: not for this machine (ARMv7 Thumb-2)"; do
        grep -qxF "$line" check.txt || fail "--check: no line '$line'"
    done
    grep -q "^  app/tools/signed.dll: signed file (it has an Authenticode certificate table)" check.txt &&
        grep -q "^morvalin-bind: app/tools/signed.dll: signed file" check-text.err && [ "$(wc -l <check-text.err)" = 1 ] &&
        pass "the refused file and its reason, on standard error too" || fail "the refusal: $(cat check-text.err)"
    ! grep -q "greeting\|fake.dll\|plugins/up" check.txt && pass "data files and the link are not listed" || fail "data listed"
    # Each "to bind" lists what llvm-readobj says the file imports of the seventeen.
    for f in app.exe engine.dll plugins/spell.dll plugins/noext; do
        listed=$("$jq" -r --arg f "$f" '.files[] | select(.file == $f) | [.names | to_entries[] |
            select(any(.value[]; .status == "to bind")) | .key] | sort | join(",")' check.json)
        [ -n "$listed" ] && [ "$listed" = "$(shared_imports "app/$f")" ] && pass "$f: to bind $listed" ||
            fail "$f: to bind '$listed', llvm-readobj '$(shared_imports "app/$f")'"
    done
    [ "$("$jq" -c '[.totals.programs, .totals.to_bind, .totals.skipped, .totals.refused, .totals.other_files, (.files | map(.root) | unique)]' check.json)" = \
      '[9,4,4,1,2,["app"]]' ] && pass "totals, and the PATH of each file" || fail "totals: $("$jq" -c .totals check.json)"
    # The mode, and with --direct the seventeen names alone.
    "$tool" --check --direct --json app >direct.json 2>/dev/null
    [ "$("$jq" -c '[.mode, .target, ([.files[] | select(.names) | .names | length] | unique)]' check.json)" = \
      '["bridge","morvalin-bridge.dll",[24]]' ] &&
        [ "$("$jq" -c '[.mode, .target, ([.files[] | select(.names) | .names | length] | unique)]' direct.json)" = \
          '["direct","morvalin.dll",[17]]' ] &&
        pass "the mode of a set, and its names" || fail "the mode of a set: $("$jq" -c '[.mode, .target]' check.json direct.json)"
    # The exit codes across the set: --skip-refused leaves names to the
    # system (1); --strip-signature makes the signed DLL one to bind.
    "$tool" --check --skip-refused app >/dev/null 2>&1; rc=$?
    [ "$rc" = 1 ] && pass "--check --skip-refused: exit 1" || fail "--check --skip-refused: exit $rc"
    "$tool" --check --strip-signature --json app >strip.json 2>/dev/null; rc=$?
    [ "$rc" = 1 ] && [ "$("$jq" -r '.files[] | select(.file == "tools/signed.dll") | .outcome' strip.json)" = "to bind" ] &&
        pass "--check --strip-signature: the signed DLL is to bind" || fail "--check --strip-signature ($rc)"
    # Several PATHs: each file relative to its own.
    "$tool" --check --json app/app.exe app/plugins >paths.json 2>/dev/null; rc=$?
    [ "$rc" = 1 ] && [ "$("$jq" -c '[.files[] | [.root, .file, .outcome]]' paths.json)" = \
      '[["app/app.exe","app/app.exe","to bind"],["app/plugins","noext","to bind"],["app/plugins","spell.dll","to bind"]]' ] &&
        pass "several PATHs" || fail "several PATHs ($rc): $("$jq" -c '[.files[] | [.root, .file]]' paths.json)"
    # Two PATHs that overlap: the message says how.
    while IFS='|' read -r paths message; do
        # shellcheck disable=SC2086
        "$tool" --check $paths >/dev/null 2>err; rc=$?
        [ "$rc" = 2 ] && [ "$(cat err)" = "morvalin-bind: $message: give each file once, in one PATH" ] &&
            pass "overlapping PATHs $paths: $(cat err)" || fail "overlapping PATHs $paths ($rc): $(cat err)"
    done <<'TABLE'
app app/engine.dll|app/engine.dll lies inside app
app/plugins app|app/plugins lies inside app
app app/plugins|app/plugins lies inside app
app app|app is named twice
app ./app|./app is app once more
app/plugins app/plugins/up|app/plugins lies inside app/plugins/up
TABLE
    # Refused for what a single file is refused for: no room, malformed.
    mkdir app/broken && "$derive" no-room "$hosts/lld_host.exe" app/broken/noroom.exe &&
        "$derive" truncated "$hosts/mingw_host.exe" app/broken/truncated.exe || fail "derive no-room, truncated"
    "$tool" --check --json app >broken.json 2>broken.err; rc=$?
    [ "$rc" = 2 ] && "$jq" -r '.files[] | select(.outcome == "refused") | .file + ": " + .reason' broken.json >refused.txt &&
        grep -q "^broken/noroom.exe: no room for another section header" refused.txt &&
        grep -q "^broken/truncated.exe: .*has data past the end of the file" refused.txt && [ "$(wc -l <broken.err)" = 3 ] &&
        pass "refused with their reasons: $(cut -c1-60 refused.txt | paste -sd'|' -)" || fail "no room, malformed ($rc): $(cat broken.err)"
    rm -r app/broken
    # A PE file cut short inside its headers (before e_lfanew, inside the
    # signature, inside the file header) has one answer in a folder and
    # alone: the reader's reason. An MS-DOS program whose e_lfanew leads
    # past its end (its relocation table at 0x1C: no room for e_lfanew) is
    # still one.
    mkdir app/cut && pe=$(od -An -tu4 -j 60 -N4 "$hosts/lld_host.exe" | tr -d ' ')
    for n in 64 $((pe + 2)) $((pe + 10)); do head -c "$n" "$hosts/lld_host.exe" >"app/cut/cut$n.exe"; done
    { printf 'MZ'; head -c 22 /dev/zero; printf '\034'; head -c 35 /dev/zero; printf '\377\377\000\000'; head -c 64 /dev/zero; } >app/cut/dos.exe
    "$tool" --check --json app/cut >cut.json 2>/dev/null; rc=$?
    for n in 64 $((pe + 2)) $((pe + 10)); do
        "$tool" --check "app/cut/cut$n.exe" >/dev/null 2>err
        alone=$(sed 's/^morvalin-bind: [^:]*: //' err)
        [ "$("$jq" -r --arg f "cut$n.exe" '.files[] | select(.file == $f) | .outcome + ": " + .reason' cut.json)" = "refused: $alone" ] &&
            [ "$rc" = 2 ] && pass "cut at $n bytes: refused in a folder as alone: $alone" ||
            fail "cut at $n bytes ($rc): alone '$alone', in a folder $("$jq" -c --arg f "cut$n.exe" '.files[] | select(.file == $f)' cut.json)"
    done
    [ "$("$jq" -r '.files[] | select(.file == "dos.exe") | .outcome + ": " + .reason' cut.json)" = "skipped: 16-bit (MS-DOS)" ] &&
        pass "an MS-DOS program with e_lfanew past its end: 16-bit" || fail "the MS-DOS program: $(cat cut.json)"
    rm -r app/cut
    # One FILE keeps the report of one file.
    "$tool" --check app/engine.dll >one.txt; rc=$?
    [ "$rc" = 1 ] && head -1 one.txt | grep -qx "app/engine.dll: 32-bit DLL" && pass "one FILE: its own report" ||
        fail "one FILE ($rc): $(head -1 one.txt)"
    # A folder that holds no 32-bit program (empty, data alone, or what
    # binding skips) is an error, as a PATH that names nothing is: no
    # report, and nothing written; with --json the one object that every
    # run prints, the error under "errors".
    mkdir empty none && printf 'data\n' >none/readme.txt && cp "$hosts/lld_host64.exe" none/helper64.exe
    "$tool" gone >/dev/null 2>gone.err; gone=$?
    for args in "empty|empty" "--check --json none|none" "--in-place --copy-dll --dll-from $dll none|none" \
                "--restore --in-place none|none" "app/plugins empty|empty"; do
        paths=${args%|*} named=${args##*|}
        # shellcheck disable=SC2086
        "$tool" $paths >out.txt 2>err; rc=$?
        case $paths in
        *--json*) [ "$("$jq" -r '.errors[0] | .file + ": " + .error' out.txt)" = "$(sed 's/^morvalin-bind: //' err)" ] ;;
        *) [ ! -s out.txt ] ;;
        esac &&
            [ "$rc" = "$gone" ] && [ "$rc" = 2 ] &&
            grep -qx "morvalin-bind: $named: no 32-bit program found under it ([0-9]* file(s) looked at)" err &&
            [ "$(wc -l <err)" = 1 ] && [ -z "$(ls -A empty)" ] && [ "$(ls none | paste -sd' ' -)" = "helper64.exe readme.txt" ] &&
            pass "$paths: exit $rc as for a PATH that is not there: $(cat err)" || fail "$paths ($rc): $(cat err out.txt)"
    done
    rm -r empty none
    [ "$(snapshot app)" = "$before" ] && [ -z "$(temps app)" ] && pass "--check changed nothing" || fail "--check changed the tree"
    ;;
inplace)
    make_app app || { echo "FAIL: make_app"; exit 1; }
    # An old time on everything and a mode of its own on a folder, so that
    # a file written anew would show.
    find app -exec touch -h -d '2001-02-03 04:05:06' {} +
    chmod 750 app/plugins
    cp -pR app pristine
    s0=$(snapshot app in-place) i0=$(inodes app)
    # All or nothing: the signed DLL refuses the whole run.
    "$tool" --in-place app >out.txt 2>err; rc=$?
    [ "$rc" = 2 ] && [ "$(snapshot app in-place)" = "$s0" ] && [ "$(inodes app)" = "$i0" ] && [ -z "$(temps app)" ] &&
        [ ! -s out.txt ] && grep -q "^morvalin-bind: app/tools/signed.dll: signed file" err &&
        grep -q "^morvalin-bind: nothing written: 1 file(s) refused" err &&
        pass "--in-place refused whole, nothing written: $(tail -1 err)" || fail "--in-place with a signed DLL ($rc): $(cat err)"
    # --skip-refused binds the rest, keeps a backup of each, and puts the DLL
    # beside the .exe and beside the plug-in, whose folder has none.
    "$tool" --in-place --skip-refused --copy-dll --dll-from "$library" app >bound.txt 2>err; rc=$?
    bound_ok=true
    for f in app.exe engine.dll plugins/spell.dll plugins/noext; do
        case " $(dlls "app/$f") " in *" morvalin-bridge.dll "*) ;; *) bound_ok=false; echo "  $f imports $(dlls "app/$f")" ;; esac
        [ -z "$(shared_imports "app/$f")" ] || { bound_ok=false; echo "  $f still imports $(shared_imports "app/$f")"; }
        cmp -s "app/$f.orig" "pristine/$f" || { bound_ok=false; echo "  no backup of $f"; }
    done
    copies_ok=true
    for d in app app/plugins; do
        cmp -s $d/morvalin.dll "$library" && cmp -s $d/morvalin-bridge.dll "$bridge_dll" &&
            grep -qx "Copied $library to $d/morvalin.dll" bound.txt && grep -qx "Copied $bridge_dll to $d/morvalin-bridge.dll" bound.txt ||
            copies_ok=false
    done
    [ "$rc" = 0 ] && $bound_ok && $copies_ok && [ ! -e app/tools/morvalin.dll ] && [ ! -e app/tools/morvalin-bridge.dll ] &&
        pass "--in-place --skip-refused --copy-dll: 4 bound, both DLLs beside app.exe and in plugins/" ||
        fail "--in-place --skip-refused ($rc): $(cat bound.txt err)"
    for f in helper64.exe managed.exe setup16.exe arm.exe data/greeting.txt plugins/fake.dll tools/signed.dll; do
        [ "$(snapshot app in-place | grep "^\./$f ")" = "$(echo "$s0" | grep "^\./$f ")" ] &&
            [ "$(inodes app | grep "^\./$f ")" = "$(echo "$i0" | grep "^\./$f ")" ] || fail "$f was touched"
    done
    [ "$(stat -c %a app/plugins)" = 750 ] || fail "the mode of app/plugins changed"
    # Again: the bound files are bound already, so their backups are no bar.
    "$tool" --in-place --skip-refused app >again.txt 2>err; rc=$?
    [ "$rc" = 0 ] && grep -qx "  app/engine.dll: .* (bound before)" again.txt && grep -qx "Written in place: 0 file(s)" again.txt &&
        pass "--in-place over a bound tree writes nothing" || fail "--in-place again ($rc): $(cat again.txt err)"
    # --restore gives the tree back as it was, file for file, times and
    # modes included: each backup goes back in its file's place. The copies
    # of the DLL stay.
    "$tool" --restore --in-place app >restored.txt 2>err; rc=$?
    after=$(snapshot app in-place | no_copies)
    [ "$rc" = 0 ] && [ "$after" = "$s0" ] && [ -z "$(temps app)" ] && grep -q "^Restored (4):" restored.txt &&
        grep -q "^Not bound by morvalin-bind (1):" restored.txt &&
        pass "--restore --in-place: the tree as it was, file for file, but for the copies of the DLLs" ||
        { fail "--restore --in-place ($rc): $(cat err)"; echo "$s0" | diff - "$(echo "$after" >after.txt; echo after.txt)" | head; }
    # --strip-signature binds the signed DLL too, and then no name is left.
    "$tool" --in-place --strip-signature --no-backup --copy-dll --dll-from "$library" app >all.txt 2>err; rc=$?
    "$tool" --check app >check.txt 2>&1; rc2=$?
    [ "$rc" = 0 ] && [ "$rc2" = 0 ] && grep -qx "Left to the system: none" check.txt && cmp -s app/tools/morvalin.dll "$library" &&
        cmp -s app/tools/morvalin-bridge.dll "$bridge_dll" &&
        [ -z "$(find app -name '*.orig')" ] && pass "--strip-signature --no-backup: all bound, --check exit 0" ||
        fail "--strip-signature ($rc, check $rc2): $(cat err check.txt)"
    # Without backups the files come back with their bytes and modes; their
    # times are those of the restore.
    "$tool" --restore --in-place --no-backup app >/dev/null 2>err; rc=$?
    [ "$rc" = 0 ] && [ "$(snapshot app in-place | no_copies | untimed)" = "$(echo "$s0" | no_copies | untimed)" ] &&
        pass "--restore --in-place --no-backup: every file as it was but for its time" ||
        fail "--restore --no-backup ($rc): $(cat err)"
    ;;
copy)
    make_app app || { echo "FAIL: make_app"; exit 1; }
    find app -exec touch -h -d '2001-02-03 04:05:06' {} +
    chmod 750 app/plugins && chmod 600 app/data/greeting.txt
    mkfifo app/pipe
    s0=$(snapshot app) i0=$(inodes app)
    "$tool" app -o out 2>err; rc=$?
    [ "$rc" = 2 ] && [ ! -e out ] && grep -q "nothing written" err && pass "-o refused whole: no OUTDIR" || fail "-o with a signed DLL ($rc)"
    "$tool" app -o out --skip-refused --copy-dll --dll-from "$library" >copy.txt 2>err; rc=$?
    [ "$rc" = 0 ] && [ "$(snapshot app)" = "$s0" ] && [ "$(inodes app)" = "$i0" ] && pass "-o: the source tree is untouched" ||
        fail "-o ($rc): $(cat err)"
    # Every file, PE or not, with its mode and time, every folder with its
    # own, the links as links; the four programs bound; the FIFO left out.
    bound='^\./\(app\.exe\|engine\.dll\|plugins/spell\.dll\|plugins/noext\) '
    src=$(snapshot app | grep -v '^\./pipe ')
    copy=$(snapshot out | no_copies)
    [ "$(echo "$copy" | awk '{ print $1, $2, $3, $4 }')" = "$(echo "$src" | awk '{ print $1, $2, $3, $4 }')" ] &&
        [ "$(echo "$copy" | grep -v "$bound")" = "$(echo "$src" | grep -v "$bound")" ] &&
        pass "-o: every file and folder with its mode and time, every link; only the four programs differ" ||
        { fail "-o: the copy differs"; echo "$src" | diff - "$(echo "$copy" >copy.list; echo copy.list)" | head; }
    for f in app.exe engine.dll plugins/spell.dll plugins/noext; do
        [ -z "$(shared_imports "out/$f")" ] && case " $(dlls "out/$f") " in *" morvalin-bridge.dll "*) true ;; *) false ;; esac ||
            fail "out/$f is not bound: $(dlls "out/$f")"
    done
    grep -qx "Not copied: app/pipe (a FIFO)" copy.txt && cmp -s out/morvalin.dll "$library" && cmp -s out/plugins/morvalin.dll "$library" &&
        cmp -s out/morvalin-bridge.dll "$bridge_dll" && cmp -s out/plugins/morvalin-bridge.dll "$bridge_dll" &&
        grep -qx "Written: out, a copy of the tree with 4 file(s) bound" copy.txt &&
        pass "-o: the FIFO not copied, both DLLs copied twice" || fail "-o report: $(cat copy.txt)"
    # And back: --restore -o of the copy is the source tree again.
    "$tool" --restore out -o back/ >/dev/null 2>err; rc=$?
    [ "$rc" = 0 ] && [ "$(snapshot back | no_copies)" = "$src" ] && pass "--restore -o: the source tree, file for file" ||
        fail "--restore -o ($rc): $(cat err)"
    # OUTDIR must be new or empty, and not inside the tree.
    mkdir empty full && touch full/x
    "$tool" app -o empty --skip-refused >/dev/null 2>err && cmp -s empty/data/greeting.txt app/data/greeting.txt &&
        pass "-o into an empty folder" || fail "-o into an empty folder: $(cat err)"
    for case in "full|not empty" "app/sub|inside" "app/plugins|not empty" "app/app.exe|not a folder" "no/such/out|cannot make the folder"; do
        dir=${case%%|*} message=${case#*|}
        "$tool" app -o "$dir" --skip-refused >/dev/null 2>err; rc=$?
        [ "$rc" = 2 ] && grep -q "$message" err && [ "$(snapshot app)" = "$s0" ] && [ ! -e app/sub ] &&
            pass "-o $dir refused: $(cat err)" || fail "-o $dir ($rc): $(cat err)"
    done
    ;;
failure)
    # A write that fails part way (the output of the last file in order, at
    # a file size limit that the others fit under) puts back every file
    # already rewritten: the tree is as it was, and the inodes show which
    # files were rewritten and put back.
    make_app app || { echo "FAIL: make_app"; exit 1; }
    mkdir app/zz && "$derive" overlay "$dll" app/zz/big.dll 600000 || fail "derive overlay"
    s0=$(snapshot app in-place) i0=$(inodes app)
    for backup in "" --no-backup; do
        # shellcheck disable=SC2086
        (trap '' XFSZ && ulimit -f 800 && exec "$tool" --in-place --skip-refused $backup app) >out.txt 2>err; rc=$?
        moved=$(inodes app | awk 'NR == FNR { inode[$1] = $2; next } inode[$1] != $2 { print $1 }' \
            "$(echo "$i0" >i0.txt; echo i0.txt)" - | paste -sd' ' -)
        [ "$rc" = 2 ] && [ "$(snapshot app in-place)" = "$s0" ] && [ -z "$(temps app)" ] && [ -z "$(find app -name '*.orig')" ] &&
            [ ! -s out.txt ] && [ "$moved" = "./app.exe ./engine.dll ./plugins/noext ./plugins/spell.dll" ] &&
            grep -q "^morvalin-bind: app/zz/big.dll: " err && grep -q "every file rewritten before was put back" err &&
            pass "a full file system part way (${backup:-with backups}): $moved rewritten and put back" ||
            fail "a failure part way (${backup:-with backups}, $rc): $(cat err); rewritten: $moved"
        i0=$(inodes app)
    done
    # The same for a copy: OUTDIR goes again, or is left empty.
    (trap '' XFSZ && ulimit -f 800 && exec "$tool" app -o out --skip-refused) >/dev/null 2>err; rc=$?
    [ "$rc" = 2 ] && [ ! -e out ] && [ -z "$(temps .)" ] && pass "-o part way: no OUTDIR left" || fail "-o part way ($rc): $(cat err)"
    mkdir out && (trap '' XFSZ && ulimit -f 800 && exec "$tool" app -o out --skip-refused) >/dev/null 2>err; rc=$?
    [ "$rc" = 2 ] && [ -z "$(ls -A out)" ] && pass "-o part way into an empty OUTDIR: left empty" || fail "-o empty part way ($rc)"
    # A file that cannot be replaced: one in a folder that the user may not
    # write to, last in order.
    if [ "$(id -u)" = 0 ] && setpriv --reuid=65534 --regid=65534 --clear-groups test -x "$work" 2>/dev/null; then
        rm -rf shared && make_app shared && mkdir shared/zz && cp "$dll" shared/zz/locked.dll && chown -R 65534:65534 shared &&
            chown 0:0 shared/zz && chmod 755 shared/zz
        s1=$(snapshot shared in-place)
        setpriv --reuid=65534 --regid=65534 --clear-groups "$tool" --in-place --skip-refused shared >/dev/null 2>err; rc=$?
        [ "$rc" = 2 ] && [ "$(snapshot shared in-place)" = "$s1" ] && [ -z "$(find shared -name '*.orig' -o -name '*.mvbind-*')" ] &&
            grep -q "^morvalin-bind: shared/zz/locked.dll: .*Permission denied" err &&
            pass "a file that cannot be replaced: every file as it was: $(head -1 err)" ||
            fail "a file that cannot be replaced ($rc): $(cat err)"
    else
        echo "skip: a file that cannot be replaced (needs root, and user 65534 able to reach $work)"
    fi
    ;;
threads)
    # The report and the files are the same with one thread and with all,
    # on a tree large enough to keep every core busy.
    make_app app || { echo "FAIL: make_app"; exit 1; }
    for i in $(seq 1 30); do
        mkdir -p "app/more/set$i" && cp "$hosts/lld_host.exe" "$hosts/mingw_host.exe" "$hosts/plugin.dll" "app/more/set$i/"
    done
    "$derive" overlay "$hosts/mingw_host.exe" app/more/large.exe 3000000
    for jobs in 1 3 all; do
        j=$([ "$jobs" = all ] || echo "-j $jobs")
        # shellcheck disable=SC2086
        "$tool" --check --skip-refused $j app >"check-$jobs.txt" 2>/dev/null
        # shellcheck disable=SC2086
        "$tool" --check --json $j app >"check-$jobs.json" 2>/dev/null
        # shellcheck disable=SC2086
        mkdir "$jobs" && (cd "$jobs" && "$tool" ../app -o out --skip-refused $j >report.txt 2>/dev/null)
    done
    [ "$(grep -c '^  ' check-1.txt)" = 100 ] || fail "not 100 programs: $(grep Totals check-1.txt)"
    for jobs in 3 all; do
        cmp -s check-1.txt "check-$jobs.txt" && cmp -s check-1.json "check-$jobs.json" && cmp -s 1/report.txt "$jobs/report.txt" &&
            [ "$(snapshot 1/out)" = "$(snapshot "$jobs/out")" ] && pass "the same reports and files with -j 1 and -j $jobs" ||
            fail "-j 1 and -j $jobs differ"
    done
    # The progress line: on a terminal's standard error only, cleared at the
    # end; nothing with --quiet, for one file, or when standard error is not
    # a terminal.
    terminal() { # COMMAND: what COMMAND writes to its terminal, without script's own lines
        script -q -e -c "$1" typescript >/dev/null 2>&1
        sed '1d; $d' typescript
    }
    shown=$(terminal "$tool --check --skip-refused -j 2 app >tty-check.txt")
    printf '%s' "$shown" | grep -q "checking [0-9]*/[0-9]*: app/" &&
        [ "$(printf '%s' "$shown" | tail -c 4 | od -An -tx1 | tr -d ' \n')" = 0d1b5b4b ] && cmp -s tty-check.txt check-1.txt &&
        pass "the progress line on a terminal, cleared at the end" || fail "progress line: $(printf '%s' "$shown" | od -c | head -5)"
    [ -z "$(terminal "$tool --check --skip-refused --quiet app >/dev/null")" ] && pass "--quiet: no progress line" ||
        fail "--quiet shows progress"
    [ -z "$(terminal "$tool --check app/app.exe >/dev/null")" ] && pass "one file: no progress line" || fail "progress for one file"
    "$tool" --check --skip-refused app >/dev/null 2>err
    [ ! -s err ] && pass "no progress line when standard error is not a terminal" || fail "progress on a file: $(od -c err | head -3)"
    # The JSON report of a large set is written as the run goes: its peak
    # memory is no more than the text report's, which keeps every file's
    # summary for its groups (AddressSanitizer keeps nothing freed aside).
    rm -rf many && for d in $(seq 1 30); do
        mkdir -p "many/d$d" && for f in $(seq 1 100); do cp "$hosts/lld_host.exe" "many/d$d/p$f.exe"; done
    done
    peak() { ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}quarantine_size_mb=0:thread_local_quarantine_size_kb=0" \
        /usr/bin/time -f %M -o peak.txt "$tool" --check -q -j 2 "$@" many >/dev/null 2>&1; tail -1 peak.txt; }
    text=$(peak) json=$(peak --json)
    [ "$json" -le $((text * 115 / 100)) ] && "$tool" --check --json -q many | "$jq" -e '.totals.programs == 3000' >/dev/null &&
        pass "3000 programs: peak $json KB with --json, $text KB without" || fail "3000 programs: peak $json KB with --json, $text KB without"
    ;;
races)
    # Files swapped or edited while a run works on them, at moments that the
    # preloaded library makes happen every time: before the first rename of
    # the run (a.exe's backup taking its place, after every file was
    # planned), or right before a file's output takes its place. Nothing of
    # the run leaves the tree, nothing that happens to a file is lost, and
    # the run puts back what it wrote.
    host=$hosts/lld_host.exe
    fresh() {
        rm -rf app outside && mkdir -p app/sub outside && cp "$host" app/a.exe && cp "$host" app/sub/b.exe &&
            cp "$host" outside/b.exe && cp "$dll" outside/morvalin.dll
    }
    while IFS='|' read -r what kind has swap message; do
        [ -n "$what" ] || continue
        fresh
        at "$kind" "$has" 1 "$swap" --in-place app >out.txt 2>err; rc=$?
        [ "$rc" = 2 ] && [ ! -s out.txt ] && cmp -s app/a.exe "$host" && [ ! -e app/a.exe.orig ] &&
            cmp -s outside/b.exe "$host" && [ "$(ls outside | paste -sd' ' -)" = "b.exe morvalin.dll" ] && [ -z "$(temps app outside)" ] &&
            grep -qF "morvalin-bind: app/sub/b.exe: $message" err && grep -q "every file rewritten before was put back" err &&
            pass "$what: refused, a.exe put back, nothing outside touched: $(head -1 err)" ||
            fail "$what ($rc): $(cat err out.txt); outside: $(ls -a outside | paste -sd' ' -)"
    done <<'TABLE'
its folder swapped for a link to a folder outside|rename||rm -r app/sub && ln -s ../outside app/sub|its folder app/sub changed while the run was working on it (a symbolic link
its folder swapped for another with the same bytes|rename||mv app/sub app/old && mkdir app/sub && cp app/old/b.exe app/sub/|its folder app/sub changed while the run was working on it (another folder has its name now)
the file swapped for a link to a file outside|rename||rm app/sub/b.exe && ln -s ../../outside/b.exe app/sub/b.exe|the file changed while the run was working on it (cannot open: a symbolic link
the file swapped for another with the same bytes|rename||mv app/sub/b.exe app/sub/b.old && cp app/sub/b.old app/sub/b.exe|the file changed while the run was working on it (another file has its name now)
the file edited right before its output takes its place|fsync|.b.exe.mvbind-|printf edit >>app/sub/b.exe|the file changed while the run was working on it
TABLE
    [ "$(tail -c 4 app/sub/b.exe)" = edit ] && [ ! -e app/sub/b.exe.orig ] && pass "the edit is kept in app/sub/b.exe" ||
        fail "the edit: $(tail -c 4 app/sub/b.exe | od -c | head -1)"
    # One FILE edited right before its output takes its place, its size and
    # modification time kept (only its change time tells), with a backup
    # and without.
    for backup in "" --no-backup; do
        cp "$host" x.exe && cp -p x.exe x.ref
        edit='printf Z | dd of=x.exe bs=1 seek=100 conv=notrunc 2>/dev/null && touch -r x.ref x.exe'
        # shellcheck disable=SC2086
        at fsync .x.exe.mvbind- 1 "$edit" --in-place $backup x.exe >out.txt 2>err; rc=$?
        [ "$rc" = 2 ] && [ "$(cat err)" = "morvalin-bind: x.exe: the file changed while the run was working on it" ] &&
            [ "$(od -An -c -j 100 -N 1 x.exe | tr -d ' ')" = Z ] && [ "$(stat -c %s x.exe)" = "$(stat -c %s "$host")" ] &&
            [ ! -e x.exe.orig ] && [ -z "$(temps .)" ] && pass "one FILE edited in place, same size and time (${backup:-with a backup}): $(cat err)" ||
            fail "one FILE edited (${backup:-with a backup}, $rc): $(cat err); x.exe.orig $([ -e x.exe.orig ] && echo left)"
    done
    # A copy of the tree reads the source by name in its folders too.
    fresh
    at create "" 1 "rm app/sub/b.exe && ln -s ../../outside/b.exe app/sub/b.exe" app -o out -j 1 >/dev/null 2>err; rc=$?
    [ "$rc" = 2 ] && [ ! -e out ] && grep -q "^morvalin-bind: app/sub/b.exe: .*a symbolic link" err && pass "-o: a file swapped for a link: $(head -1 err)" ||
        fail "-o with a file swapped ($rc): $(cat err)"
    # --copy-dll does not follow a link of the DLL's name out of the tree.
    fresh && ln -s ../outside/morvalin.dll app/morvalin.dll && cp "$hosts/mingw_host.exe" new.dll
    "$tool" --in-place --copy-dll --dll-from "$library" app >/dev/null 2>err; rc=$?
    [ "$rc" = 2 ] && cmp -s outside/morvalin.dll "$dll" && cmp -s app/a.exe "$host" && [ ! -e app/a.exe.orig ] &&
        grep -q "^morvalin-bind: app/morvalin.dll: not a regular file (a symbolic link)" err &&
        pass "--copy-dll onto a link in the tree: refused: $(cat err)" || fail "--copy-dll onto a link ($rc): $(cat err)"
    ;;
kills)
    # A run killed at each of its renames, file creations and removals in
    # turn: what it leaves is never taken for a program, and a run again
    # and then --restore --in-place give the folder back as it was, with
    # nothing left; for a set with backups and without, for a restore, and
    # for one FILE.
    fresh() {
        rm -rf app && mkdir -p app/sub && cp "$hosts/lld_host.exe" app/a.exe && cp "$hosts/mingw_host.exe" app/sub/b.exe &&
            cp "$dll" app/sub/c.dll && find app -exec touch -h -d '2001-02-03 04:05:06' {} +
    }
    mkdir -p lib && cp "$library" "$bridge_dll" lib/
    fresh && s0=$(snapshot app in-place) && u0=$(snapshot app in-place | untimed)
    while IFS='|' read -r mode bind restore; do
        [ -n "$mode" ] || continue
        kills=0 bad=
        for kind in rename create unlink; do
            n=1
            while :; do
                fresh
                # shellcheck disable=SC2086
                case $mode in restore*) "$tool" $bind app >/dev/null 2>&1 || bad="$bad [$mode: setup]" ;; esac
                # shellcheck disable=SC2086
                case $mode in
                restore*) at "$kind" "" "$n" kill $restore app >/dev/null 2>&1 ;;
                file*) at "$kind" "" "$n" kill $bind app/a.exe >/dev/null 2>&1 ;;
                *) at "$kind" "" "$n" kill $bind app >/dev/null 2>&1 ;;
                esac
                [ $? = 137 ] || break
                kills=$((kills + 1))
                at="$mode, killed at $kind $n"
                "$tool" --check --json app >check.json 2>err; rc=$?
                { [ "$rc" = 0 ] || [ "$rc" = 1 ]; } &&
                    [ "$("$jq" '[.files[] | select(.file | test("mvbind-"))] | length' check.json)" = 0 ] ||
                    bad="$bad [$at: --check ($rc) $(cat err) $("$jq" -c '[.totals, .leftovers]' check.json)]"
                # shellcheck disable=SC2086
                case $mode in
                restore*) "$tool" $restore app >/dev/null 2>err ;;
                file*) "$tool" $bind app/a.exe >/dev/null 2>err ;;
                *) "$tool" $bind app >/dev/null 2>err ;;
                esac || bad="$bad [$at: again: $(cat err)]"
                # shellcheck disable=SC2086
                "$tool" $restore app >/dev/null 2>err || bad="$bad [$at: restore: $(cat err)]"
                if [ -z "${restore##*--no-backup*}" ]; then now=$(snapshot app in-place | no_copies | untimed) want=$u0
                else now=$(snapshot app in-place | no_copies) want=$s0; fi
                [ "$now" = "$want" ] && [ -z "$(temps app)" ] || bad="$bad [$at: $(echo "$want" | diff - "$(echo "$now" >now.txt; echo now.txt)" | grep '^[<>]' | paste -sd' ' -) $(temps app)]"
                n=$((n + 1))
            done
        done
        [ "$kills" -gt 3 ] && [ -z "$bad" ] && pass "$mode: killed at each of $kills moments, then run again and restored: as it was" ||
            fail "$mode ($kills kills):$bad"
    done <<'TABLE'
a set with backups|--in-place --copy-dll --dll-from lib/morvalin.dll|--restore --in-place
a set without backups|--in-place --no-backup|--restore --in-place --no-backup
restore of a set|--in-place|--restore --in-place
file in place|--in-place|--restore --in-place
TABLE
    # What the run cannot prove it may remove, it names, and writes nothing:
    # the working file of a run that still runs (a second run, started
    # while the first is held at its first rename), and a kept copy whose
    # bytes no other file gives back.
    fresh && s1=$(snapshot app in-place)
    at rename "" 1 "\"$tool\" --in-place app >second.out 2>second.err; echo \$? >second.rc" --in-place app >/dev/null 2>err; rc=$?
    [ "$rc" = 0 ] && [ "$(cat second.rc)" = 2 ] && grep -q "^morvalin-bind: app/.a.exe.orig.mvbind-[0-9]*-0: a working file of another run of morvalin-bind, beside app/a.exe.orig: that run (process [0-9]*) may still be working on it" second.err &&
        grep -q "^morvalin-bind: nothing written: 1 file(s) left by a run that was stopped" second.err &&
        pass "a second run while the first works: refused: $(head -1 second.err)" ||
        fail "a second run while the first works ($rc, $(cat second.rc)): $(cat err second.err)"
    fresh && true & wait $!
    gone=$!
    printf 'the only copy\n' >"app/.a.exe.mvbind-$gone-undo"
    "$tool" --check app >check.txt 2>err; rc=$?
    "$tool" --in-place app >/dev/null 2>err2; rc2=$?
    [ "$rc" = 2 ] && [ "$rc2" = 2 ] && grep -q "^morvalin-bind: app/.a.exe.mvbind-$gone-undo: a copy of app/a.exe that a run which was stopped kept to put it back: it holds bytes that app/a.exe does not give back" err2 &&
        [ "$(snapshot app in-place | grep -v mvbind-)" = "$s1" ] && [ "$(cat "app/.a.exe.mvbind-$gone-undo")" = "the only copy" ] &&
        grep -q "^Left by a run that was stopped (1):" check.txt && pass "a kept copy that holds the only bytes: named, nothing written" ||
        fail "a kept copy that holds the only bytes ($rc $rc2): $(cat err2 check.txt)"
    ;;
dll)
    # --copy-dll puts the DLL in the place of a file of its name only when
    # that file is another copy of the same DLL (its exports and version
    # resource say so; here two versions of a stand-in for morvalin.dll),
    # or when --replace-dll asks: then the file is kept as FILE.orig, and
    # --restore --in-place puts it back.
    old=$hosts/v1/morvalin.dll new=$hosts/v2/morvalin.dll foreign=$hosts/plugin.dll
    fresh() { # WHAT: an application with WHAT as its morvalin.dll
        rm -rf app && mkdir -p app/sub && cp "$hosts/lld_host.exe" app/a.exe && cp "$hosts/lld_host.exe" app/sub/b.exe &&
            cp "$1" app/morvalin.dll && find app -exec touch -h -d '2001-02-03 04:05:06' {} +
    }
    fresh "$old"
    "$tool" --in-place --copy-dll --dll-from "$new" app >out.txt 2>err; rc=$?
    [ "$rc" = 0 ] && cmp -s app/morvalin.dll "$new" && [ ! -e app/morvalin.dll.orig ] && cmp -s app/sub/morvalin.dll "$new" &&
        grep -qx "Copied $new to app/morvalin.dll" out.txt && pass "an older copy of the DLL is replaced, as before" ||
        fail "an older copy of the DLL ($rc): $(cat out.txt err)"
    fresh "$foreign" && s0=$(snapshot app in-place)
    why="not a copy of $new (it is a DLL named \"plugin.dll\" with no version resource, and that one a DLL whose version resource says ProductName \"Morvalin\", OriginalFilename \"morvalin.dll\"): --replace-dll replaces it, keeping it as app/morvalin.dll.orig"
    for how in "--in-place" "-o out"; do
        # shellcheck disable=SC2086
        "$tool" $how --copy-dll --dll-from "$new" app >out.txt 2>err; rc=$?
        [ "$rc" = 2 ] && [ "$(cat err)" = "morvalin-bind: app/morvalin.dll: $why" ] && [ "$(snapshot app in-place)" = "$s0" ] &&
            [ ! -e out ] && pass "$how: another DLL of that name refused: $(cat err)" || fail "$how, another DLL ($rc): $(cat err)"
    done
    "$tool" --in-place --copy-dll --replace-dll --dll-from "$new" app >out.txt 2>err; rc=$?
    [ "$rc" = 0 ] && cmp -s app/morvalin.dll "$new" && cmp -s app/morvalin.dll.orig "$foreign" &&
        [ "$(stat -c %y app/morvalin.dll.orig | cut -c1-19)" = "2001-02-03 04:05:06" ] &&
        pass "--replace-dll: replaced, kept as app/morvalin.dll.orig with its time" || fail "--replace-dll ($rc): $(cat out.txt err)"
    "$tool" --restore --in-place app >out.txt 2>err; rc=$?
    [ "$rc" = 0 ] && [ "$(snapshot app in-place | grep -v '^\./sub/morvalin\.dll \|morvalin-bridge\.dll ')" = "$s0" ] &&
        grep -q "app/morvalin.dll.orig, the file that --replace-dll replaced with app/morvalin.dll, takes its place again" out.txt &&
        pass "--restore --in-place puts it back, with its time, and nothing is left" ||
        { fail "--restore after --replace-dll ($rc): $(cat out.txt err)"; echo "$s0" | diff - "$(snapshot app in-place >now.txt; echo now.txt)"; }
    # A copy of the tree keeps it beside the DLL as well.
    fresh "$foreign"
    "$tool" app -o out --copy-dll --replace-dll --dll-from "$new" >/dev/null 2>err; rc=$?
    [ "$rc" = 0 ] && cmp -s out/morvalin.dll "$new" && cmp -s out/morvalin.dll.orig "$foreign" && cmp -s app/morvalin.dll "$foreign" &&
        [ ! -e app/morvalin.dll.orig ] && pass "-o --replace-dll: the copy keeps it as morvalin.dll.orig" || fail "-o --replace-dll ($rc): $(cat err)"
    # One FILE: the DLL beside OUT.
    rm -rf one && mkdir one && cp "$foreign" one/morvalin.dll
    "$tool" "$hosts/lld_host.exe" -o one/x.exe --copy-dll --dll-from "$new" >/dev/null 2>err; rc=$?
    [ "$rc" = 2 ] && [ ! -e one/x.exe ] && cmp -s one/morvalin.dll "$foreign" && grep -q "^morvalin-bind: one/morvalin.dll: not a copy of" err &&
        "$tool" "$hosts/lld_host.exe" -o one/x.exe --copy-dll --replace-dll --dll-from "$new" >/dev/null 2>&1 &&
        cmp -s one/morvalin.dll "$new" && cmp -s one/morvalin.dll.orig "$foreign" && pass "one FILE: the same" ||
        fail "one FILE and another DLL ($rc): $(cat err)"
    ;;
*) echo "unknown part $part"; exit 2 ;;
esac

echo "$failures failure(s)"
[ "$failures" = 0 ]
