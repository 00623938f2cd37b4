#!/bin/sh
# Runs clang-format over every tracked C and C++ source, in the checkout that
# is the working directory, and fails on the first file out of style. Where
# the files cannot be listed (no git, or not a checkout) it fails too: a check
# of no files is no check.
#   format_check.sh CLANG_FORMAT
set -eu
clang_format=$1
if ! files=$(git ls-files '*.c' '*.cpp' '*.h' 2>&1); then
    echo "format_check: cannot list the sources with git ls-files in $(pwd): $files" >&2
    exit 1
fi
if [ -z "$files" ]; then
    echo "format_check: git ls-files lists no C or C++ source in $(pwd)" >&2
    exit 1
fi
echo "$files" | tr '\n' '\0' | xargs -0 "$clang_format" --dry-run -Werror
echo "format_check: $(echo "$files" | wc -l) files in style"
