# What zsh's completion offers for the last of the words of a command line,
# one match a line, sorted: an interactive zsh in a pseudo-terminal, its
# completion loaded from DIR (as fpath has a package's folder), is sent the
# line and a tab, and every match that a completion function adds is shown.
#   zsh -f zsh_complete.zsh DIR WORD...
zmodload zsh/zpty || exit 2
dir=$1
shift
zpty shell zsh -f -i
zpty -w shell 'PS1= PS2= RPS1='
zpty -w shell "fpath=(${(q)dir} \$fpath); autoload -Uz compinit && compinit -u -D"
# Each match that a completion function adds is printed, marked; once the
# completion is over, a mark says so.
zpty -w shell 'compadd() { local -a found; builtin compadd -O found "$@"; print -rl -- ${^found/#/"<match>"}; builtin compadd "$@"; }'
zpty -w shell 'over() { print -r -- "<over>"; }; comppostfuncs=(over)'
zpty -w shell "zstyle ':completion:*' menu no"
zpty -w shell 'print "<ready"">"'
zpty -r shell out '*<ready>*'
zpty -w -n shell "${(j: :)@}"$'\t'
zpty -r shell out '*<over>*'
zpty -d shell
typeset -a matches
for line in ${(f)out//$'\r'/}; do
    [[ $line == *'<match>'* ]] && matches+=(${line##*'<match>'})
done
print -rl -- ${(ou)matches}
