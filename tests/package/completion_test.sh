#!/bin/sh
# The completions for bash, zsh and fish as the package installs them, each
# loaded from where the package puts it as its shell would load it, with the
# packaged tool on PATH: the options as the tool's --help lists them, the
# names that its report lists after --only and --except (one, or a comma-
# separated list), file names for files.
#   completion_test.sh ROOT WORK_DIR JQ PROGRAM
# PROGRAM is a 32-bit Windows program whose report gives the names.
set -u
root=$1 work=$2 jq=$3 program=$4
here=$(cd "$(dirname "$0")" && pwd)
bash_completion=/usr/share/bash-completion/bash_completion
[ -r "$bash_completion" ] || { echo "FAILED: no $bash_completion (Debian: bash-completion)"; exit 1; }
tool=$root/usr/bin/morvalin-bind

rm -rf "$work" && mkdir -p "$work/files/sub" && cd "$work/files" || exit 2
touch app.exe plugin.dll notes.txt

# Read here independently of the completions: the long options from --help
# (the words of an option's line before its help), the names from the
# report of a program.
"$tool" --help | sed -n '/^Options:/,/^$/p' | grep -E '^ {2,6}-' | sed 's/^ *//; s/  .*//' | tr ' ,' '\n\n' |
    grep '^--' | sort >../help.options
"$tool" --check --json "$program" >../report.json 2>../report.err
"$jq" -r '.names | keys[]' ../report.json | sort >../names
"$tool" --direct --check --json "$program" >../direct.json 2>>../report.err
"$jq" -r '.names | keys[]' ../direct.json | sort >../direct.names
[ "$(wc -l <../help.options)" -gt 10 ] && [ "$(wc -l <../direct.names)" -ge 17 ] &&
    [ "$(wc -l <../names)" -gt "$(wc -l <../direct.names)" ] ||
    { echo "FAILED: options '$(cat ../help.options)', names '$(cat ../names)' $(cat ../report.err)"; exit 1; }
names() { # PREFIX [START [LIST]]: the names of LIST (../names) starting with START, each after PREFIX
    grep "^${2-}" "${3-../names}" | sed "s/^/$1/" | tr '\n' ' '
}
options=$(tr '\n' ' ' <../help.options)

failures=0
# check SHELL EXPECTED WORD...
check() {
    shell=$1 expected=$2
    shift 2
    got=$(complete_$shell "$@" | grep . | sort | tr '\n' ' ')
    if [ "$got" = "$expected" ]; then
        echo "ok: $shell [$*] -> $got"
    else
        echo "FAILED: $shell [$*] -> '$got', expected '$expected'"
        failures=$((failures + 1))
    fi
}

# bash: the function that bash-completion loads, called as bash calls it.
complete_bash() {
    PATH=$root/usr/bin:$PATH BASH_COMPLETION_USER_DIR=$work/none bash --norc --noprofile -s "$root" "$bash_completion" "$@" <<'END'
root=$1 && shift
. "$1" && shift
. "$root/usr/share/bash-completion/completions/morvalin-bind"
function=$(complete -p morvalin-bind | sed -n 's/.*-F \([^ ]*\) morvalin-bind$/\1/p')
[ -n "$function" ] || { echo "no completion for morvalin-bind"; exit 1; }
COMP_WORDS=("$@")
COMP_CWORD=$(($# - 1))
COMP_LINE="$*"
COMP_POINT=${#COMP_LINE}
COMPREPLY=()
"$function" morvalin-bind "${COMP_WORDS[COMP_CWORD]}" "${COMP_WORDS[COMP_CWORD - 1]}"
printf '%s\n' "${COMPREPLY[@]}"
END
}
# zsh: an interactive zsh whose fpath has the package's folder.
complete_zsh() {
    PATH=$root/usr/bin:$PATH timeout 60 zsh -f "$here/zsh_complete.zsh" "$root/usr/share/zsh/vendor-completions" "$@"
}
# fish: its completions from the package's vendor folder.
complete_fish() {
    line=$(printf '%s ' "$@" | sed 's/ $//')
    PATH=$root/usr/bin:$PATH fish --no-config -c \
        "set fish_complete_path $root/usr/share/fish/vendor_completions.d; complete -C '$line'" | cut -f1
}

for shell in bash zsh fish; do
    command -v $shell >/dev/null || { echo "FAILED: no $shell (Debian: $shell)"; failures=$((failures + 1)); continue; }
    check $shell "$options" morvalin-bind --
    check $shell "--copy-dll " morvalin-bind --co
    check $shell "--dll --dll-from " morvalin-bind --in-place --dl
    check $shell "app.exe " morvalin-bind a
    check $shell "$(names "" Char)" morvalin-bind --only Char
    check $shell "$(names "" Is)" morvalin-bind app.exe --except Is
    # The names of the mode: with --direct, the seventeen alone.
    check $shell "$(names "" Get)" morvalin-bind --only Get
    check $shell "$(names "" Get ../direct.names)" morvalin-bind --direct --only Get
    # The DLL of the mode.
    check $shell "morvalin-bridge.dll " morvalin-bind --dll ""
    check $shell "morvalin.dll " morvalin-bind --direct --dll ""
    # DLLs and folders; fish has no filter of its own, and shows the DLLs first.
    [ $shell = fish ] || check $shell "plugin.dll sub " morvalin-bind app.exe --copy-dll --dll-from ""
done
# What each shell shows of a list differs: bash and fish the whole word,
# zsh the name that it adds after the comma.
check bash "$(names CharUpperA, Is)" morvalin-bind --only CharUpperA,Is
check fish "$(names CharUpperA, Is)" morvalin-bind --only CharUpperA,Is
check zsh "$(names "" Is)" morvalin-bind --only CharUpperA,Is
check bash "$(names "")" morvalin-bind --only ""
# A name given once is not offered again, where the shell can tell.
check bash "$(names CharUpperA, Char | sed 's/CharUpperA,CharUpperA //')" morvalin-bind --only CharUpperA,Char
check zsh "$(names "" Char | sed 's/CharUpperA //')" morvalin-bind --only CharUpperA,Char
for shell in bash zsh fish; do
    check $shell "app.exe notes.txt plugin.dll sub$([ $shell = fish ] && echo /) " morvalin-bind app.exe -o ""
done
echo "$failures failure(s)"
[ "$failures" = 0 ]
