#!/bin/sh
# The Debian package as a user gets it: made by make-deb.sh from this build,
# read and unpacked by dpkg-deb (never installed into the system), its
# morvalin-bind run from the unpacked tree on the example program with
# --copy-dll and no --dll-from, and the bound program run under Wine. Then
# where the tool looks for the DLL, and lintian on the package.
#   deb_test.sh MAKE_DEB SOURCE_DIR BUILD_DIR WORK_DIR VERSION WINE_RUN PLAIN_HOST OBJDUMP [LINTIAN]
set -u
make_deb=$1 src=$2 build=$3 work=$4 version=$5 wine_run=$6 plain_host=$7 objdump=$8 lintian=${9:-}

failures=0
pass() { echo "ok: $*"; }
fail() { echo "FAILED: $*"; failures=$((failures + 1)); }

rm -rf "$work" && mkdir -p "$work" && cd "$work" || exit 2
work=$(pwd -P) # as the tool sees its own place
arch=$(dpkg --print-architecture)
deb=$(sh "$make_deb" "$src" "$build" out "$version") || { echo "FAILED: make-deb.sh"; exit 1; }
[ "$deb" = "$work/out/morvalin-bind_${version}_$arch.deb" ] && [ -f "$deb" ] &&
    pass "the package is $(basename "$deb")" || { echo "FAILED: the package is '$deb'"; exit 1; }
[ "$(ls out)" = "$(basename "$deb")" ] || fail "make-deb.sh left more than the package: $(ls out)"

