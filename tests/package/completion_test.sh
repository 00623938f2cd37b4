#!/bin/sh
# The bash completion as the package installs it, loaded by bash-completion
# as an interactive shell would load it, with the packaged tool on PATH:
# options as the tool's --help lists them, file names for files.
#   completion_test.sh ROOT WORK_DIR
set -u
root=$1 work=$2
bash_completion=/usr/share/bash-completion/bash_completion
[ -r "$bash_completion" ] || { echo "FAILED: no $bash_completion (Debian: bash-completion)"; exit 1; }

rm -rf "$work" && mkdir -p "$work/files/sub" && cd "$work/files" || exit 2
touch app.exe plugin.dll notes.txt

# The long options of --help, read here independently of the completion.
"$root/usr/bin/morvalin-bind" --help | sed -n '/^Options:/,$p' | sed -n 's/^  \(-[^ ]*\).*/\1/p' | tr ',' '\n' |
    grep '^--' | sort >../help.options

PATH=$root/usr/bin:$PATH BASH_COMPLETION_USER_DIR=$work/none bash --norc --noprofile -s "$root" "$bash_completion" <<'EOF'
root=$1
. "$2"
. "$root/usr/share/bash-completion/completions/morvalin-bind"
failures=0
function=$(complete -p morvalin-bind | sed -n 's/.*-F \([^ ]*\) morvalin-bind$/\1/p')
[ -n "$function" ] || { echo "FAILED: no completion for morvalin-bind"; exit 1; }

# complete WORD...: what the completion offers for the last word, sorted.
complete_words() {
    COMP_WORDS=("$@")
    COMP_CWORD=$(($# - 1))
    COMP_LINE="$*"
    COMP_POINT=${#COMP_LINE}
    COMPREPLY=()
    "$function" morvalin-bind "${COMP_WORDS[COMP_CWORD]}" "${COMP_WORDS[COMP_CWORD - 1]}"
    printf '%s\n' "${COMPREPLY[@]}" | grep . | sort | tr '\n' ' '
}
check() { # EXPECTED WORD...
    local expected=$1
    shift
    local got
    got=$(complete_words "$@")
    if [ "$got" = "$expected" ]; then
        echo "ok: [$*] -> $got"
    else
        echo "FAILED: [$*] -> '$got', expected '$expected'"
        failures=$((failures + 1))
    fi
}
check "$(tr '\n' ' ' <../help.options)" morvalin-bind --
check "--copy-dll " morvalin-bind --co
check "--dll --dll-from " morvalin-bind --in-place --dl
check "app.exe " morvalin-bind a
check "app.exe notes.txt plugin.dll sub " morvalin-bind ""
check "app.exe notes.txt plugin.dll sub " morvalin-bind app.exe -o ""
check "plugin.dll sub " morvalin-bind app.exe --copy-dll --dll-from ""
check "" morvalin-bind --only ""
check "morvalin-bridge.dll " morvalin-bind --dll ""
check "morvalin.dll " morvalin-bind --direct --dll ""
check "--direct " morvalin-bind --di
echo "$failures failure(s)"
[ "$failures" = 0 ]
EOF
