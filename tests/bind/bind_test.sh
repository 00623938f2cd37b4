#!/bin/sh
# The binding command on real files, checked by independent readers.
#   bind_test.sh PART TOOL DERIVE READOBJ WORK HOSTS OSSLSIGNCODE OPENSSL SHARED OBJDUMP JQ MAKENSIS WIN32_LOADER
#                FAIL_RENAME BRIDGE
# PART is one of: files selection malformed signature options writing
# installer report modes. SHARED
# is the seventeen names in the order of their ordinals, each with the system
# DLL that has it, from the DLL's export list: NAME:user32,NAME:kernel32,...;
# BRIDGE the same of the bridge's export list, the names that binding
# through the bridge (the default) takes.
# FAIL_RENAME is a library for LD_PRELOAD whose rename fails where the
# environment says (fail_rename.c).
set -u
part=$1 tool=$2 derive=$3 readobj=$4 work=$5 hosts=$6 osslsigncode=$7 openssl=$8 shared=$9 objdump=${10} jq=${11}
makensis=${12} win32_loader=${13} fail_rename=${14} bridge=${15}
rm -rf "$work" && mkdir -p "$work" && cd "$work" || exit 2
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
pass() { echo "ok: $*"; }

# Every import slot of FILE as "SLOT-RVA NAME DLL", DLL in lower case, read
# by llvm-readobj: the slot is the block's IAT address plus 4 per entry.
slots() {
    "$readobj" --coff-imports "$1" | awk '
        /^Import \{/ { inside = 1; n = 0; next }
        /^[A-Za-z]/ { inside = 0 }
        inside && /^  Name:/ { dll = tolower($2) }
        inside && /ImportAddressTableRVA:/ { iat = $2 }
        inside && /^  Symbol:/ { name = $2; if (name ~ /^\(/) name = "#" name; print iat, n, name, dll; n++ }' |
    while read -r iat n name dll; do
        printf '%x %s %s\n' $((iat + 4 * n)) "$name" "$dll"
    done | sort
}

# The delay-loaded imports of FILE as "NAME DLL".
delayed() {
    "$readobj" --coff-imports "$1" | awk '
        /^DelayImport \{/ { inside = 1; next }
        /^[A-Za-z]/ { inside = 0 }
        inside && /^  Name:/ { dll = tolower($2) }
        inside && /Symbol:/ { print $2, dll }' | sort
}

# What SLOTS of the original become when NAMES (comma-separated) go to DLL
# (morvalin-bridge.dll unless given) from DLLS that export them.
expected() {
    awk -v names=",$2," -v shared="$bridge" -v dll="${3:-morvalin-bridge.dll}" '
    BEGIN {
        n = split(shared, pairs, ",")
        for (i = 1; i <= n; i++) { split(pairs[i], p, ":"); from[p[1]] = p[2] }
    }
    {
        user = ($3 == "user32.dll")
        kernel = ($3 == "kernel32.dll" || $3 == "kernelbase.dll" || $3 ~ /^api-ms-win-core-/)
        if (index(names, "," $2 ",") > 0 && ((from[$2] == "user32" && user) || (from[$2] == "kernel32" && kernel)))
            $3 = dll
        print
    }' "$1"
}

# The names, in order: the bridge's twenty-four and, for --direct, the
# seventeen of morvalin.dll; an empty list would pass every check below.
all_names=$(echo "$bridge" | tr , '\n' | cut -d: -f1 | paste -sd, -)
direct_names=$(echo "$shared" | tr , '\n' | cut -d: -f1 | paste -sd, -)
[ "$(echo "$all_names" | tr , '\n' | wc -l)" = 24 ] || { echo "FAIL: not twenty-four names: $all_names"; exit 1; }
[ "$(echo "$direct_names" | tr , '\n' | wc -l)" = 17 ] || { echo "FAIL: not seventeen names: $direct_names"; exit 1; }
# What --copy-dll copies here: DLLs whose export directories name them
# morvalin.dll and morvalin-bridge.dll (the Windows tests copy the real ones).
dlls=$hosts/named

hash() { cksum <"$1"; }
# The same for the malformed files; the sparse 5 GiB one by its size and
# time, since reading it through would take seconds.
fingerprint() { if [ "$1" = huge.exe ]; then stat -c '%s %Y' "$1"; else hash "$1"; fi; }

# bound_checks ORIGINAL NAMES [OPTIONS]: binds ORIGINAL with OPTIONS (to
# morvalin.dll with --direct, else through the bridge) and checks the slots,
# the check exit codes, binding twice and the restore.
bound_checks() {
    original=$1 names=$2
    shift 2
    target=morvalin-bridge.dll
    for option in "$@"; do [ "$option" = --direct ] && target=morvalin.dll; done
    base=$(basename "$original")
    before=$(hash "$original")
    "$tool" --check "$original" "$@" >/dev/null
    rc=$?
    [ "$rc" = 1 ] || fail "$base: --check before binding gave $rc, not 1"
    "$tool" "$original" -o "bound-$base" "$@" >"bound-$base.txt" || { fail "$base: binding failed: $(cat "bound-$base.txt")"; return; }
    [ "$(hash "$original")" = "$before" ] || fail "$base: the input changed"
    slots "$original" >"$base.slots"
    expected "$base.slots" "$names" "$target" >"$base.expected"
    slots "bound-$base" >"bound-$base.slots"
    if cmp -s "$base.expected" "bound-$base.slots"; then
        pass "$base: $(grep -c " $target\$" "bound-$base.slots") slot(s) from $target, every slot at its address"
    else
        fail "$base: the slots read back are not the plan"
        diff "$base.expected" "bound-$base.slots" | head -20
    fi
    grep -q . "$base.slots" && [ "$(grep -c " $target\$" "bound-$base.slots")" -gt 0 ] || fail "$base: nothing bound"
    round_trip "$original" "$@"
}

# round_trip ORIGINAL [OPTIONS]: after "bound-ORIGINAL" was written, --check
# finds nothing left, binding again changes nothing, and the restore is the
# original byte for byte.
round_trip() {
    original=$1
    shift
    base=$(basename "$original")
    "$tool" --check "bound-$base" "$@" >/dev/null
    rc=$?
    [ "$rc" = 0 ] || fail "$base: --check after binding gave $rc, not 0"
    "$tool" "bound-$base" -o "twice-$base" "$@" >/dev/null || fail "$base: binding again failed"
    cmp -s "bound-$base" "twice-$base" && pass "$base: binding twice changes nothing" || fail "$base: binding twice changed the file"
    "$tool" --restore "bound-$base" -o "restored-$base" >/dev/null || fail "$base: restore failed"
    cmp -s "$original" "restored-$base" && pass "$base: restored byte for byte" || fail "$base: the restore differs from the original"
}

# The new section's address and file offset, as llvm-readobj reads them.
new_section() {
    "$readobj" --sections "$1" | awk '/Name: \.mvbind/ { m = 1 } m && /VirtualAddress:/ { va = $2 }
        m && /PointerToRawData:/ { print va, $2; exit }'
}

# The bytes at RVA in FILE, through the section table as llvm-readobj reads it.
word_at() {
    file=$1 rva=$(($2))
    offset=$("$readobj" --sections "$file" | awk '
        /VirtualAddress:/ { va = $2 } /RawDataSize:/ { size = $2 } /PointerToRawData:/ { print va, size, $2 }' |
        while read -r va size ptr; do
            if [ "$rva" -ge $((va)) ] && [ "$rva" -lt $((va + size)) ]; then echo $((ptr + rva - va)); fi
        done | head -1)
    od -An -tx4 -j "$offset" -N4 "$file" | tr -d ' '
}

case $part in
files)
    for host in mingw_host.exe plugin.dll lld_host.exe; do
        bound_checks "$hosts/$host" "$all_names"
    done
    [ "$(grep -c ' morvalin-bridge.dll$' bound-mingw_host.exe.slots)" = 24 ] &&
        pass "all twenty-four names bound in mingw_host.exe" || fail "not all twenty-four names bound in mingw_host.exe"
    # With --direct, the seventeen of morvalin.dll, the others left.
    for host in mingw_host.exe lld_host.exe; do
        cp "$hosts/$host" "direct-$host" && bound_checks "direct-$host" "$direct_names" --direct
    done
    [ "$(grep -c ' morvalin.dll$' bound-direct-mingw_host.exe.slots)" = 17 ] &&
        [ "$(grep -c ' kernel32.dll$' bound-direct-mingw_host.exe.slots)" = "$(grep -c ' kernel32.dll$' bound-mingw_host.exe.slots | awk '{ print $1 + 7 }')" ] &&
        pass "--direct: all seventeen names bound in mingw_host.exe, the bridge's seven left to kernel32.dll" ||
        fail "--direct: not the seventeen bound in mingw_host.exe"
    # Derived: no lookup table; bound slots with stale addresses and a bound
    # import directory; an overlay after the symbol table; a checksum.
    for host in mingw_host.exe lld_host.exe; do
        "$derive" no-lookup-table "$hosts/$host" "nolookup-$host" && bound_checks "nolookup-$host" "$all_names"
        "$derive" bound "$hosts/$host" "bound-in-$host" && bound_checks "bound-in-$host" "$all_names"
        "$derive" overlay "$hosts/$host" "overlay-$host" 300000 && bound_checks "overlay-$host" "$all_names"
    done
    # Headers grown into the padding before the first section.
    if "$derive" tight-headers "$hosts/lld_host.exe" tight.exe; then
        bound_checks tight.exe "$all_names"
        grep -q "headers grew" bound-tight.exe.txt && pass "the headers grew" || fail "no word of the headers growing"
    else
        fail "derive tight-headers"
    fi
    # Debug data in the overlay: its directory entry moves with it.
    # (readers find it by its RVA when it has one; this copy has none, so the
    # bytes at the entry's file offset are compared.)
    debug_data() {
        at=$("$readobj" --coff-debug-directory "$1" | awk '/PointerToRawData:/ { print $2; exit }')
        od -An -tx1 -j $((at)) -N 40 "$1"
    }
    if "$derive" debug-in-overlay "$hosts/lld_debug_host.exe" debug.exe; then
        bound_checks debug.exe "$all_names"
        debug_data debug.exe | grep -q "52 53 44 53" && [ "$(debug_data debug.exe)" = "$(debug_data bound-debug.exe)" ] &&
            pass "debug data in the overlay still found by its directory entry" || fail "debug directory after binding"
    else
        fail "derive debug-in-overlay"
    fi
    # The file as the loader reads it. Section and file alignment 512, the
    # last section ending in zeros past its file data: the new section's file
    # offset is its address, as the loader needs it then.
    if "$derive" zero-tail "$hosts/lld_small_host.exe" small-tail.exe 1024; then
        bound_checks small-tail.exe "$all_names"
        set -- $(new_section bound-small-tail.exe)
        [ $# = 2 ] && [ $(($1)) = $(($2)) ] && pass "small alignment: the new section's file offset is its address ($1)" ||
            fail "small alignment: the new section at address ${1:-?}, file offset ${2:-?}"
    else
        fail "derive zero-tail"
    fi
    # An IAT, and the NUL of a name, past the file data of their section but
    # within its address range, where the loader reads zeros.
    "$derive" iat-in-tail "$hosts/lld_host.exe" iat-in-tail.exe && bound_checks iat-in-tail.exe "$all_names" ||
        fail "derive iat-in-tail"
    grep -q "CharLowerA morvalin-bridge.dll" bound-iat-in-tail.exe.slots 2>/dev/null && pass "the IAT in the zero-filled tail is bound" ||
        fail "the IAT in the zero-filled tail is not bound"
    # A file offset 16 bytes past the data, which the loader rounds down to
    # 512 (llvm-readobj does not: under Wine it runs; here it binds, binds
    # again to itself and restores).
    if "$derive" raw-pointer-unaligned "$hosts/lld_host.exe" unaligned.exe; then
        "$tool" unaligned.exe -o bound-unaligned.exe >bound-unaligned.exe.txt 2>&1 &&
            grep -q "Bound 4 IAT slot(s)" bound-unaligned.exe.txt && pass "unaligned.exe: bound as the loader reads it" ||
            fail "unaligned.exe: $(cat bound-unaligned.exe.txt)"
        round_trip unaligned.exe
    else
        fail "derive raw-pointer-unaligned"
    fi
    # Bytes past SizeOfRawData that the loader maps (the end rounded up to
    # 512, or under Windows perhaps to a file alignment of 4096), which the
    # section table calls overlay: they stay where they are, and the overlay
    # begins after them.
    for case in probe.exe:16 probe_fa.exe:3600; do
        host=${case%%:*} cut=${case#*:}
        "$derive" tail-in-overlay "$hosts/$host" "tail-$host" "$cut" >/dev/null || { fail "derive tail-in-overlay $host"; continue; }
        last=$("$readobj" --sections "tail-$host" | awk '/PointerToRawData:/ { p = $2 } END { print p }')
        "$tool" "tail-$host" -o "bound-tail-$host" >"bound-tail-$host.txt" 2>&1 || { fail "tail-$host: $(cat "bound-tail-$host.txt")"; continue; }
        size=$(($(stat -c %s "tail-$host") - last))
        cmp -s -i "$((last)):$((last))" -n "$size" "tail-$host" "bound-tail-$host" && ! grep -q overlay "bound-tail-$host.txt" &&
            pass "tail-$host: the $cut bytes past SizeOfRawData stay in place, no overlay" ||
            fail "tail-$host: the last section's data moved: $(cat "bound-tail-$host.txt")"
        round_trip "tail-$host"
    done
    # What the loader reads where a reader of the section table's numbers
    # does not: an import descriptor past SizeOfRawData, the last names of a
    # section whose file offset is rounded down. --check sees every name.
    "$derive" descriptor-in-tail "$hosts/probe.exe" descriptor.exe || fail "derive descriptor-in-tail"
    "$derive" raw-pointer-short "$hosts/probe.exe" short.exe 30 || fail "derive raw-pointer-short"
    for file in descriptor.exe short.exe; do
        "$tool" --check "$file" >"$file.check" 2>&1
        grep -q "^  CharUpperA  *USER32.dll: to bind$" "$file.check" &&
            grep -q "^  GetSystemDefaultLangID  *KERNEL32.dll: to bind$" "$file.check" &&
            pass "$file: --check sees both names" || fail "$file: $(cat "$file.check")"
        "$tool" "$file" -o "bound-$file" >"bound-$file.txt" 2>&1 && grep -q "^Bound 2 IAT slot(s)" "bound-$file.txt" ||
            fail "$file: $(cat "bound-$file.txt")"
        round_trip "$file"
    done
    # Names from an API set and from kernelbase.dll are bound too.
    bound_checks "$hosts/lld_apiset_host.exe" "$all_names"
    slots "$hosts/lld_apiset_host.exe" | grep -q "GetSystemDefaultLangID api-ms-win-core-localization-l1-2-0.dll" &&
        slots "$hosts/lld_apiset_host.exe" | grep -q "MultiByteToWideChar kernelbase.dll" || fail "the API set host imports otherwise"
    # The bound slots were reset to their lookup values on disk, since Wine
    # would not show a stale address that Windows trusted.
    "$readobj" --coff-imports "bound-bound-in-lld_host.exe" | awk '/ImportLookupTableRVA:/ { ilt = $2 } /ImportAddressTableRVA:/ { print ilt, $2 }' >pairs
    stale=0
    while read -r ilt iat; do
        [ "$(word_at bound-bound-in-lld_host.exe "$iat")" = "$(word_at bound-bound-in-lld_host.exe "$ilt")" ] || stale=$((stale + 1))
        case $(word_at bound-bound-in-lld_host.exe "$iat") in 7bad*) stale=$((stale + 1)) ;; esac
    done <pairs
    [ "$stale" = 0 ] && [ -s pairs ] && pass "bound slots reset to their lookup values" || fail "$stale bound slot(s) left stale"
    "$readobj" --coff-imports "bound-in-lld_host.exe" >/dev/null
    grep -q "bound import directory dropped" bound-bound-in-lld_host.exe.txt || fail "the report does not say the binding was dropped"
    # The overlay is kept, whole, at the end; the symbol table it follows moved with it.
    tail -c 300000 "overlay-mingw_host.exe" >overlay.want
    tail -c 300000 "bound-overlay-mingw_host.exe" >overlay.got
    cmp -s overlay.want overlay.got && pass "overlay kept at the end" || fail "the overlay changed"
    "$readobj" --symbols "bound-$(basename "$hosts/mingw_host.exe")" | grep -q "Name: _main" &&
        pass "the symbol table still reads after the move" || fail "the symbol table does not read after binding"
    grep -q "overlay" bound-overlay-lld_host.exe.txt || fail "the report does not mention the overlay"
    # A nonzero checksum is recomputed (held by imagehlp under Wine); zero stays zero.
    checksum() { "$objdump" -p "$1" | awk '$1 == "CheckSum" { print $2 }'; }
    [ "$(checksum bound-lld_host.exe)" = 00000000 ] && pass "zero checksum stays zero" || fail "a zero checksum changed"
    "$derive" checksum "$hosts/lld_host.exe" sum.exe && "$tool" sum.exe -o bound-sum.exe >/dev/null
    [ "$(checksum sum.exe)" != 00000000 ] && [ "$(checksum bound-sum.exe)" != 00000000 ] &&
        [ "$(checksum sum.exe)" != "$(checksum bound-sum.exe)" ] && pass "a nonzero checksum is recomputed" || fail "checksum"
    ;;
selection)
    host=$hosts/lld_host.exe
    bound_checks "$host" CharUpperA --only CharUpperA
    bound_checks "$host" "MultiByteToWideChar,GetProcAddress" --except CharUpperA,GetSystemDefaultLangID
    bound_checks "$host" "MultiByteToWideChar" --except CharUpperA,GetSystemDefaultLangID --direct
    bound_checks "$host" "GetProcAddress" --only GetProcAddress
    "$tool" "$host" -o all.exe >/dev/null
    "$tool" "$host" -o only.exe --only CharUpperA >/dev/null
    # Binding a bound file with another selection starts from the original.
    "$tool" all.exe -o again.exe --only CharUpperA >again.txt
    cmp -s only.exe again.exe && pass "rebinding with another selection = binding the original once" || fail "rebinding with another selection"
    grep -q "bound before" again.txt || fail "the report does not say it started from the original"
    # Rebinding with a selection that the file does not import gives back
    # its original, and says that the binding was removed.
    "$tool" only.exe -o none.exe --only CharLowerA >none.txt && cmp -s none.exe "$host" &&
        grep -q "earlier binding was removed" none.txt && pass "rebinding with a selection it does not import: $(grep removed none.txt)" ||
        fail "rebinding with a selection it does not import: $(cat none.txt)"
    "$tool" --check only.exe | grep -q "bound by morvalin-bind to morvalin-bridge.dll (CharUpperA)" &&
        pass "--check names the selection a file is bound with" || fail "--check does not name the selection"
    "$tool" --check only.exe >/dev/null; rc=$?
    [ "$rc" = 1 ] && pass "--check of a partly bound file: 1" || fail "--check of a partly bound file gave $rc"
    "$tool" --check only.exe --only CharUpperA >/dev/null; rc=$?
    [ "$rc" = 0 ] || fail "--check --only CharUpperA of a file bound so gave $rc"
    for case in "GetANSICharset,CharUpperA|twenty-four" "charuppera|twenty-four" "lstrlenA|twenty-four" \
                "lstrlenA --direct|seventeen names$" "GetACP --direct|seventeen names: with --direct only those" \
                "CharUpperA,lstrcmpiA --direct|seventeen names: .*morvalin.dll does not answer lstrcmpiA"; do
        args=${case%|*} message=${case#*|}
        # shellcheck disable=SC2086
        "$tool" "$host" -o x.exe --only $args 2>err; rc=$?
        "$tool" "$host" -o x.exe --except $args 2>err2; rc2=$?
        [ "$rc" = 2 ] && [ "$rc2" = 2 ] && grep -q "^morvalin-bind: --only: .*not one of the $message" err &&
            grep -q "not one of the $message" err2 && [ ! -e x.exe ] && pass "--only $args refused: $(cat err)" ||
            fail "--only $args gave $rc: $(cat err)"
    done
    # --dll: another name, as the loader will look for it.
    "$tool" "$host" -o other.exe --dll locale32.dll >/dev/null && slots other.exe | grep -q "CharUpperA locale32.dll" &&
        pass "--dll binds to the name given" || fail "--dll"
    "$tool" "$host" -o x.exe --dll ../morvalin.dll 2>err; rc=$?
    [ "$rc" = 2 ] && grep -q "plain file name" err && [ ! -e x.exe ] && pass "--dll with a folder refused" || fail "--dll ../ gave $rc"
    # Names the tool lists are the export lists', in order: the bridge's,
    # and with --direct the library's, GetANSICharset left out.
    listed=$("$tool" --check "$host" | awk 'NR > 2 && /^  [A-Za-z]/ { print $1 }' | paste -sd, -)
    [ "$listed" = "$all_names" ] && pass "the twenty-four names are the bridge's export list's" || fail "names: $listed vs $all_names"
    listed=$("$tool" --check --direct "$host" | awk 'NR > 2 && /^  [A-Za-z]/ { print $1 }' | paste -sd, -)
    [ "$listed" = "$direct_names" ] && pass "--direct: the seventeen names are the export list's" ||
        fail "--direct names: $listed vs $direct_names"
    # By ordinal: left, the slot unchanged, and reported.
    "$tool" --check "$hosts/lld_ordinal_host.exe" >ordinal.txt
    grep -q "CharUpperA *not imported" ordinal.txt && grep -q "1 function(s) from USER32.dll by ordinal" ordinal.txt &&
        pass "an import by ordinal is reported" || fail "the ordinal import report: $(cat ordinal.txt)"
    bound_checks "$hosts/lld_ordinal_host.exe" "$all_names"
    slots bound-lld_ordinal_host.exe | grep -q "#(1234) user32.dll" && pass "the ordinal import stays with user32.dll" ||
        fail "the ordinal import moved"
    # Delay-loaded: left and reported, the rest bound.
    "$tool" --check "$hosts/lld_delay_host.exe" >delay.txt; rc=$?
    [ "$rc" = 1 ] && grep -q "CharUpperA.*delay-loaded, left to the system" delay.txt && pass "delay-loaded import reported" || fail "delay-loaded report ($rc)"
    "$tool" "$hosts/lld_delay_host.exe" -o delay.exe >/dev/null || fail "binding the delay-load host"
    delayed delay.exe | grep -q "CharUpperA user32.dll" && slots delay.exe | grep -q "GetSystemDefaultLangID morvalin-bridge.dll" &&
        pass "delay-loaded import left, the others bound" || fail "delay-load host"
    "$tool" --check delay.exe >/dev/null; rc=$?
    [ "$rc" = 1 ] || fail "--check of the bound delay-load host gave $rc, not 1"
    ;;
malformed)
    base=$hosts/lld_host.exe
    printf 'not a program\n' >text.exe
    : >empty.exe
    cp "$hosts/lld_host64.exe" pe64.exe
    # Sparse: 5 GiB on disk costs nothing, and must be refused before it is read.
    cp "$base" huge.exe && truncate -s 5G huge.exe
    while IFS='|' read -r variant from message; do
        case $variant in
        '' | '#'*) continue ;;
        text | empty | pe64 | huge) file=$variant.exe ;;
        *) file=$variant.exe; "$derive" "$variant" "$hosts/$from" "$file" || { fail "derive $variant"; continue; } ;;
        esac
        before=$(fingerprint "$file")
        "$tool" "$file" -o "out-$file" >/dev/null 2>err; rc=$?
        "$tool" --check "$file" >/dev/null 2>err2; rc2=$?
        if [ "$rc" = 2 ] && [ "$rc2" = 2 ] && grep -q "^morvalin-bind: $file: .*$message" err && [ "$(wc -l <err)" = 1 ] &&
            [ ! -e "out-$file" ] && [ "$(fingerprint "$file")" = "$before" ] && [ -z "$(ls -A | grep mvbind)" ]; then
            pass "$variant: $(cat err)"
        else
            fail "$variant: exit $rc/$rc2, '$(cat err)', wanted '$message'"
        fi
    done <<'TABLE'