[ "$(dpkg-deb -f "$deb" Package Version Architecture)" = "Package: morvalin-bind
Version: $version
Architecture: $arch" ] && pass "control: morvalin-bind $version $arch" || fail "control: $(dpkg-deb -f "$deb")"
# A Wine that runs 32-bit programs: wine alone, on amd64, runs only 64-bit
# ones, and a bound program prints nothing. wine32 is Multi-Arch: foreign,
# so the i386 package answers for it.
suggests=$(dpkg-deb -f "$deb" Suggests)
[ "$suggests" = "wine, wine32" ] && pass "Suggests: $suggests" || fail "Suggests: '$suggests', not 'wine, wine32'"
depends=$(dpkg-deb -f "$deb" Depends)
echo "$depends" | grep -q "libc6 (>= " && echo "$depends" | grep -q "libstdc++6 (>= " &&
    pass "Depends: $depends" || fail "Depends from dpkg-shlibdeps: '$depends'"

# Every file in its place, owned by root, nothing else.
dpkg-deb -c "$deb" >listing || fail "dpkg-deb -c"
awk '$1 !~ /^d/ { print $1, $2, $6 }' listing | sort >files
cat >expected <<EOF
-rw-r--r-- root/root ./usr/share/bash-completion/completions/morvalin-bind
-rw-r--r-- root/root ./usr/share/doc/morvalin-bind/README.md.gz
-rw-r--r-- root/root ./usr/share/doc/morvalin-bind/changelog.gz
-rw-r--r-- root/root ./usr/share/doc/morvalin-bind/copyright
-rw-r--r-- root/root ./usr/share/fish/vendor_completions.d/morvalin-bind.fish
-rw-r--r-- root/root ./usr/share/man/man1/morvalin-bind.1.gz
-rw-r--r-- root/root ./usr/share/morvalin/morvalin-bridge.dll
-rw-r--r-- root/root ./usr/share/morvalin/morvalin-bridge.dll.debug
-rw-r--r-- root/root ./usr/share/morvalin/morvalin.dll
-rw-r--r-- root/root ./usr/share/morvalin/morvalin.dll.debug
-rw-r--r-- root/root ./usr/share/zsh/vendor-completions/_morvalin-bind
-rwxr-xr-x root/root ./usr/bin/morvalin-bind
EOF
sort expected | cmp -s - files && pass "the files, their modes and owners" || fail "the files: $(diff expected files)"
awk '$1 ~ /^d/ && ($1 != "drwxr-xr-x" || $2 != "root/root")' listing | grep -q . &&
    fail "a folder with other modes or owners: $(awk '$1 ~ /^d/' listing)"

dpkg-deb -x "$deb" root || fail "dpkg-deb -x"
tool=root/usr/bin/morvalin-bind
dll=root/usr/share/morvalin/morvalin.dll
bridge=root/usr/share/morvalin/morvalin-bridge.dll
head -1 root/usr/share/doc/morvalin-bind/copyright | grep -qx "Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/" &&
    grep -qx "License: Expat" root/usr/share/doc/morvalin-bind/copyright && pass "copyright in Debian's format" ||
    fail "copyright: $(head -3 root/usr/share/doc/morvalin-bind/copyright)"
zcat root/usr/share/doc/morvalin-bind/changelog.gz | head -1 | grep -q "^morvalin-bind ($version) " &&
    pass "changelog: $(zcat root/usr/share/doc/morvalin-bind/changelog.gz | head -1)" || fail "changelog's first line"
for name in morvalin.dll morvalin-bridge.dll; do
    file=root/usr/share/morvalin/$name
    "$objdump" -h "$file" | grep -q "\.debug_" && fail "the package's $name is not stripped"
    # objdump shows the section 16 bytes a line: the name is whole in the
    # text column of the lines joined.
    "$objdump" -s -j .gnu_debuglink "$file" | sed -n 's/^ [0-9a-f]*  *[0-9a-f ]\{35\}  //p' | tr -d '\n' |
        grep -q "^$name\.debug\." && pass "$name is stripped and links its debug file" ||
        fail "$name has no .gnu_debuglink to $name.debug"
    "$objdump" -h "$file.debug" | grep -q "\.debug_info" || fail "$name.debug holds no debug information"
done

# The unpacked tool binds the example program and puts the package's DLLs
# beside it, which then answer under Wine.
mkdir -p app out-app
cp "$plain_host" app/plain_host.exe
"$tool" app/plain_host.exe -o out-app/plain_host.exe --copy-dll >bind.out 2>&1 || fail "binding: $(cat bind.out)"
grep -q "^Copied $work/root/usr/share/morvalin/morvalin.dll to " bind.out &&
    grep -q "^Copied $work/root/usr/share/morvalin/morvalin-bridge.dll to " bind.out &&
    cmp -s out-app/morvalin.dll "$dll" && cmp -s out-app/morvalin-bridge.dll "$bridge" &&
    pass "--copy-dll took $(grep ^Copied bind.out | cut -d' ' -f2 | paste -sd' ' -)" ||
    fail "--copy-dll without --dll-from: $(cat bind.out)"
"$wine_run" "$work/out-app/plain_host.exe" >run.out 2>&1 || fail "the bound program under Wine: $(cat run.out)"
grep -q "user language 0x0425, .*answered by morvalin.dll" run.out && pass "under Wine: $(cat run.out)" ||
    fail "the bound program does not answer from morvalin.dll: $(cat run.out)"

# Where --copy-dll looks: beside the tool first, then share/morvalin/ under
# its prefix, the bridge beside the morvalin.dll found; with neither, an
# error that names both, and exit 2; without the bridge beside it, an error
# that names where it looked, unless --direct.
mkdir -p both/bin both/share/morvalin alone/bin half/bin out-both out-alone out-half
cp "$tool" both/bin/ && cp "$tool" alone/bin/ && cp "$tool" half/bin/
cp "$dll" "$bridge" both/share/morvalin/ && cp "$bridge" both/bin/
cp "$dll" both/bin/morvalin.dll && printf 'beside' >>both/bin/morvalin.dll
both/bin/morvalin-bind app/plain_host.exe -o out-both/plain_host.exe --copy-dll >both.out 2>&1 &&
    cmp -s out-both/morvalin.dll both/bin/morvalin.dll && cmp -s out-both/morvalin-bridge.dll both/bin/morvalin-bridge.dll &&
    pass "the DLLs beside the tool come before share/morvalin/" || fail "beside the tool: $(cat both.out)"
cp "$dll" half/bin/
half/bin/morvalin-bind app/plain_host.exe -o out-half/plain_host.exe --copy-dll >half.out 2>half.err; rc=$?
[ "$rc" = 2 ] && grep -q "no morvalin-bridge.dll at .*/half/bin/morvalin-bridge.dll, beside .*/half/bin/morvalin.dll" half.err &&
    [ -z "$(ls -A out-half)" ] && pass "no bridge beside the DLL, nothing written: $(cat half.err)" ||
    fail "no bridge beside the DLL ($rc): $(cat half.err)"
half/bin/morvalin-bind app/plain_host.exe -o out-half/plain_host.exe --copy-dll --direct >half.out 2>&1 &&
    cmp -s out-half/morvalin.dll "$dll" && [ ! -e out-half/morvalin-bridge.dll ] && pass "--direct: morvalin.dll alone" ||
    fail "--direct beside a DLL without the bridge: $(cat half.out)"
alone/bin/morvalin-bind app/plain_host.exe -o out-alone/plain_host.exe --copy-dll >alone.out 2>alone.err; rc=$?
[ "$rc" = 2 ] &&
    grep -q "no morvalin.dll at .*/alone/bin/morvalin.dll or .*/alone/share/morvalin/morvalin.dll: give --dll-from PATH" alone.err &&
    [ -z "$(ls -A out-alone)" ] && pass "no DLL, nothing written: $(cat alone.err)" || fail "no DLL ($rc): $(cat alone.err)"

if [ -n "$lintian" ]; then
    # Errors and warnings fail; the informational tags are shown.
    if "$lintian" --allow-root --fail-on error,warning --display-info --color never "$deb" >lintian.out 2>&1; then
        pass "lintian: $(grep -c . lintian.out) informational tag(s)"
    else
        fail "lintian"
    fi
    cat lintian.out
else
    echo "lintian is not installed: the package is not checked by it"
fi

echo "$failures failure(s)"
[ "$failures" = 0 ]
