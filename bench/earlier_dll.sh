#!/bin/sh
# Builds morvalin.dll as an earlier commit had it, for the benchmark's
# "today" column: the commit's tree is exported (the work tree is not
# touched) into a fresh folder, configured with the windows preset's
# toolchain and build type, and only the DLL is built, as the test of
# reproducible builds builds it; it is copied to OUT/morvalin.dll.
#   bench/earlier_dll.sh COMMIT OUT
# then, after a build of the windows preset:
#   build/windows/wine-run build/windows/bin/morvalin_bench.exe --today 'Z:OUT\morvalin.dll'
# (the target docs_benchmarks does both, for the commit that
# MORVALIN_BENCH_TODAY names).
set -eu
commit=$1
out=$2
top=$(cd "$(dirname "$0")/.." && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# objcopy and strip stamp no time into the DLL (commits since the DLL's bytes
# are reproducible also map the folders out of its debug information).
SOURCE_DATE_EPOCH=0
export SOURCE_DATE_EPOCH
git -C "$top" archive --format=tar "$commit" | tar -x -C "$work"
cmake -S "$work" -B "$work/build" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$work/cmake/i686-w64-mingw32.cmake" \
    -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBUILD_TESTING=OFF >/dev/null
cmake --build "$work/build" --target morvalin >/dev/null
mkdir -p "$out"
cp "$work/build/bin/morvalin.dll" "$out/morvalin.dll"
echo "$out/morvalin.dll: morvalin.dll of $(git -C "$top" rev-parse --short "$commit")"
