#!/bin/sh
# Seeds for fuzz_bind that the tool bound: each committed seed that binds,
# bound with every name and with CharUpperA alone, into SEEDS (made anew).
#   bound_seeds.sh TOOL CORPUS SEEDS
set -u
tool=$1 corpus=$2 seeds=$3
rm -rf "$seeds" && mkdir -p "$seeds" || exit 2
for file in "$corpus"/*; do
    name=$(basename "$file")
    "$tool" "$file" -o "$seeds/all-$name" --strip-signature >/dev/null 2>&1
    "$tool" "$file" -o "$seeds/charuppera-$name" --strip-signature --only CharUpperA >/dev/null 2>&1
done
count=$(ls "$seeds" | wc -l)
echo "bound_seeds: $count bound seeds in $seeds"
[ "$count" -gt 0 ]