text||not a PE file (no MZ header)
empty||not a PE file
pe64||64-bit program: it cannot load the 32-bit morvalin.dll
huge||larger than 4 GiB, which no PE file can be
pe64-magic|lld_host.exe|64-bit program: it cannot load the 32-bit morvalin.dll
lfanew-past-end|lld_host.exe|e_lfanew (0x[0-9a-f]*) points past the end of the file
section-table-past-end|lld_host.exe|the section table (3 sections) runs past the end of the file
too-many-sections|mingw_host.exe|the section table (65535 sections) runs past the end of the file
section-size-overflow|lld_host.exe|section 1 (.text) has data past the end of the file
truncated|mingw_host.exe|has data past the end of the file
import-directory-outside|lld_host.exe|the import directory at RVA 0x7fff0000 is outside the file's data
dll-name-outside|mingw_host.exe|import descriptor 1: the DLL name at RVA 0x7fff0000 is outside the file's data
descriptors-unterminated|lld_host.exe|the import descriptor list has no terminator inside the file's data
lookup-unterminated|mingw_host.exe|import descriptor 1 (KERNEL32.dll): the lookup table has no terminator inside the file's data
no-room|lld_host.exe|no room for another section header
load-config-wraps|lld_host.exe|the bound file would pass 4 GiB
# As the loader reads the file: what lies after the section table, file
# offsets rounded down to 512, the zero-filled tail; and a budget of work.
tls-after-table|mingw_host.exe|no room for another section header at 0x420: the TLS callback list lies there
section-after-table|lld_host.exe|no room for another section header at 0x210: the file data of section 4 (.zero) lies there
bound-over-name|lld_host.exe|no room for another section header at 0x1e8: the DLL name of import descriptor 1 (KERNEL32.dll) lies there
raw-data-shifted|lld_host.exe|import descriptor 1: the DLL name at RVA 0x[0-9a-f]* is outside the file's data
bound-iat-in-tail|lld_host.exe|import descriptor 3 (USER32.dll) is bound and its IAT slot 1 (RVA 0x2210) lies in the zero-filled part of section 2 (.rdata): its address cannot be reset on disk
shared-lookup-table|lld_host.exe|reading the file's tables takes more than 4 times its size
# What the loader or a table names in the room, followed to its bytes: a
# resource's data, the code that a TLS callback runs through there, the
# bytes that a base relocation rewrites.
resource-in-room|probe.exe|no room for another section header at 0x238: the data of the resource whose data entry is at RVA 0x4048 lies there
tls-callback-in-room|probe.exe|no room for another section header at 0x238: the code of TLS callback 1 lies there
relocation-in-room|probe.exe|no room for another section header at 0x238: the address at RVA 0x238 that a base relocation rewrites lies there
TABLE
    # Bound IAT slots whose file data a second section maps too: resetting
    # them would change both, in this check and in the check of every output.
    "$derive" shared-section "$hosts/probe.exe" shared1.exe >/dev/null && "$derive" bound shared1.exe shared.exe ||
        fail "derive shared-section"
    "$tool" shared.exe -o out-shared.exe >/dev/null 2>err; rc=$?
    [ "$rc" = 2 ] && [ ! -e out-shared.exe ] && [ "$(wc -l <err)" = 1 ] &&
        grep -q "^morvalin-bind: shared.exe: import descriptor 1 (KERNEL32.dll) is bound, and its IAT slot 1 (file offset 0x900) lies in the file data of both section 2 (.rdata) and section 6 (.rdata2), which share those bytes: resetting it to its name would change both$" err &&
        pass "shared-section: $(cat err)" || fail "shared-section ($rc): $(cat err)"
    # Unbound, nothing is written there, and the copy binds.
    "$tool" shared1.exe -o bound-shared1.exe >/dev/null 2>err && round_trip shared1.exe || fail "shared-section, unbound: $(cat err)"
    # Restore needs the record, and a record that still matches.
    "$tool" --restore "$base" -o r.exe 2>err; rc=$?
    [ "$rc" = 2 ] && grep -q "not bound by morvalin-bind" err && [ ! -e r.exe ] && pass "restore of an unbound file refused" || fail "restore of an unbound file ($rc)"
    "$tool" "$base" -o b.exe >/dev/null && cp b.exe damaged.exe
    printf '\001' | dd of=damaged.exe bs=1 seek=1100 conv=notrunc 2>/dev/null
    "$tool" --restore damaged.exe -o r.exe 2>err; rc=$?
    [ "$rc" = 2 ] && grep -q "changed after binding" err && [ ! -e r.exe ] && pass "restore of a changed file refused" || fail "restore of a changed file ($rc: $(cat err))"
    # An edit after binding, outside the bytes that binding changed (the
    # large-address-aware flag) and inside them (the import directory's
    # size): restoring and rebinding both refuse rather than drop it, and
    # --keep-changes restores with the edit kept where it can be.
    "$derive" large-address-aware b.exe laa.exe || fail "derive large-address-aware"
    cp b.exe size.exe
    size_field=$(($(od -An -tu4 -j 60 -N4 b.exe) + 24 + 96 + 12))
    printf '\377' | dd of=size.exe bs=1 seek=$size_field conv=notrunc 2>/dev/null
    for edited in laa.exe size.exe; do
        "$tool" --restore "$edited" -o r.exe 2>err; rc=$?
        "$tool" "$edited" -o r2.exe 2>err2; rc2=$?
        [ "$rc" = 2 ] && [ "$rc2" = 2 ] && grep -q "the file was changed after binding" err && grep -q "the file was changed after binding" err2 &&
            [ ! -e r.exe ] && [ ! -e r2.exe ] && pass "$edited: restoring and rebinding refused: $(cat err)" ||
            fail "$edited: restore $rc ($(cat err)), rebind $rc2 ($(cat err2))"
    done
    "$derive" large-address-aware "$base" laa-original.exe
    "$tool" --restore laa.exe -o r.exe --keep-changes >keep.txt && cmp -s r.exe laa-original.exe && grep -q "changed after binding" keep.txt &&
        pass "--keep-changes restores with the edit kept" || fail "--keep-changes: $(cat keep.txt)"
    # The record checks itself: every byte of it spoiled in turn is refused
    # by --restore, with and without --keep-changes, and by rebinding, with
    # the reason, and nothing is written.
    pe=$(od -An -tu4 -j 60 -N4 b.exe | tr -d ' ')
    sections=$(od -An -tu2 -j $((pe + 6)) -N2 b.exe | tr -d ' ')
    record=$(od -An -tu4 -j $((pe + 24 + 224 + 40 * (sections - 1) + 20)) -N4 b.exe | tr -d ' ')
    [ "$(head -c $((record + 8)) b.exe | tail -c 8)" = MVBIND03 ] || fail "no record at $record"
    record_size=$(od -An -tu4 -j $((record + 8)) -N4 b.exe | tr -d ' ')
    spoiled=0 wrong=
    i=0
    while [ "$i" -lt "$record_size" ]; do
        cp b.exe spoiled.exe
        byte=$(od -An -tu1 -j $((record + i)) -N1 b.exe | tr -d ' ')
        printf "\\$(printf '%03o' $((byte ^ (i % 2 == 0 ? 1 : 128))))" | dd of=spoiled.exe bs=1 seek=$((record + i)) conv=notrunc 2>/dev/null
        case $i in [67]) why="another version" ;; *) why="record is damaged" ;; esac
        for how in "--restore spoiled.exe -o s.exe" "--restore --keep-changes spoiled.exe -o s.exe" "spoiled.exe -o s.exe"; do
            # shellcheck disable=SC2086
            "$tool" $how >/dev/null 2>err; rc=$?
            if [ "$rc" = 2 ] && [ ! -e s.exe ] && grep -q "$why" err; then :; else wrong="$wrong $i($how: $rc $(cat err))"; fi
            rm -f s.exe
        done
        spoiled=$((spoiled + 1)) i=$((i + 1))
    done
    [ "$spoiled" -gt 100 ] && [ -z "$wrong" ] && pass "each of the $spoiled bytes of the record spoiled: refused, $(cat err)" ||
        fail "a spoiled record was not refused at:$wrong"
    # A file that 1.0.0 bound (record version 02, no hash of its
    # own) still restores and rebinds; changed after binding, it is refused
    # with --keep-changes too, which cannot tell a change from damage there.
    # (Those versions bound to morvalin.dll alone, as --direct does.)
    "$tool" --direct "$base" -o b-direct.exe >/dev/null && "$derive" record-v02 b-direct.exe v02.exe || fail "derive record-v02"
    "$tool" --check --direct v02.exe >v02.txt; rc=$?
    "$tool" --restore v02.exe -o v02-restored.exe >/dev/null 2>err; rc2=$?
    "$tool" v02.exe -o v02-rebound.exe >/dev/null 2>>err; rc3=$?
    [ "$rc" = 0 ] && grep -q "bound by morvalin-bind to morvalin.dll" v02.txt && [ "$rc2" = 0 ] && cmp -s v02-restored.exe "$base" &&
        [ "$rc3" = 0 ] && cmp -s v02-rebound.exe b.exe && pass "a file bound by 1.0.0: restored byte for byte, rebound as today" ||
        fail "a file bound by 1.0.0 ($rc $rc2 $rc3): $(cat err)"
    "$derive" large-address-aware v02.exe v02-laa.exe
    "$tool" --restore --keep-changes v02-laa.exe -o s.exe >/dev/null 2>err; rc=$?
    [ "$rc" = 2 ] && [ ! -e s.exe ] && grep -q "carries no check of its own" err && pass "1.0.0's record and --keep-changes: $(cat err)" ||
        fail "1.0.0's record and --keep-changes ($rc): $(cat err)"
    "$tool" --restore laa.exe -o rj.exe --keep-changes --json >keep.json && cmp -s rj.exe laa-original.exe &&
        [ "$("$jq" -r '[.restored.changes_kept, (.notes[0] | test("changed after binding"))] | @text' keep.json)" = '[true,true]' ] &&
        pass "--keep-changes --json: changes_kept" || fail "--keep-changes --json: $(cat keep.json)"
    ;;
