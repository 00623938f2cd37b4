#!/bin/sh
# One version everywhere: the file VERSION, and what each thing that users
# get says of itself, read from the Debian package and the release archive
# as made in this test run. The DLL's version resource is read by windres,
# independently of the .rc it was compiled from. And a build of main can be
# told from a release: what it holds is listed under its own version, not
# under an "Unreleased" heading, and a version that is released (tagged
# vVERSION) is the version of that commit alone.
#   versions_test.sh SOURCE_DIR DEB_WORK ARCHIVE_WORK WINDRES WINE_RUN WORK_DIR
set -u
src=$1 deb_work=$2 archive_work=$3 windres=$4 wine_run=$5 work=$6

rm -rf "$work" && mkdir -p "$work" && cd "$work" || exit 2
version=$(cat "$src/VERSION")
echo "VERSION: $version"
IFS=. read -r major minor patch <<EOF
$version
EOF

failures=0
says() { # WHERE WHAT EXPECTED
    if [ "$2" = "$3" ]; then
        echo "ok: $1: $2"
    else
        echo "FAILED: $1: '$2', expected '$3'"
        failures=$((failures + 1))
    fi
}

says "CHANGELOG.md, newest version" "$(sed -n 's/^## \([0-9][^ ]*\) - .*/\1/p' "$src/CHANGELOG.md" | head -1)" "$version"
says "CHANGELOG.md, its first section" "$(sed -n 's/^## //p' "$src/CHANGELOG.md" | head -1 | cut -d' ' -f1)" "$version"
says "CHANGELOG.md, lines under Unreleased" \
    "$(awk '/^## / { under = ($2 == "Unreleased") } under && /^- / { n++ } END { print n + 0 }' "$src/CHANGELOG.md")" 0
if tagged=$(git -C "$src" rev-parse -q --verify "refs/tags/v$version^{commit}"); then
    says "v$version, released, is this commit" "$(git -C "$src" rev-parse HEAD)" "$tagged"
else
    says "v$version is not released: no tag" "$(git -C "$src" tag -l "v$version")" ""
fi

deb=$(ls "$deb_work"/out/*.deb)
arch=$(dpkg --print-architecture)
says "the package's name" "$(basename "$deb")" "morvalin-bind_${version}_$arch.deb"
says "the package's Version" "$(dpkg-deb -f "$deb" Version)" "$version"
root=$deb_work/root
says "morvalin-bind --version" "$("$root/usr/bin/morvalin-bind" --version)" "morvalin-bind $version"
says "the manual page's footer" "$(zcat "$root/usr/share/man/man1/morvalin-bind.1.gz" | sed -n 's/^\.TH .* "Morvalin \([^"]*\)" .*/\1/p')" \
    "$version"

archive=$(ls "$archive_work"/*.zip)
says "the archive's name" "$(basename "$archive")" "morvalin-$version-win32.zip"
tree=$(dirname "$(ls -d "$archive_work"/unpacked/*/bin)")
for pc in morvalin morvalin-bridge; do
    says "lib/pkgconfig/$pc.pc" "$(sed -n 's/^Version: //p' "$tree/lib/pkgconfig/$pc.pc")" "$version"
done
says "the CMake package" \
    "$(sed -n 's/^set(PACKAGE_VERSION "\(.*\)")$/\1/p' "$tree/lib/cmake/morvalin/morvalinConfigVersion.cmake")" "$version"
"$wine_run" "$tree/bin/morvalin-bind.exe" --version >exe.out 2>&1
says "morvalin-bind.exe --version" "$(tr -d '\r' <exe.out)" "morvalin-bind $version"

# The version resource of every DLL, as windres decompiles it, and the file
# name that it gives.
dll_says() { # WHERE DLL
    "$windres" --input-format=coff -i "$2" -O rc >resource.rc 2>windres.err || echo "windres: $(cat windres.err)"
    says "$1 FILEVERSION" "$(sed -n 's/^ *FILEVERSION //p' resource.rc)" "$major, $minor, $patch, 0"
    says "$1 PRODUCTVERSION" "$(sed -n 's/^ *PRODUCTVERSION //p' resource.rc)" "$major, $minor, $patch, 0"
    says "$1 FileVersion" "$(sed -n 's/^ *VALUE "FileVersion", "\(.*\)"$/\1/p' resource.rc)" "$version"
    says "$1 ProductVersion" "$(sed -n 's/^ *VALUE "ProductVersion", "\(.*\)"$/\1/p' resource.rc)" "$version"
    says "$1 OriginalFilename" "$(sed -n 's/^ *VALUE "OriginalFilename", "\(.*\)"$/\1/p' resource.rc)" "$(basename "$2")"
}
for dll in morvalin.dll morvalin-bridge.dll; do
    dll_says "the package's $dll" "$root/usr/share/morvalin/$dll"
    dll_says "the archive's $dll" "$tree/bin/$dll"
done

echo "$failures failure(s)"
[ "$failures" = 0 ]
