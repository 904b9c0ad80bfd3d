#!/usr/bin/env bash
# The bash completion offers what z9ctl knows, and the man pages render cleanly and name every
# command of z9ctl --help. Usage: shell_docs_test.sh Z9CTL SOURCE_ROOT
set -uo pipefail
z9ctl=$1 root=$2
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

# Completion: source the script and ask it as bash would.
PATH="$(dirname "$z9ctl"):$PATH"
# shellcheck source=/dev/null
source "$root/resources/completion/z9ctl.bash" || fail "completion script does not load"
complete_words() {
    COMP_WORDS=("$@")
    COMP_CWORD=$(($# - 1))
    COMPREPLY=()
    _z9ctl
    echo "${COMPREPLY[*]}"
}
offered() { [[ " $1 " == *" $2 "* ]]; }
[ "$(complete_words z9ctl job s)" = "show save set swap" ] || fail "job s -> '$(complete_words z9ctl job s)'"
offered "$(complete_words z9ctl job set --)" --clamp || fail "job set offers no --clamp"
[ "$(complete_words z9ctl di)" = "diff" ] || fail "di -> '$(complete_words z9ctl di)'"
[ "$(complete_words z9ctl diff --lang "")" = "de en" ] || fail "--lang values"
backup=$(complete_words z9ctl backup --)
offered "$backup" --raw && offered "$backup" --json || fail "backup options: '$backup'"
offered "$(complete_words z9ctl info --)" --force && fail "info offers --force"
log=$(complete_words z9ctl log --)
offered "$log" --unit && offered "$log" --since && ! offered "$log" --port || fail "log options: '$log'"

# Man pages: no warnings from groff, and z9ctl's names every command.
for page in z9ctl z9tool z9sim; do
    warnings=$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -E UTF-8 -l "$root/resources/man/$page.1" 2>&1 >/dev/null)
    [ -z "$warnings" ] || fail "$page.1: $warnings"
done
text=$(MANWIDTH=200 man -l "$root/resources/man/z9ctl.1" 2>/dev/null)
while read -r command; do
    grep -q -- "$command" <<<"$text" || fail "man page lacks '$command'"
done < <("$z9ctl" --help | sed -n '/^commands:/,/^$/p' | sed -n 's/^  \([a-z-]*\( [a-z]*\)\?\)  .*/\1/p' |
    sed 's/ *$//')

[ "$failures" = 0 ] && echo "completion and man pages: ok"
exit "$failures"