signature)
    "$openssl" req -x509 -newkey rsa:2048 -nodes -keyout key.pem -out cert.pem -days 2 -subj /CN=morvalin-bind-test 2>/dev/null ||
        { fail "openssl"; exit 1; }
    "$osslsigncode" sign -certs cert.pem -key key.pem -in "$hosts/lld_host.exe" -out signed.exe >/dev/null || { fail "osslsigncode sign"; exit 1; }
    before=$(hash signed.exe)
    "$tool" signed.exe -o out.exe 2>err; rc=$?
    [ "$rc" = 2 ] && grep -q "signed file" err && [ ! -e out.exe ] && [ "$(hash signed.exe)" = "$before" ] &&
        pass "a signed file is refused: $(cat err)" || fail "signed file without --strip-signature ($rc)"
    "$tool" signed.exe -o out.exe --strip-signature >out.txt || fail "--strip-signature"
    grep -q "no longer signed" out.txt && pass "the report says the signature is gone" || fail "no word of the signature"
    "$readobj" --file-headers out.exe | grep -q "CertificateTableSize: 0x0$" &&
        pass "no certificate table left" || fail "a certificate table is left"
    slots out.exe | grep -q "CharUpperA morvalin-bridge.dll" || fail "the signed file was not bound"
    "$tool" --restore out.exe -o restored.exe >/dev/null && cmp -s signed.exe restored.exe &&
        pass "restore gives the signed original back" || fail "restore of the signed file"
    "$osslsigncode" verify -in restored.exe 2>&1 | grep -qi "message digest" && pass "osslsigncode reads the restored signature" || fail "restored signature unreadable"

    # A file that demands a signature (FORCE_INTEGRITY in DllCharacteristics)
    # does not load on Windows once --strip-signature took it away: refused,
    # unless --clear-force-integrity clears the flag too.
    force_integrity() { "$readobj" --file-headers "$1" | grep -c "IMAGE_DLL_CHARACTERISTICS_FORCE_INTEGRITY"; }
    "$derive" force-integrity "$hosts/lld_host.exe" integrity.exe &&
        "$osslsigncode" sign -certs cert.pem -key key.pem -in integrity.exe -out integrity-signed.exe >/dev/null &&
        [ "$(force_integrity integrity-signed.exe)" = 1 ] || { fail "derive force-integrity and sign it"; exit 1; }
    before=$(hash integrity-signed.exe)
    "$tool" integrity-signed.exe -o integrity-out.exe --strip-signature >/dev/null 2>err; rc=$?
    [ "$rc" = 2 ] && [ "$(wc -l <err)" = 1 ] && [ ! -e integrity-out.exe ] && [ "$(hash integrity-signed.exe)" = "$before" ] &&
        grep -q "^morvalin-bind: integrity-signed.exe: .*FORCE_INTEGRITY.*will not load on Windows.*--clear-force-integrity" err &&
        pass "--strip-signature of a file that demands a signature is refused: $(cat err)" ||
        fail "--strip-signature with FORCE_INTEGRITY ($rc): $(cat err)"
    "$tool" --check integrity-signed.exe >check.txt 2>err; rc=$?
    [ "$rc" = 1 ] && grep -q -- "--strip-signature --clear-force-integrity" check.txt &&
        pass "--check says what binding it needs" || fail "--check of a file with FORCE_INTEGRITY ($rc): $(cat check.txt err)"
    "$tool" integrity-signed.exe -o integrity-out.exe --strip-signature --clear-force-integrity >out.txt 2>err; rc=$?
    [ "$rc" = 0 ] && [ "$(force_integrity integrity-out.exe)" = 0 ] && grep -q "FORCE_INTEGRITY flag was cleared" out.txt &&
        slots integrity-out.exe | grep -q "CharUpperA morvalin-bridge.dll" &&
        pass "--clear-force-integrity: bound, the flag cleared and reported" || fail "--clear-force-integrity ($rc): $(cat out.txt err)"
    "$tool" --restore integrity-out.exe -o integrity-restored.exe >/dev/null && cmp -s integrity-restored.exe integrity-signed.exe &&
        pass "restore gives the flag and the signature back" || fail "restore of the file with its flag cleared"
    "$tool" integrity-signed.exe -o x.exe --clear-force-integrity >/dev/null 2>err; rc=$?
    [ "$rc" = 2 ] && grep -q "strip-signature" err && [ ! -e x.exe ] || fail "--clear-force-integrity alone ($rc): $(cat err)"
    ;;
