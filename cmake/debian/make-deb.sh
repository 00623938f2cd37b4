#!/bin/sh
# Makes OUT_DIR/morvalin-bind_VERSION_ARCH.deb from a build of the windows
# preset: the Linux tool that it builds with the host compiler (bind-host/),
# with its manual page and completions for bash, zsh and fish, where each
# shell looks for a package's, and the cross-built morvalin.dll
# and morvalin-bridge.dll with their debug files, each as `cmake --install
# --strip` gives it, staged
# under usr/ and packed by dpkg-deb. dpkg-shlibdeps finds the dependencies.
#   make-deb.sh SOURCE_DIR BUILD_DIR OUT_DIR VERSION
set -eu
[ $# = 4 ] || { echo "usage: $0 SOURCE_DIR BUILD_DIR OUT_DIR VERSION" >&2; exit 2; }
src=$(cd "$1" && pwd)
build=$(cd "$2" && pwd)
mkdir -p "$3"
out=$(cd "$3" && pwd)
version=$4
here=$(cd "$(dirname "$0")" && pwd)

package=morvalin-bind
maintainer="The Morvalin developers <morvalin@example.org>"
arch=$(dpkg --print-architecture)
deb=$out/${package}_${version}_$arch.deb
work=$out/${package}_${version}_$arch
stage=$work/root
doc=$stage/usr/share/doc/$package
rm -rf "$work" "$deb"
mkdir -p "$stage/DEBIAN"

# The Debian changelog from CHANGELOG.md: one entry for each version's
# section, newest first, without the Unreleased one. Its newest version must
# be the one being packaged.
debian_changelog() {
    awk -v package=$package -v who="$maintainer" '
        function trailer() { if (version != "") printf "\n -- %s  %s\n", who, when }
        /^## / {
            trailer()
            version = ""
            if ($2 == "Unreleased") next
            if ($2 !~ /^[0-9]+\.[0-9]+\.[0-9]+$/ || $3 != "-" || $4 !~ /^[0-9][0-9][0-9][0-9]-[0-9][0-9]-[0-9][0-9]$/) {
                print "CHANGELOG.md:" NR ": not \"## MAJOR.MINOR.PATCH - YYYY-MM-DD\": " $0 > "/dev/stderr"
                failed = 1
                exit 1
            }
            version = $2
            command = "date -u -R -d " $4
            command | getline when
            close(command)
            if (entries++) print ""
            printf "%s (%s) unstable; urgency=medium\n\n", package, version
            next
        }
        version == "" || /^$/ { next }
        /^- / { print "  * " substr($0, 3); next }
        /^  / { print "    " substr($0, 3); next }
        {
            print "CHANGELOG.md:" NR ": neither an item nor its continuation: " $0 > "/dev/stderr"
            failed = 1
            exit 1
        }
        END { if (!failed) trailer() }
    ' "$1"
}
debian_changelog "$src/CHANGELOG.md" >"$work/changelog"
newest=$(sed -n '1s/^[^ ]* (\([^)]*\)).*/\1/p' "$work/changelog")
if [ "$newest" != "$version" ]; then
    echo "make-deb: the newest version in CHANGELOG.md is '$newest', the build's $version" >&2
    exit 1
fi
# File dates are the newest entry's, as dpkg-buildpackage would have them, so
# the same tree gives the same package.
: "${SOURCE_DATE_EPOCH:=$(date -u -d "$(sed -n 's/^ -- .*  //p' "$work/changelog" | head -1)" +%s)}"
export SOURCE_DATE_EPOCH

# The tool, its manual page and completions.
cmake --install "$build/bind-host" --prefix "$stage/usr" --strip >/dev/null
# Without the compiler's notes, as dh_strip leaves a program.
strip --remove-section=.comment --remove-section=.note "$stage/usr/bin/morvalin-bind"
gzip -9n "$stage/usr/share/man/man1/morvalin-bind.1"
# The DLLs and their debug files, as the install tree has them.
cmake --install "$build" --prefix "$work/windows" --strip >/dev/null
mkdir -p "$stage/usr/share/morvalin"
for dll in morvalin.dll morvalin-bridge.dll; do
    cp "$work/windows/bin/$dll" "$work/windows/bin/$dll.debug" "$stage/usr/share/morvalin/"
done

mkdir -p "$doc"
gzip -9n <"$src/README.md" >"$doc/README.md.gz"
gzip -9n <"$work/changelog" >"$doc/changelog.gz"
# The licence's text, from its permission notice on, as a paragraph of the
# copyright file.
sed -n '/^Permission is hereby granted/,$p' "$src/LICENSE" | sed 's/^$/./; s/^/ /' >"$work/expat"
[ -s "$work/expat" ] || { echo "make-deb: no permission notice in LICENSE" >&2; exit 1; }
sed -e "s|@MAINTAINER@|$maintainer|" -e "/@EXPAT_TEXT@/{r $work/expat" -e d -e "}" \
    "$here/copyright.in" >"$doc/copyright"

# What dpkg-shlibdeps reads besides the binary: a control file that names the
# package, in a debian/ folder of its own.
mkdir -p "$work/shlibs/debian"
printf 'Source: morvalin\n\nPackage: %s\nArchitecture: any\n' $package >"$work/shlibs/debian/control"
depends=$(cd "$work/shlibs" && dpkg-shlibdeps -O "$stage/usr/bin/morvalin-bind" | sed -n 's/^shlibs:Depends=//p')
[ -n "$depends" ] || { echo "make-deb: dpkg-shlibdeps found no dependencies" >&2; exit 1; }

find "$stage" -type d -exec chmod 0755 {} +
find "$stage" -type f -exec chmod 0644 {} +
chmod 0755 "$stage/usr/bin/morvalin-bind"
(cd "$stage" && find usr -type f | LC_ALL=C sort | xargs md5sum) >"$stage/DEBIAN/md5sums"
size=$(du -sk --apparent-size --exclude=DEBIAN "$stage" | cut -f1)
sed -e "s|@VERSION@|$version|" -e "s|@ARCH@|$arch|" -e "s|@MAINTAINER@|$maintainer|" \
    -e "s|@INSTALLED_SIZE@|$size|" -e "s|@DEPENDS@|$depends|" "$here/control.in" >"$stage/DEBIAN/control"
chmod 0644 "$stage/DEBIAN/control" "$stage/DEBIAN/md5sums"
find "$stage" -exec touch -h -d "@$SOURCE_DATE_EPOCH" {} +

dpkg-deb --root-owner-group --build "$stage" "$deb" >/dev/null
rm -rf "$work"
echo "$deb"
