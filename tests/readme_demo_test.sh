#!/bin/sh
# The README's sessions of morvalin-bind, "One file, as scripts/demo runs
# it" and the application folder's, are the commands that scripts/demo runs
# (its `run` lines), in the same order.
#   readme_demo_test.sh SOURCE_DIR WORK_DIR
set -u
src=$1 work=$2
rm -rf "$work" && mkdir -p "$work" && cd "$work" || exit 2
failures=0
# The commands of the README's code block after the line that holds TEXT:
# its "$ " lines, without their comments.
readme() {
    awk -v text="$1" 'index($0, text) { found = 1 } found && /^```sh$/ { on = 1; next } on && /^```$/ { exit }
        on && /^\$ / { sub(/^\$ /, ""); sub(/ +#.*/, ""); print }' "$src/README.md"
}
# The commands of the demo's part whose heading holds TEXT.
demo() {
    awk -v text="$1" '/^echo "== / { on = index($0, text) > 0; next }
        on && /^run / { sub(/^run /, ""); sub(/ \|\| true$/, ""); print }' "$src/scripts/demo"
}
for part in "One file, as \`scripts/demo\` runs it|an existing program" "which \`scripts/demo\` binds so|an application folder"; do
    readme "${part%|*}" >readme.txt
    demo "${part#*|}" >demo.txt
    if [ -s demo.txt ] && cmp -s readme.txt demo.txt; then
        echo "ok: $(wc -l <demo.txt) commands: $(paste -sd'|' demo.txt)"
    else
        echo "FAILED: the README's commands (<) are not the demo's (>): $(diff readme.txt demo.txt | grep '^[<>]' | paste -sd' ' -)"
        failures=$((failures + 1))
    fi
done
[ "$failures" = 0 ]