options)
    cp "$hosts/lld_host.exe" app.exe && chmod 751 app.exe
    "$tool" --in-place app.exe >/dev/null || fail "--in-place"
    cmp -s app.exe.orig "$hosts/lld_host.exe" && slots app.exe | grep -q "CharUpperA morvalin-bridge.dll" &&
        pass "--in-place binds and keeps FILE.orig" || fail "--in-place"
    [ "$(stat -c %a app.exe)" = 751 ] && [ "$(stat -c %a app.exe.orig)" = 751 ] && pass "permission bits kept" || fail "permissions $(stat -c %a app.exe)"
    cp app.exe now.exe
    # Bound as asked already: one line says so, and that nothing was
    # written; the file keeps its bytes, its inode and its time.
    before=$(stat -c '%i %Y' app.exe)
    "$tool" --in-place app.exe >again.txt 2>err; rc=$?
    "$tool" --in-place --json app.exe >again.json 2>>err; rc2=$?
    [ "$rc" = 0 ] && [ "$rc2" = 0 ] && [ "$(grep -c 'bound as asked already: nothing was written' again.txt)" = 1 ] &&
        ! grep -q "^Written\|^Bound\|bound before" again.txt && cmp -s app.exe now.exe && [ "$(stat -c '%i %Y' app.exe)" = "$before" ] &&
        "$jq" -e '(.binding | has("written") | not) and (.notes | index("It is bound as asked already: nothing was written.") != null)' again.json >/dev/null &&
        pass "--in-place of a file bound as asked: $(grep 'as asked' again.txt)" || fail "--in-place again ($rc, $rc2): $(cat again.txt err)"
    # A FILE.orig that holds neither the original nor FILE refuses the run.
    mv app.exe.orig kept.orig && printf 'other\n' >app.exe.orig
    "$tool" --in-place app.exe --only CharUpperA 2>err; rc=$?
    [ "$rc" = 2 ] && grep -q "app.exe.orig exists" err && cmp -s app.exe now.exe && [ "$(cat app.exe.orig)" = other ] &&
        pass "--in-place refuses when FILE.orig exists" || fail "FILE.orig exists ($rc)"
    # The one that binding kept is the backup still when other names are
    # bound in place.
    mv kept.orig app.exe.orig
    "$tool" --in-place app.exe --only CharUpperA >only.txt 2>err && cmp -s app.exe.orig "$hosts/lld_host.exe" &&
        slots app.exe | grep -q "CharUpperA morvalin-bridge.dll" && ! slots app.exe | grep -q "GetProcAddress morvalin-bridge.dll" &&
        pass "--in-place --only with the FILE.orig that binding kept" || fail "--in-place --only again: $(cat only.txt err)"
    "$tool" --restore --in-place app.exe --no-backup >/dev/null && cmp -s app.exe "$hosts/lld_host.exe" &&
        pass "--restore --in-place --no-backup" || fail "--restore --in-place"
    [ -z "$(ls -A | grep mvbind)" ] || fail "a temporary file is left: $(ls -A | grep mvbind)"
    "$tool" "$hosts/lld_host.exe" -o no/such/folder/x.exe 2>err; rc=$?
    [ "$rc" = 2 ] && grep -q "^morvalin-bind: no/such/folder/x.exe: cannot open its folder" err && pass "unwritable output: $(cat err)" || fail "unwritable output ($rc)"
    # Read by jq, an independent JSON parser: the lld host imports four of
    # the bridge's names, three of them morvalin.dll's, all by name from the
    # system.
    "$tool" --check --json "$hosts/lld_host.exe" >check.json; rc=$?
    [ "$rc" = 1 ] &&
        [ "$("$jq" -c '[.mode, (.left_to_system | sort), .names.CharUpperA[0].status, (.names | map_values(length) | add), (.names | length)]' check.json)" = \
          '["bridge",["CharUpperA","GetProcAddress","GetSystemDefaultLangID","MultiByteToWideChar"],"to bind",4,24]' ] &&
        pass "--check --json" || fail "--check --json ($rc: $(cat check.json))"
    "$tool" --check --json --direct "$hosts/lld_host.exe" >check.json; rc=$?
    [ "$rc" = 1 ] &&
        [ "$("$jq" -c '[.mode, (.left_to_system | sort), .names.CharUpperA[0].status, (.names | map_values(length) | add), (.names | length)]' check.json)" = \
          '["direct",["CharUpperA","GetSystemDefaultLangID","MultiByteToWideChar"],"to bind",3,17]' ] &&
        pass "--check --json --direct" || fail "--check --json --direct ($rc: $(cat check.json))"
    "$tool" "$hosts/lld_host.exe" -o j.exe --json >bind.json &&
        [ "$("$jq" -c '[.binding.slots, .left_to_system, ([.names[][] | .dll + " " + .status] | unique)]' bind.json)" = \
          '[4,[],["morvalin-bridge.dll bound"]]' ] &&
        pass "--json after binding" || fail "--json after binding ($(cat bind.json))"
    "$tool" "$hosts/lld_host.exe" -o jd.exe --json --direct >bind.json &&
        [ "$("$jq" -c '[.binding.slots, .left_to_system, ([.names[][] | .dll + " " + .status] | unique)]' bind.json)" = \
          '[3,[],["morvalin.dll bound"]]' ] &&
        pass "--json --direct after binding" || fail "--json --direct after binding ($(cat bind.json))"
    # --restore --json: one object, read by jq; and its text is the same
    # facts as a line.
    size=$(stat -c %s "$hosts/lld_host.exe")
    "$tool" --restore j.exe -o jr.exe --json >restore.json 2>err && cmp -s jr.exe "$hosts/lld_host.exe" &&
        [ "$("$jq" -c '[.file, .restored.to, .restored.bytes, .restored.changes_kept, .notes]' restore.json)" = \
          "[\"j.exe\",\"jr.exe\",$size,false,[]]" ] &&
        pass "--restore --json" || fail "--restore --json: $(cat restore.json err)"
    "$tool" --restore j.exe -o jr2.exe >restore.txt 2>err &&
        [ "$(cat restore.txt)" = "j.exe: restored the original ($size bytes) to jr2.exe" ] ||
        fail "--restore text: $(cat restore.txt err)"
    mkfifo fifo && "$tool" fifo 2>err; rc=$?
    [ "$rc" = 2 ] && grep -q "fifo: not a regular file" err && pass "a FIFO is refused without waiting for a writer" || fail "FIFO ($rc)"
    "$tool" --help >/dev/null && "$tool" --version | grep -q "morvalin-bind 1" && pass "--help, --version" || fail "--help/--version"
    "$tool" 2>/dev/null; [ $? = 2 ] || fail "no FILE is not exit 2"
    "$tool" "$hosts/lld_host.exe" -o c/app.exe 2>/dev/null; mkdir c
    "$tool" "$hosts/lld_host.exe" -o c/app.exe --copy-dll --dll-from "$dlls/morvalin.dll" >/dev/null &&
        cmp -s c/morvalin.dll "$dlls/morvalin.dll" && cmp -s c/morvalin-bridge.dll "$dlls/morvalin-bridge.dll" &&
        pass "--copy-dll: both DLLs" || fail "--copy-dll"
    mkdir cd && "$tool" "$hosts/lld_host.exe" -o cd/app.exe --direct --copy-dll --dll-from "$hosts/plugin.dll" >/dev/null &&
        cmp -s cd/morvalin.dll "$hosts/plugin.dll" && [ ! -e cd/morvalin-bridge.dll ] &&
        pass "--direct --copy-dll: morvalin.dll alone" || fail "--direct --copy-dll"
    "$tool" "$hosts/lld_host.exe" -o d.exe --copy-dll --dll-from "$hosts/lld_host.exe" 2>err; [ $? = 2 ] && grep -q "not a DLL" err || fail "--copy-dll of a non-DLL"
    cp "$hosts/lld_host.exe" same.exe
    "$tool" same.exe -o ./same.exe 2>err; rc=$?
    [ "$rc" = 2 ] && grep -q "OUT is FILE itself" err && cmp -s same.exe "$hosts/lld_host.exe" && pass "-o FILE refused" || fail "-o FILE ($rc)"
    # Deterministic output.
    "$tool" "$hosts/mingw_host.exe" -o m1.exe >/dev/null && "$tool" "$hosts/mingw_host.exe" -o m2.exe >/dev/null &&
        cmp -s m1.exe m2.exe && pass "the same input gives the same bytes" || fail "output not deterministic"
    ;;
