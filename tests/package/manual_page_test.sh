#!/bin/sh
# The manual page as the package installs it: groff with every warning on
# and man (as lintian runs it) render it without a word on standard error;
# its OPTIONS are exactly the options that the packaged tool's --help lists;
# and it names the functions under the DLLs that the bridge's export list
# gives them, and those that --direct leaves.
#   manual_page_test.sh ROOT WORK_DIR NAMES SHARED
# ROOT is the unpacked package, NAMES the bridge's list's
# NAME:user32,NAME:kernel32,..., SHARED the same of the DLL's seventeen.
set -u
root=$1 work=$2 names=$3 shared=$4
page=$root/usr/share/man/man1/morvalin-bind.1.gz
tool=$root/usr/bin/morvalin-bind

failures=0
pass() { echo "ok: $*"; }
fail() { echo "FAILED: $*"; failures=$((failures + 1)); }

rm -rf "$work" && mkdir -p "$work" && cd "$work" || exit 2
zcat "$page" >page.1 || { echo "FAILED: no manual page at $page"; exit 1; }

groff -ww -z -man page.1 2>groff.err && [ ! -s groff.err ] && pass "groff -ww: no warning" ||
    fail "groff -ww: $(cat groff.err)"
LC_ALL=C.UTF-8 MANROFFSEQ='' MANWIDTH=80 man --warnings -E UTF-8 -l -Tutf8 -Z "$page" >/dev/null 2>man.err &&
    [ ! -s man.err ] && pass "man --warnings: no warning" || fail "man --warnings: $(cat man.err)"
LC_ALL=C MANWIDTH=80 man -l "$page" >page.txt 2>/dev/null && grep -q "^SYNOPSIS" page.txt ||
    fail "man -l does not render the page"

# The options, each with the name of its value: from --help, the words
# before the help on an option's line under "Options:" (one whose name starts
# within the first 7 columns, not a help wrapped onto a line that starts
# with an option's name; "-o, --output OUT":
# "-o OUT" and "--output OUT"); from the page, every tag line (indented 7)
# under OPTIONS ("-o OUT, --output OUT").
"$tool" --help >help.txt || fail "--help"
awk -F'  +' '/^Options:/ { on = 1; next } on && /^$/ { exit }
    on && /^  +-/ && index($0, "-") <= 7 { n = split($2, w, /,? /); value = (w[n] ~ /^-/) ? "" : " " w[n]
        for (i = 1; i <= n; i++) if (w[i] ~ /^-/) print w[i] value }' help.txt | sort -u >help.options
# The page's tags, each rendered alone, since a short one shares its line
# with the text.
{
    printf '.TH TAGS 1\n.SH TAGS\n'
    awk '/^\.SH OPTIONS/ { on = 1; next } /^\.SH/ { on = 0 } on && tag { print ".PP"; print; tag = 0 } on && /^\.TP/ { tag = 1 }' page.1
} >tags.1
LC_ALL=C MANWIDTH=200 man -l tags.1 2>/dev/null | sed -n 's/^       \(-.*\)/\1/p' | sed 's/, /\n/g' | sort -u >page.options
[ -s help.options ] || fail "no options read from --help"
if cmp -s help.options page.options; then
    pass "OPTIONS has every option of --help, with its value, and no other: $(tr '\n' '|' <help.options)"
else
    fail "OPTIONS and --help differ (< --help, > page): $(diff help.options page.options | grep '^[<>]' | tr '\n' ' ')"
fi
# --help fits a terminal of 80 columns.
widest=$(awk '{ if (length > m) m = length } END { print m + 0 }' help.txt)
[ "$widest" -le 80 ] && pass "--help: at most 80 columns ($widest)" || fail "--help has a line of $widest columns"

# The names, in the sentence that gives their DLLs; and in the one that says
# which of them --direct does not bind.
text=$(tr -s ' \n' '  ' <page.txt)
in_page() { # DLL: the names the page gives under it, one a line, sorted
    case $1 in
    user32) printf '%s\n' "$text" | sed -n 's/.*from user32\.dll: \([^;]*\); from kernel32\.dll.*/\1/p' ;;
    kernel32) printf '%s\n' "$text" | sed -n 's/.*API set: \([^.]*\)\. DLL names.*/\1/p' ;;
    bridge) printf '%s\n' "$text" | sed -n 's/.* exports: all of them but \([^.]*\)\..*/\1/p' ;;
    esac | sed 's/ and /, /' | tr ',' '\n' | tr -d ' ' | grep . | sort
}
for dll in user32 kernel32; do
    printf '%s\n' "$names" | tr ',' '\n' | sed -n "s/:$dll\$//p" | sort >"list.$dll"
    in_page $dll >"page.$dll"
    [ -s "list.$dll" ] && cmp -s "list.$dll" "page.$dll" && pass "$dll.dll: $(grep -c . "list.$dll") names as the list has them" ||
        fail "the page's $dll.dll names differ from the list: $(diff "list.$dll" "page.$dll" | grep '^[<>]' | tr '\n' ' ')"
done

printf '%s\n' "$names" | tr ',' '\n' | cut -d: -f1 | sort >list.all
printf '%s\n' "$shared" | tr ',' '\n' | cut -d: -f1 | sort | comm -23 list.all - >list.bridge
in_page bridge >page.bridge
[ -s list.bridge ] && cmp -s list.bridge page.bridge && pass "--direct leaves $(grep -c . list.bridge) names, as the lists have them" ||
    fail "the names that --direct leaves differ from the lists: $(diff list.bridge page.bridge | grep '^[<>]' | tr '\n' ' ')"

echo "$failures failure(s)"
[ "$failures" = 0 ]
