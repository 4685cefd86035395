#!/usr/bin/env bash
# The commit message check warns about the shapes it is there for and stays silent on a good message;
# it never refuses a commit.
set -u
HOOK="$1"
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
# check NAME EXPECTED-WARNING-REGEX-OR-EMPTY MESSAGE
check() {
    printf '%s' "$3" > "$dir/msg"
    warnings=$("$HOOK" "$dir/msg" 2>&1 >/dev/null)
    status=$?
    [ $status = 0 ] || fail "$1: exit status $status"
    if [ -z "$2" ]; then
        [ -z "$warnings" ] || fail "$1: unexpected warning: $warnings"
    else
        echo "$warnings" | grep -q -- "$2" || fail "$1: no warning matching '$2' in: $warnings"
    fi
}
check "good" "" $'engine: keep both sides of a conflict\n\nThe edit on the other side was lost.\n'
check "comments and the scissors are not the message" "" \
    $'ui: one line\n\nWhy.\n# Please enter the commit message\n# ------------------------ >8 ------------------------\n-a\n+b\n'
check "merge" "" $'Merge branch \'window\'\n'
check "long subject" "73 characters" "ui: $(printf 'x%.0s' $(seq 1 69))"$'\n\nbody\n'
check "no area" "area: summary" $'Fix the thing\n\nbody\n'
check "no blank line" "second line should be blank" $'ui: a\nb\n'
check "no body" "no body" $'ui: a\n'
[ $failures = 0 ] || { echo "$failures failure(s)"; exit 1; }
echo "all commit message checks passed"