writing)
    # What is written, where, and when: backups as whole as outputs, the
    # kinds of file that -o may replace, links, owners, flushed folders,
    # names that are bytes, and nothing written before every check passed.
    host=$hosts/lld_host.exe
    size=$(stat -c %s "$host")
    "$tool" "$host" -o ref.exe >/dev/null || fail "binding the reference copy"
    temps() { find . -name '*.mvbind-*' | sort | paste -sd' ' -; }
    same() { cmp -s "$1" "$2"; }

    # A backup is whole or absent. A file size limit below FILE's size
    # stops the write of the backup: the tool ignores SIGXFSZ, so the write
    # fails with EFBIG instead of killing it, and it leaves no FILE.orig and
    # no temporary file, and the next run is not refused.
    cp "$host" kill.exe
    (ulimit -f $((size / 512 - 2)) && exec "$tool" --in-place kill.exe) >/dev/null 2>err; rc=$?
    if [ "$rc" = 2 ] && [ ! -e kill.exe.orig ] && same kill.exe "$host" && [ -z "$(temps)" ] && [ "$(wc -l <err)" = 1 ] &&
        grep -q "^morvalin-bind: kill.exe: .*File too large" err; then
        pass "a file size limit while writing the backup: exit 2, no kill.exe.orig, nothing left: $(cat err)"
    else
        fail "a file size limit while writing the backup (exit $rc, $(cat err)): kill.exe.orig $(stat -c %s kill.exe.orig 2>/dev/null || echo absent) bytes of $size, temporary files '$(temps)'"
    fi
    "$tool" --in-place kill.exe >/dev/null 2>err && same kill.exe.orig "$host" && same kill.exe ref.exe &&
        pass "the run after it binds and keeps a whole backup" || fail "the run after the limit: $(cat err)"
    # A run that fails after it made the backup (the output does not fit
    # under the limit; the backup, FILE's size, does) removes the backup.
    cp "$host" full.exe
    blocks=$(((size + 511) / 512))
    [ "$(stat -c %s ref.exe)" -gt $((blocks * 512)) ] || fail "the bound copy fits under a limit of FILE's size"
    (trap '' XFSZ && ulimit -f $blocks && exec "$tool" --in-place full.exe) >/dev/null 2>err; rc=$?
    [ "$rc" = 2 ] && [ ! -e full.exe.orig ] && same full.exe "$host" && [ -z "$(temps)" ] && [ "$(wc -l <err)" = 1 ] &&
        grep -q "^morvalin-bind: full.exe: " err && pass "a failed output takes its backup away: $(cat err)" ||
        fail "a failed output ($rc, '$(cat err)'): full.exe.orig $([ -e full.exe.orig ] && echo left || echo absent), temporary files '$(temps)'"

    # The exit codes after writing began. 2: a write failed and everything
    # before it was taken back, so every file is as it was. 3: a step could
    # not be undone, or what the run kept could not be removed at its end,
    # and each file left changed is named, with where its former bytes are.
    failing() { # FROM TO COMMAND...: COMMAND with those renames failing
        from=$1 to=$2 && shift 2
        MVBIND_FAIL_RENAME_FROM=$from MVBIND_FAIL_RENAME_TO=$to LD_PRELOAD=$fail_rename \
            ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}verify_asan_link_order=0" "$@"
    }
    mkdir set && cp "$host" set/a.exe && cp "$host" set/b.exe
    failing "" b.exe "$tool" --in-place set >out.txt 2>err; rc=$?
    [ "$rc" = 2 ] && [ ! -s out.txt ] && same set/a.exe "$host" && same set/b.exe "$host" && [ -z "$(ls -A set | grep -v '^[ab].exe$')" ] &&
        grep -qx "morvalin-bind: set/b.exe: cannot put the new file in its place: Input/output error" err &&
        grep -q "every file rewritten before was put back" err &&
        pass "exit 2: a set whose second write fails, the first put back: $(tail -1 err)" ||
        fail "a set whose second write fails ($rc): $(cat err); now $(ls -A set | paste -sd' ' -)"
    # A rollback that cannot undo a step: the output's rename fails, and so
    # does the rename that would put back the DLL that --copy-dll replaced
    # before it (for one FILE), or the program rewritten before it (for a
    # set).
    # (The DLL there is an older copy of the one copied, which the copy
    # replaces without keeping it but for the run.)
    mkdir undo && cp "$host" undo/out.exe && cp "$hosts/v1/morvalin.dll" undo/morvalin.dll && cp "$hosts/v2/morvalin.dll" new.dll
    failing -undo out.exe "$tool" "$host" -o undo/out.exe --direct --copy-dll --dll-from new.dll >out.txt 2>err; rc=$?
    kept=$(find undo -name '.morvalin.dll.mvbind-*-undo')
    [ "$rc" = 3 ] && [ ! -s out.txt ] && same undo/out.exe "$host" && same undo/morvalin.dll new.dll && [ -n "$kept" ] &&
        same "$kept" "$hosts/v1/morvalin.dll" && [ "$(wc -l <err)" = 3 ] &&
        grep -q "^morvalin-bind: undo/out.exe: cannot put the new file in its place: Input/output error$" err &&
        grep -qx "morvalin-bind: undo/morvalin.dll: could not be put back (Input/output error); its former bytes are in $kept" err &&
        grep -qx "morvalin-bind: not everything could be taken back: the files named above are left changed" err &&
        pass "exit 3: one FILE, a rollback that cannot put the DLL back says so: $(sed -n 2p err)" ||
        fail "one FILE, a rollback that fails ($rc): $(cat err); kept: '$kept'"
    rm -rf set && mkdir set && cp "$host" set/a.exe && cp "$host" set/b.exe
    failing -undo b.exe "$tool" --in-place --no-backup set >out.txt 2>err; rc=$?
    kept=$(find set -name '.a.exe.mvbind-*-undo')
    [ "$rc" = 3 ] && [ ! -s out.txt ] && same set/a.exe ref.exe && same set/b.exe "$host" && [ -n "$kept" ] && same "$kept" "$host" &&
        grep -qx "morvalin-bind: set/a.exe: could not be put back (Input/output error); its former bytes are in $kept" err &&
        grep -qx "morvalin-bind: not everything could be taken back: the files named above are left changed" err &&
        pass "exit 3: a set, a rollback that cannot put a program back says so" || fail "a set, a rollback that fails ($rc): $(cat err)"
    # A write that fails after its backup was made, and a backup that then
    # cannot be removed: named, since the run made it.
    cp "$host" orig.exe
    MVBIND_FAIL_UNLINK=orig.exe.orig failing "" orig.exe "$tool" --in-place orig.exe >out.txt 2>err; rc=$?
    [ "$rc" = 3 ] && same orig.exe "$host" && same orig.exe.orig "$host" &&
        grep -qx "morvalin-bind: orig.exe.orig: could not be removed (Input/output error)" err &&
        grep -q "left changed" err && pass "exit 3: a backup that cannot be removed after a failed write: $(sed -n 2p err)" ||
        fail "a backup that cannot be removed ($rc): $(cat err)"
    rm -f orig.exe.orig
    # All written, but the copy kept meanwhile cannot be removed: the report
    # of what was written, and the copy named.
    rm -rf set && mkdir set && cp "$host" set/a.exe && cp "$host" set/b.exe
    MVBIND_FAIL_UNLINK=-undo failing "" "" "$tool" --in-place --no-backup set >out.txt 2>err; rc=$?
    kept=$(find set -name '.a.exe.mvbind-*-undo')
    [ "$rc" = 3 ] && same set/a.exe ref.exe && same set/b.exe ref.exe && [ -n "$kept" ] && grep -q "^Written in place: 2 file(s)$" out.txt &&
        grep -qx "morvalin-bind: the files are written, but cannot remove the copy $kept: Input/output error" err &&
        pass "exit 3: written, the copy kept meanwhile named: $(cat err)" || fail "a copy that cannot be removed at the end ($rc): $(cat err)"
    rm -rf undo set new.dll

    # -o onto what is not a regular file is refused, and it stays what it was.
    mkdir folder.exe && mkfifo fifo.exe && ln -s /dev/null devnull.exe
    special="folder.exe fifo.exe devnull.exe"
    if mknod null.exe c 1 3 2>/dev/null; then special="$special null.exe"; else echo "skip: -o onto a character device of the test's own (mknod needs root)"; fi
    for out in $special; do
        kind=$(stat -c %F "$out")/$(stat -L -c '%F %t %T' "$out")
        "$tool" "$host" -o "$out" >/dev/null 2>err; rc=$?
        [ "$rc" = 2 ] && grep -q "^morvalin-bind: $out: not a regular file" err && [ "$(wc -l <err)" = 1 ] &&
            [ "$(stat -c %F "$out")/$(stat -L -c '%F %t %T' "$out")" = "$kind" ] && [ -z "$(temps)" ] &&
            [ -z "$(ls -A folder.exe)" ] && pass "-o $out refused: $(cat err)" || fail "-o $out ($rc: $(cat err)), now $(stat -c %F "$out")"
    done
    [ "$(stat -c '%F %t %T' /dev/null)" = "character special file 1 3" ] || fail "/dev/null is no longer the system's"
    # -o onto a symbolic link, and --in-place on one: the file that the link
    # names is rewritten and the link stays, whether the link is relative to
    # its own folder or names a file that is not there yet. The backup of
    # --in-place is FILE.orig beside the link, the name that was given.
    mkdir sub && cp "$host" real.exe && cp "$host" real2.exe && cp "$host" real3.exe
    ln -s real.exe link.exe && ln -s ../real2.exe sub/link.exe && ln -s gone.exe dangling.exe && ln -s real3.exe inplace.exe
    for case in link.exe:real.exe sub/link.exe:real2.exe dangling.exe:gone.exe; do
        out=${case%%:*} target=${case#*:}
        "$tool" "$host" -o "$out" >out.txt 2>err
        [ -L "$out" ] && same "$target" ref.exe && grep -q "link" out.txt &&
            pass "-o $out rewrote $target and kept the link" || fail "-o $out: link $([ -L "$out" ] && echo kept || echo lost), $target $(same "$target" ref.exe && echo bound || echo unbound), $(cat err)"
    done
    "$tool" --in-place inplace.exe >/dev/null 2>err
    [ -L inplace.exe ] && same real3.exe ref.exe && [ ! -L inplace.exe.orig ] && same inplace.exe.orig "$host" &&
        pass "--in-place on a link rewrote the file it names, kept the link and a backup beside it" || fail "--in-place on a link: $(cat err)"
    # A link to FILE, or another name of it, is FILE itself.
    cp "$host" self.exe && ln -s self.exe self-link.exe && ln self.exe self-hard.exe
    for out in self-link.exe self-hard.exe; do
        "$tool" self.exe -o "$out" >/dev/null 2>err; rc=$?
        [ "$rc" = 2 ] && grep -q "OUT is FILE itself" err && same self.exe "$host" && [ -L self-link.exe ] &&
            pass "-o $out refused: $(cat err)" || fail "-o $out ($rc): $(cat err)"
    done
    # A hard-linked FILE is replaced by a new file, as every output is: its
    # other names keep the original, and the report says so.
    cp "$host" hard.exe && ln hard.exe hard-other.exe
    "$tool" --in-place hard.exe >hard.txt 2>err
    same hard.exe ref.exe && same hard-other.exe "$host" && same hard.exe.orig "$host" && grep -q "hard link" hard.txt &&
        pass "--in-place on a hard link: $(grep "hard link" hard.txt)" || fail "--in-place on a hard link: $(cat hard.txt err)"

    # --in-place keeps FILE's owner, group and permission bits, set-user-ID
    # and set-group-ID included, in the output and in the backup.
    if [ "$(id -u)" = 0 ]; then
        cp "$host" owned.exe && chown 65534:65534 owned.exe && chmod 6751 owned.exe
        "$tool" --in-place owned.exe >/dev/null 2>err
        [ "$(stat -c '%u:%g %a' owned.exe)" = "65534:65534 6751" ] && [ "$(stat -c '%u:%g %a' owned.exe.orig)" = "65534:65534 6751" ] &&
            same owned.exe ref.exe && pass "--in-place keeps owner, group and mode" ||
            fail "--in-place owner, group, mode: $(stat -c '%u:%g %a' owned.exe owned.exe.orig | paste -sd' ' -) $(cat err)"
        "$tool" --restore --in-place --no-backup owned.exe >/dev/null 2>err &&
        [ "$(stat -c '%u:%g %a' owned.exe)" = "65534:65534 6751" ] && same owned.exe "$host" &&
            pass "--restore --in-place keeps owner, group and mode" || fail "--restore --in-place owner: $(stat -c '%u:%g %a' owned.exe)"
        # Where the process may not give the file away, it binds all the
        # same and says what it could not keep.
        mkdir -m 777 shared && cp "$host" shared/app.exe
        as_nobody() { setpriv --reuid=65534 --regid=65534 --clear-groups "$@"; }
        if ! as_nobody test -w shared 2>/dev/null; then
            echo "skip: another user's file (user 65534 cannot reach $(pwd))"
        else
            as_nobody "$tool" --in-place shared/app.exe >/dev/null 2>err; rc=$?
            [ "$rc" = 0 ] && [ "$(stat -c %u:%g shared/app.exe)" = 65534:65534 ] && same shared/app.exe ref.exe &&
                grep -q "^morvalin-bind: shared/app.exe: note: its owner and group (user 0, group 0) could not be kept" err &&
                grep -q "^morvalin-bind: shared/app.exe.orig: note: " err && pass "another user's file: $(head -1 err)" ||
                fail "--in-place of another user's file ($rc): $(cat err)"
        fi
    else
        echo "skip: owner and group of another user's file (only root may give a file away, or take another's place)"
    fi

    # Every rename is followed by a flush of its folder before anything else
    # is renamed, seen in the system calls the tool makes.
    if strace -f -o /dev/null true 2>/dev/null; then
        mkdir synced && cp "$host" synced/app.exe
        # LeakSanitizer cannot work under ptrace.
        ASAN_OPTIONS=${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0 strace -f -o trace.txt -e trace=open,openat,close,rename,renameat,renameat2,link,linkat,fsync,fdatasync \
            "$tool" --in-place synced/app.exe --copy-dll --dll-from "$dlls/morvalin.dll" >/dev/null 2>err
        counts=$(awk '
            / = -1 / { next }
            /open(at)?\(.*O_DIRECTORY.*\) = [0-9]+$/ { folder[$NF] = 1; next }
            / close\([0-9]+\)/ { fd = $0; sub(/.*close\(/, "", fd); sub(/\).*/, "", fd); delete folder[fd]; next }
            / (rename|renameat|renameat2|link|linkat)\(/ { if (pending) early++; pending = 1; renames++; next }
            / f(data)?sync\([0-9]+\)/ { fd = $0; sub(/.*sync\(/, "", fd); sub(/\).*/, "", fd); if (pending && (fd in folder)) { pending = 0; flushed++ } }
            END { print renames + 0, flushed + 0, early + pending }' trace.txt)
        [ "${counts%% *}" -ge 3 ] && [ "${counts##* }" = 0 ] && same synced/app.exe ref.exe &&
            pass "each of $counts rename(s), flush(es) and unflushed one(s): the folder flushed" ||
            fail "renames, folder flushes, unflushed: $counts ($(cat err))"
        # --copy-dll writes the DLLs first, then the backup, and the program
        # last, as the manual page says.
        order=$(sed -n 's/.* rename[a-z0-9]*(.*"\([^"]*\)"[^"]*) = 0$/\1/p' trace.txt | sed 's|.*/||' | paste -sd' ' -)
        [ "$order" = "morvalin.dll morvalin-bridge.dll app.exe.orig app.exe" ] && pass "renamed in this order: $order" ||
            fail "the order of the renames: '$order'"
    else
        echo "skip: the flush of the folder after a rename (strace cannot trace here)"
    fi

    # Names and paths are bytes: those that are not UTF-8 are shown escaped,
    # in the text report, in JSON (read by jq) and in errors.
    bad=$(printf 'bad-\377.exe')
    cp "$host" "$bad"
    at=$(grep -obUa USER32.dll "$bad" | head -1 | cut -d: -f1)
    printf '\377' | dd of="$bad" bs=1 seek="$at" conv=notrunc 2>/dev/null
    "$tool" --check "$bad" >bad.txt 2>err; rc=$?
    [ "$rc" = 1 ] && grep -q '^bad-\\xFF\.exe: 32-bit program$' bad.txt && grep -q '^  CharUpperA  *\\xFFSER32\.dll: not a system DLL' bad.txt &&
        pass "text report: $(grep '^  CharUpperA ' bad.txt)" || fail "text report of non-UTF-8 names ($rc): $(cat bad.txt err)"
    "$tool" --check --json "$bad" >bad.json 2>err; rc=$?
    [ "$rc" = 1 ] && [ "$("$jq" -r '[.file, .names.CharUpperA[0].dll] | join(" ")' bad.json)" = 'bad-\xFF.exe \xFFSER32.dll' ] &&
        pass "--check --json of non-UTF-8 names" || fail "--check --json of non-UTF-8 names ($rc): $(cat err)"
    "$tool" "$bad" -o "$bad.out" --json >bound.json 2>err; rc=$?
    [ "$rc" = 0 ] && [ "$("$jq" -r '.binding.written' bound.json)" = 'bad-\xFF.exe.out' ] && [ -e "$bad.out" ] &&
        pass "--json after binding to a non-UTF-8 path" || fail "--json after binding to a non-UTF-8 path ($rc): $(cat err)"
    "$tool" "$(printf 'gone-\377\033[2J.exe')" 2>err; rc=$?
    [ "$rc" = 2 ] && [ "$(cat err)" = 'morvalin-bind: gone-\xFF\x1B[2J.exe: cannot open: No such file or directory' ] &&
        pass "an error names the file escaped: $(cat err)" || fail "error with a non-UTF-8 name ($rc): $(cat err)"

    # Everything is read and checked before anything is written: a run that
    # --copy-dll would fail leaves no OUT, no backup, no copy and FILE as it was.
    mkdir copy && cp "$host" copy/app.exe && mkdir copy/nested && mkdir copy/nested/morvalin.dll
    "$tool" "$host" -o copy/bound.exe >/dev/null
    for case in "$host -o copy/out.exe --copy-dll --dll-from $host|not a DLL" \
                "--in-place copy/app.exe --copy-dll --dll-from $host|not a DLL" \
                "--in-place copy/app.exe --copy-dll --dll-from copy/none.dll|cannot open" \
                "--restore copy/bound.exe -o copy/out.exe --copy-dll|--copy-dll is for binding" \
                "$host -o copy/nested/out.exe --copy-dll --dll-from $dlls/morvalin.dll|not a regular file" \
                "$host -o copy/out.exe --copy-dll --dll-from $hosts/plugin.dll|no morvalin-bridge.dll at $hosts/morvalin-bridge.dll"; do
        args=${case%|*} message=${case#*|}
        before=$(ls -A copy copy/nested | cksum)
        # shellcheck disable=SC2086
        "$tool" $args >/dev/null 2>err; rc=$?
        [ "$rc" = 2 ] && grep -q -- "$message" err && [ "$(ls -A copy copy/nested | cksum)" = "$before" ] && same copy/app.exe "$host" &&
            pass "nothing written: $(cat err)" || fail "$args ($rc, $(cat err)): now $(ls -A copy copy/nested | paste -sd' ' -)"
    done
    [ -z "$(temps)" ] || fail "temporary files left: $(temps)"
    ;;
installer)
    # Installers that check their own bytes: binding moves their payload and
    # changes the bytes that their checksum covers, so they would exit
    # without installing. makensis builds each case here, Debian's
    # win32-loader.exe is a real one. Built without the check, an installer
    # binds like any program.
    printf 'installed by an NSIS installer\n' >payload.txt
    while IFS='|' read -r name settings outcome; do
        [ -n "$name" ] || continue
        if [ "$name" = win32-loader.exe ]; then
            cp "$win32_loader" "$name"
        else
            { echo "$settings" | tr ';' '\n'
              printf '%s\n' "Name \"$name\"" "OutFile \"$name\"" 'RequestExecutionLevel user' 'SilentInstall silent' \
                  'InstallDir "$TEMP\mvbind"' 'Section' 'SetOutPath $INSTDIR' 'File payload.txt' 'SectionEnd'
            } >"$name.nsi"
            "$makensis" -V1 "$name.nsi" >/dev/null 2>&1 || { fail "makensis $name.nsi"; continue; }
        fi
        if [ "$outcome" = binds ]; then
            bound_checks "$name" "$all_names"
            continue
        fi
        before=$(hash "$name")
        "$tool" "$name" -o "out-$name" >/dev/null 2>err; rc=$?
        "$tool" --check "$name" >/dev/null 2>err2; rc2=$?
        if [ "$rc" = 2 ] && [ "$rc2" = 2 ] && [ "$(wc -l <err)" = 1 ] && [ ! -e "out-$name" ] && [ "$(hash "$name")" = "$before" ] &&
            grep -q "^morvalin-bind: $name: NSIS installer with its CRC check on .*: it checks its own bytes: bind the installed program instead$" err; then
            pass "$name ($settings): $(cat err)"
        else
            fail "$name ($settings): exit $rc/$rc2, '$(cat err)'"
        fi
    done <<'TABLE'
default.exe||refused
force.exe|CRCCheck force|refused
ansi.exe|Unicode false|refused
lzma.exe|SetCompressor /SOLID lzma|refused
win32-loader.exe|Debian's|refused
off.exe|CRCCheck off|binds
off-lzma-ansi.exe|CRCCheck off;Unicode false;SetCompressor /SOLID lzma|binds
TABLE
    # The stub finds its data at any 512-byte boundary of its file: with the
    # last section's SizeOfRawData grown over it (and the CRC made to hold
    # again) it is refused all the same. A plain program that carries a
    # whole CRC-on installer is no installer that checks its own bytes (the
    # CRC is the other file's): it binds, and --check says what it carries.
    "$derive" cover-overlay default.exe covered.exe || fail "derive cover-overlay"
    "$tool" covered.exe -o out-covered.exe >/dev/null 2>err; rc=$?
    [ "$rc" = 2 ] && [ ! -e out-covered.exe ] &&
        grep -q "^morvalin-bind: covered.exe: NSIS installer with its CRC check on (its data at 0x[0-9a-f]* carries a CRC32 of the file): it checks its own bytes: bind the installed program instead$" err &&
        pass "an installer whose last section covers its data: $(cat err)" || fail "covered.exe ($rc): $(cat err)"
    "$derive" carry "$hosts/probe.exe" carrier.exe default.exe || fail "derive carry"
    bound_checks carrier.exe "$all_names"
    for file in carrier.exe bound-carrier.exe; do
        "$tool" --check "$file" | grep -q "^Note: It carries the data of an NSIS installer (at 0x[0-9a-f]*) whose CRC check does not hold over this file" &&
            pass "$file: the note of the installer it carries" || fail "$file: no note of the installer it carries"
    done
    ;;
report)
    # What the report says and which file each line names.
    host=$hosts/lld_host.exe
    size=$(stat -c %s "$host")
    no_temp() { ! grep -q 'mvbind-' "$1"; }

    # After binding, the report describes OUT and names it; --check and
    # --in-place name FILE; JSON's file is the one it describes, and
    # binding.from the input.
    "$tool" "$host" -o out.exe >out.txt 2>err
    bound_line="32-bit program, bound by morvalin-bind to morvalin-bridge.dll (MultiByteToWideChar,GetSystemDefaultLangID,CharUpperA,GetProcAddress)"
    [ "$(head -1 out.txt)" = "out.exe: $bound_line" ] &&
        ! grep -q "lld_host.exe" out.txt && pass "-o: the report names OUT: $(head -1 out.txt)" || fail "-o: the report: $(cat out.txt err)"
    "$tool" "$host" -o out-only.exe --only CharLowerA >only.txt 2>err
    [ "$(head -1 only.txt)" = "out-only.exe: 32-bit program" ] && grep -q "^Nothing to bind" only.txt &&
        pass "-o with nothing to bind: the report names OUT" || fail "-o with nothing to bind: $(cat only.txt err)"
    cp "$host" app.exe && "$tool" --in-place --no-backup app.exe >inplace.txt 2>err &&
        [ "$(head -1 inplace.txt)" = "app.exe: $bound_line" ] &&
        pass "--in-place: the report names FILE" || fail "--in-place: the report: $(cat inplace.txt err)"
    "$tool" --check out.exe >check.txt 2>err
    [ "$(head -1 check.txt)" = "out.exe: $bound_line" ] ||
        fail "--check of the output: $(cat check.txt err)"
    "$tool" "$host" -o json.exe --json >out.json 2>err &&
        [ "$("$jq" -r '[.file, .binding.from, .binding.written] | join(" ")' out.json)" = "json.exe $host json.exe" ] &&
        pass "--json: file is OUT, binding.from FILE" || fail "--json file and binding.from: $(cat out.json err)"

    # --json prints one object however the run ends: the report, or that of
    # FILE as it is, or its name alone, and what the run said on standard
    # error under "errors" (empty when it succeeded), for one FILE and for a
    # set alike.
    "$derive" truncated "$hosts/mingw_host.exe" cut.exe && cp "$host" kept.exe && cp "$host" kept.exe.orig &&
        printf 'other bytes' >>kept.exe.orig && mkdir -p set && cp "$host" set/a.exe && cp cut.exe set/cut.exe ||
        fail "the files of the JSON cases"
    while IFS='|' read -r args want; do
        [ -n "$args" ] || continue
        # shellcheck disable=SC2086
        "$tool" --json $args >shape.json 2>err; rc=$?
        got=$("$jq" -c "$want" shape.json 2>&1)
        [ "$rc" = 2 ] && [ "$got" = true ] &&
            [ "$("$jq" -r '.errors[0] | (if .file then .file + ": " else "" end) + .error' shape.json)" = "$(head -1 err | sed 's/^morvalin-bind: //')" ] &&
            pass "--json $args: one object with its errors: $("$jq" -c '.errors[0]' shape.json)" ||
            fail "--json $args ($rc): $got $(cat shape.json err)"
    done <<'TABLE'
--check cut.exe|.file == "cut.exe" and (.errors | length) == 1 and .errors[0].file == "cut.exe" and (.errors[0].error | test("past the end"))
--in-place cut.exe|.file == "cut.exe" and (.errors[0].error | test("past the end"))
--in-place kept.exe|.file == "kept.exe" and .names.CharUpperA[0].status == "to bind" and (.errors[0].error | test("kept.exe.orig exists"))
gone.exe -o x.exe|.file == "gone.exe" and (.errors[0].error | test("No such file"))
--check set|(.files | map(.outcome)) == ["to bind", "refused"] and .errors[0].file == "set/cut.exe" and .totals.refused == 1
--in-place set|(.files | map(.outcome)) == ["bound", "refused"] and (.errors | map(.file)) == ["set/cut.exe", null] and (.errors[1].error | test("nothing written"))
set gone.exe --check|.files == [] and .totals.programs == 0 and (.errors[0].error | test("gone.exe: no such file"))
TABLE
    cmp -s set/a.exe "$host" && [ ! -e kept.exe.orig.orig ] || fail "a JSON case wrote something"
    "$tool" --check --json "$host" >ok.json 2>err && [ "$("$jq" -c '.errors' ok.json)" = '[]' ] &&
        "$tool" --check --json --skip-refused set >ok.json 2>err; [ $? = 1 ] && [ "$("$jq" -c '.errors' ok.json)" = '[]' ] &&
        pass "--json of a run that succeeds: errors []" || fail "--json of a run that succeeds: $(cat ok.json err)"

    # A failure while writing names the file that was being written, never
    # the temporary file beside it: OUT in a missing folder, OUT past a file
    # size limit, the backup past it, the DLL copy into a folder it may not
    # write.
    "$tool" "$host" -o no/such/folder/x.exe 2>err; rc=$?
    [ "$rc" = 2 ] && [ "$(cat err)" = "morvalin-bind: no/such/folder/x.exe: cannot open its folder: No such file or directory" ] &&
        pass "a missing folder: $(cat err)" || fail "a missing folder ($rc): $(cat err)"
    (trap '' XFSZ && ulimit -f $((size / 512)) && exec "$tool" "$host" -o big.exe) >/dev/null 2>err; rc=$?
    [ "$rc" = 2 ] && grep -q "^morvalin-bind: big.exe: cannot write: " err && no_temp err && [ ! -e big.exe ] &&
        pass "OUT past the size limit: $(cat err)" || fail "OUT past the size limit ($rc): $(cat err)"
    cp "$host" backup.exe
    (trap '' XFSZ && ulimit -f $((size / 512 - 2)) && exec "$tool" --in-place backup.exe) >/dev/null 2>err; rc=$?
    [ "$rc" = 2 ] && grep -q "^morvalin-bind: backup.exe: cannot keep the original as backup.exe.orig (cannot write: " err &&
        no_temp err && pass "the backup past the size limit: $(cat err)" || fail "the backup past the size limit ($rc): $(cat err)"

    # A .NET file is skipped, whether or not it imports the names: the
    # report says "skipped: .NET" (in JSON too), -o writes it as it is,
    # --in-place leaves it, and --check exits as for any file that leaves
    # names to the system.
    "$derive" clr "$host" dotnet.exe || fail "derive clr"
    for only in "" CharLowerA; do
        set -- ${only:+--only "$only"}
        "$tool" dotnet.exe -o dotnet-out.exe "$@" >dotnet.txt 2>err; rc=$?
        [ "$rc" = 0 ] && cmp -s dotnet.exe dotnet-out.exe && grep -q "^Skipped: \.NET (it has a CLR header)" dotnet.txt &&
            ! grep -q "Nothing to bind" dotnet.txt && ! grep -q ": to bind" dotnet.txt &&
            pass "a .NET file, ${only:-all names}: $(grep Skipped dotnet.txt)" || fail "a .NET file, ${only:-all names} ($rc): $(cat dotnet.txt err)"
        rm -f dotnet-out.exe
    done
    "$tool" --check dotnet.exe >dotnet.txt 2>err; rc=$?
    [ "$rc" = 1 ] && grep -q "^Skipped: \.NET" dotnet.txt && grep -q "^  CharUpperA  *USER32.dll: skipped: \.NET" dotnet.txt &&
        pass "--check of a .NET file: exit 1, skipped" || fail "--check of a .NET file ($rc): $(cat dotnet.txt err)"
    "$tool" --check --json dotnet.exe >dotnet.json 2>err
    [ "$("$jq" -c '[.skipped, .names.CharUpperA[0].status]' dotnet.json)" = '[".NET","skipped: .NET"]' ] &&
        [ "$("$jq" -c '.skipped' out.json)" = null ] && pass "--json: skipped" || fail "--json of a .NET file: $(cat dotnet.json err)"
    cp dotnet.exe dotnet-app.exe && "$tool" --in-place dotnet-app.exe >/dev/null 2>err && cmp -s dotnet.exe dotnet-app.exe &&
        [ ! -e dotnet-app.exe.orig ] && pass "--in-place leaves a .NET file" || fail "--in-place of a .NET file: $(cat err)"

    # "Binding is per file" only for a file that imports DLLs that are not
    # the system's, and it names them. own.exe imports MINE32.dll in place
    # of USER32.dll (the same length), once more delay-loaded; own2.exe
    # MYKERN32.dll in place of KERNEL32.dll too.
    cp "$host" own.exe && cp "$hosts/lld_delay_host.exe" own-delay.exe
    for f in own.exe own-delay.exe; do
        for at in $(grep -obUa USER32.dll "$f" | cut -d: -f1); do
            printf MINE32 | dd of="$f" bs=1 seek="$at" conv=notrunc 2>/dev/null
        done
    done
    cp own.exe own2.exe
    for at in $(grep -obUa KERNEL32.dll own2.exe | cut -d: -f1); do
        printf MYKERN32 | dd of=own2.exe bs=1 seek="$at" conv=notrunc 2>/dev/null
    done
    while IFS='|' read -r file note; do
        [ -n "$file" ] || continue
        "$tool" --check "$file" >note.txt 2>err
        got=$(grep "^Note: Binding is per file" note.txt)
        [ "$got" = "${note:+Note: Binding is per file: $note}" ] &&
            pass "$(basename "$file"): ${got:-no note that binding is per file}" || fail "$(basename "$file"): '$got' $(cat err)"
    done <<TABLE
$host|
$hosts/mingw_host.exe|
$hosts/lld_apiset_host.exe|
$hosts/plugin.dll|
own.exe|it imports a DLL that is not the system's (MINE32.dll), whose calls go to the system unless it is bound too.
own-delay.exe|it imports a DLL that is not the system's (MINE32.dll), whose calls go to the system unless it is bound too.
own2.exe|it imports DLLs that are not the system's (MYKERN32.dll, MINE32.dll), whose calls go to the system unless they are bound too.
TABLE

    # A DLL's report says where the DLL it is bound to must be found: where
    # the program that loads it looks, and for a host that restricts its
    # search (NSIS 3 and its plug-ins) in the folder it searches. A
    # program's report, or that of a DLL with nothing to bind, does not.
    where="Note: It is a DLL: bound, it needs morvalin-bridge.dll and morvalin.dll, which Windows looks for where the program that loads it looks"
    nsis="NSIS 3 loads a plug-in's DLLs only from its plug-in folder (\$PLUGINSDIR) and the system's"
    while IFS='|' read -r args note; do
        [ -n "$args" ] || continue
        # shellcheck disable=SC2086
        "$tool" $args >dll.txt 2>err
        if [ "$note" = yes ]; then
            grep -q "^$where" dll.txt && grep -qF "$nsis" dll.txt && pass "$args: the note of where morvalin.dll is found" ||
                fail "$args: no note of where morvalin.dll is found: $(cat dll.txt err)"
        else
            ! grep -q "It is a DLL" dll.txt && pass "$args: no note of where morvalin.dll is found" || fail "$args: $(cat dll.txt err)"
        fi
    done <<TABLE
--check $hosts/plugin.dll|yes
$hosts/plugin.dll -o plugin-out.dll|yes
--check plugin-out.dll|yes
$hosts/plugin.dll -o plugin-none.dll --only CharLowerA|no
--check $host|no
TABLE
    "$tool" "$hosts/plugin.dll" -o plugin-other.dll --dll other.dll >dll.txt 2>err
    grep -q "it needs other.dll and morvalin.dll, which" dll.txt && pass "--dll: the note names other.dll" ||
        fail "--dll other.dll: $(cat dll.txt err)"
    "$tool" "$hosts/plugin.dll" -o plugin-direct.dll --direct >dll.txt 2>err
    grep -q "it needs morvalin.dll, which" dll.txt && grep -qF 'so an installer puts morvalin.dll in $PLUGINSDIR' dll.txt &&
        pass "--direct: the note names morvalin.dll alone" || fail "--direct: $(cat dll.txt err)"

    if [ "$(id -u)" != 0 ]; then
        mkdir locked && chmod 555 locked && cp "$host" locked-app.exe
        "$tool" locked-app.exe -o locked/app.exe --copy-dll --dll-from "$dlls/morvalin.dll" 2>err; rc=$?
        [ "$rc" = 2 ] && grep -q "^morvalin-bind: locked/morvalin.dll: cannot create: " err && no_temp err &&
            pass "the DLL copy into a locked folder: $(cat err)" || fail "the DLL copy into a locked folder ($rc): $(cat err)"
    fi
    ;;
modes)
    # Through the bridge (the default) and with --direct: a file bound in
    # one mode and bound again in the other gets what binding its original
    # once in that mode gives, and --restore gives the original back from
    # each.
    host=$hosts/mingw_host.exe
    "$tool" "$host" -o bridge.exe >/dev/null && "$tool" "$host" -o direct.exe --direct >/dev/null ||
        fail "binding the references"
    "$tool" direct.exe -o to-bridge.exe >to-bridge.txt 2>err && cmp -s to-bridge.exe bridge.exe &&
        grep -qx "The file was bound before, to morvalin.dll; binding started from its original." to-bridge.txt &&
        pass "bound with --direct, then without: the bridge's binding of the original" ||
        fail "from --direct to the bridge: $(cat to-bridge.txt err)"
    "$tool" to-bridge.exe -o back.exe --direct >back.txt 2>err && cmp -s back.exe direct.exe &&
        grep -qx "The file was bound before, to morvalin-bridge.dll; binding started from its original." back.txt &&
        pass "and back with --direct: the direct binding of the original" || fail "back to --direct: $(cat back.txt err)"
    restored=0
    for f in bridge.exe direct.exe to-bridge.exe back.exe; do
        "$tool" --restore "$f" -o "restored-$f" >/dev/null 2>err && cmp -s "restored-$f" "$host" &&
            restored=$((restored + 1)) || fail "--restore $f: $(cat err)"
    done
    [ "$restored" = 4 ] && pass "--restore gives the original byte for byte from both modes"
    # In place: the FILE.orig that the first binding kept holds the original,
    # and stays as the backup when the file moves to the other mode.
    mkdir moved && cp "$host" moved/app.exe && "$tool" --in-place moved/app.exe >/dev/null 2>err &&
        "$tool" --in-place --direct moved/app.exe >moved.txt 2>err && cmp -s moved/app.exe direct.exe &&
        cmp -s moved/app.exe.orig "$host" &&
        grep -qx "Note: moved/app.exe.orig, the backup that binding kept, holds the original: it stays as it is." moved.txt &&
        "$tool" --in-place moved/app.exe >/dev/null 2>err && cmp -s moved/app.exe bridge.exe &&
        "$tool" --restore --in-place moved/app.exe >/dev/null 2>err && cmp -s moved/app.exe "$host" &&
        [ "$(ls moved)" = app.exe ] &&
        pass "in place, to --direct and back: FILE.orig kept as the backup, then the original restored" ||
        fail "in place between the modes: $(cat moved.txt err; ls moved)"
    # One that holds something else still refuses the run.
    cp "$host" moved/app.exe && printf 'other\n' >moved/app.exe.orig
    "$tool" --in-place --direct moved/app.exe >/dev/null 2>err; rc=$?
    [ "$rc" = 2 ] && grep -q "moved/app.exe.orig exists; move it away or give --no-backup" err &&
        [ "$(cat moved/app.exe.orig)" = other ] && cmp -s moved/app.exe "$host" &&
        pass "a FILE.orig that is not the original refuses the run" || fail "another FILE.orig ($rc): $(cat err)"
    # Before the move, --check names the DLL that each name comes from now
    # and where binding again takes it; the bridge's own names are to bind.
    "$tool" --check direct.exe >check.txt 2>err; rc=$?
    [ "$rc" = 1 ] && grep -q "^direct.exe: 32-bit program, bound by morvalin-bind to morvalin.dll (all seventeen names)$" check.txt &&
        grep -q "^  CharUpperA  *morvalin.dll: bound before; binding again takes it from morvalin-bridge.dll$" check.txt &&
        grep -q "^  GetACP  *KERNEL32.dll: to bind$" check.txt &&
        pass "--check of a file bound with --direct: $(grep -c 'bound before;' check.txt) name(s) move" ||
        fail "--check of a file bound with --direct ($rc): $(cat check.txt err)"
    "$tool" --check --direct bridge.exe >check.txt 2>err; rc=$?
    [ "$rc" = 0 ] && grep -q "bound by morvalin-bind to morvalin-bridge.dll (all twenty-four names)$" check.txt &&
        grep -q "^Mode: direct, to morvalin.dll " check.txt && ! grep -q "^  GetACP" check.txt &&
        pass "--check --direct of a file bound through the bridge" || fail "--check --direct ($rc): $(cat check.txt err)"
    # In a set, the move is to bind, and says from where.
    mkdir set && cp direct.exe set/app.exe
    "$tool" --check set >set.txt 2>err
    grep -qx "  set/app.exe: all twenty-four names (bound before, to morvalin.dll)" set.txt &&
        grep -q "^Mode: bridge, to morvalin-bridge.dll " set.txt && pass "a set: $(grep set/app.exe set.txt)" ||
        fail "a set with a file bound directly: $(cat set.txt err)"

    # --dll: the name that the bound imports give, in both modes; through
    # the bridge, the bridge goes under it and morvalin.dll keeps its name.
    mkdir named && "$tool" "$hosts/lld_host.exe" -o named/app.exe --dll locale32.dll --copy-dll \
        --dll-from "$dlls/morvalin.dll" >named.txt 2>err &&
        slots named/app.exe | grep -q "CharUpperA locale32.dll" && slots named/app.exe | grep -q "GetProcAddress locale32.dll" &&
        cmp -s named/locale32.dll "$dlls/morvalin-bridge.dll" && cmp -s named/morvalin.dll "$dlls/morvalin.dll" &&
        grep -qx "Copied $dlls/morvalin-bridge.dll to named/locale32.dll" named.txt &&
        grep -qx "Copied $dlls/morvalin.dll to named/morvalin.dll" named.txt &&
        pass "--dll locale32.dll: the bridge copied as locale32.dll, morvalin.dll as itself" ||
        fail "--dll locale32.dll --copy-dll: $(cat named.txt err)"
    mkdir named-direct && "$tool" "$hosts/lld_host.exe" -o named-direct/app.exe --direct --dll locale32.dll --copy-dll \
        --dll-from "$dlls/morvalin.dll" >/dev/null 2>err && slots named-direct/app.exe | grep -q "CharUpperA locale32.dll" &&
        cmp -s named-direct/locale32.dll "$dlls/morvalin.dll" && [ "$(ls named-direct | paste -sd' ' -)" = "app.exe locale32.dll" ] &&
        pass "--direct --dll locale32.dll: morvalin.dll copied as locale32.dll" || fail "--direct --dll: $(cat err)"
    for case in "--dll morvalin.dll|cannot be morvalin.dll without --direct" \
                "--dll MORVALIN.DLL|cannot be morvalin.dll without --direct" \
                "--direct --dll morvalin-bridge.dll|cannot be morvalin-bridge.dll with --direct"; do
        args=${case%|*} message=${case#*|}
        # shellcheck disable=SC2086
        "$tool" "$hosts/lld_host.exe" -o x.exe $args 2>err; rc=$?
        [ "$rc" = 2 ] && grep -q "^morvalin-bind: --dll .*: the DLL bound to $message" err && [ ! -e x.exe ] &&
            pass "$args refused: $(cat err)" || fail "$args ($rc): $(cat err)"
    done

    # morvalin's own DLLs are refused as a FILE and skipped in a set, by
    # their names and by the names that their export directories give them.
    cp "$dlls/morvalin-bridge.dll" renamed.dll
    for file in renamed.dll "$dlls/morvalin-bridge.dll" "$dlls/morvalin.dll"; do
        for mode in "" --direct; do
            # shellcheck disable=SC2086
            "$tool" --check $mode "$file" >/dev/null 2>err; rc=$?
            "$tool" $mode "$file" -o x.dll >/dev/null 2>err2; rc2=$?
            [ "$rc" = 2 ] && [ "$rc2" = 2 ] && [ ! -e x.dll ] &&
                grep -q "^morvalin-bind: $file: it is morvalin\(-bridge\)\?\.dll.*(its export directory says so)" err &&
                pass "$file ${mode:-through the bridge}: $(cat err)" || fail "$file $mode ($rc, $rc2): $(cat err err2)"
        done
    done
    mkdir own && cp "$hosts/lld_host.exe" own/app.exe && cp renamed.dll own/ && cp "$dlls/morvalin.dll" "$dlls/morvalin-bridge.dll" own/ &&
        cp "$hosts/plugin.dll" own/MORVALIN.DLL.x && cp "$hosts/plugin.dll" own/Morvalin-Bridge.dll.x
    mkdir own/by-name && cp "$hosts/plugin.dll" own/by-name/morvalin.dll && cp "$hosts/plugin.dll" own/by-name/MORVALIN-BRIDGE.DLL
    "$tool" --check --json own >own.json 2>err; rc=$?
    [ "$rc" = 1 ] && [ "$("$jq" -r '.files[] | [.file, .outcome, .reason // ""] | join("|")' own.json | paste -sd';' -)" = \
        "MORVALIN.DLL.x|to bind|;Morvalin-Bridge.dll.x|to bind|;app.exe|to bind|;by-name/MORVALIN-BRIDGE.DLL|skipped|the DLL that binding binds to;by-name/morvalin.dll|skipped|the library;morvalin-bridge.dll|skipped|the DLL that binding binds to;morvalin.dll|skipped|the library;renamed.dll|skipped|it is morvalin-bridge.dll, the bridge (its export directory says so): it reaches the system through its own imports, which bound would lead back to it" ] &&
        pass "a set: morvalin's DLLs skipped, by name and by their exports" ||
        fail "a set with morvalin's DLLs ($rc): $("$jq" -c '[.files[] | [.file, .outcome, .reason]]' own.json) $(cat err)"
    "$tool" --check --direct --json own >own.json 2>err
    [ "$("$jq" -r '.files[] | select(.outcome == "skipped") | [.file, (.reason | sub(" \\(.*"; ""))] | join("|")' own.json | paste -sd';' -)" = \
        "by-name/MORVALIN-BRIDGE.DLL|the bridge;by-name/morvalin.dll|the DLL that binding binds to;morvalin-bridge.dll|the bridge;morvalin.dll|the DLL that binding binds to;renamed.dll|it is morvalin-bridge.dll, the bridge" ] &&
        pass "--direct: the same DLLs skipped" || fail "--direct, a set with morvalin's DLLs: $("$jq" -c '[.files[] | [.file, .outcome, .reason]]' own.json)"

    # --copy-dll through the bridge: the bridge beside morvalin.dll, or an
    # error that says where it looked; --direct needs morvalin.dll alone.
    mkdir lone && cp "$dlls/morvalin.dll" lone/ && mkdir out-lone
    "$tool" "$hosts/lld_host.exe" -o out-lone/app.exe --copy-dll --dll-from lone/morvalin.dll >/dev/null 2>err; rc=$?
    [ "$rc" = 2 ] && [ -z "$(ls -A out-lone)" ] &&
        [ "$(cat err)" = "morvalin-bind: no morvalin-bridge.dll at lone/morvalin-bridge.dll, beside lone/morvalin.dll: the bridge goes with the library; give --dll-from the path of a morvalin.dll with the bridge beside it, or bind with --direct" ] &&
        pass "no bridge beside --dll-from: $(cat err)" || fail "no bridge beside --dll-from ($rc): $(cat err)"
    "$tool" "$hosts/lld_host.exe" -o out-lone/app.exe --direct --copy-dll --dll-from lone/morvalin.dll >/dev/null 2>err &&
        cmp -s out-lone/morvalin.dll lone/morvalin.dll && pass "--direct: morvalin.dll alone is enough" || fail "--direct with lone/: $(cat err)"
    # A set: both DLLs in each folder of a bound program, listed in the
    # report and in JSON.
    mkdir tree tree/plugins && cp "$hosts/mingw_host.exe" tree/app.exe && cp "$hosts/plugin.dll" tree/plugins/
    "$tool" tree -o tree-out --copy-dll --dll-from "$dlls/morvalin.dll" --json >tree.json 2>err &&
        (for d in tree-out tree-out/plugins; do
            cmp -s "$d/morvalin.dll" "$dlls/morvalin.dll" && cmp -s "$d/morvalin-bridge.dll" "$dlls/morvalin-bridge.dll" || exit 1
        done) &&
        [ "$("$jq" -c '[.mode, .target, [.dll_copied[] | [(.from | sub(".*/"; "")), (.to | length)]]]' tree.json)" = \
          '["bridge","morvalin-bridge.dll",[["morvalin.dll",2],["morvalin-bridge.dll",2]]]' ] &&
        pass "a set: both DLLs beside each bound program" || fail "a set with --copy-dll: $(cat tree.json err)"
    ;;
*) echo "unknown part $part"; exit 2 ;;
esac

echo "$failures failure(s)"
[ "$failures" = 0 ]
