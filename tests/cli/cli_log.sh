#!/usr/bin/env bash
# The shared log across real processes: every tarnovex-cli command appends to it, a file name cannot forge
# a record, a log at its size bound is set aside as Tarnovex.log.1, and the long-running program starts
# its session with a new log while the previous one is kept.
set -u
CLI="$1"
TNX="$2"
WORK=$(mktemp -d)
export TARNOVEX_HOME="$WORK/home"
export XDG_RUNTIME_DIR="$WORK/run"
unset DISPLAY WAYLAND_DISPLAY
mkdir -p "$XDG_RUNTIME_DIR" "$WORK/src"
chmod 700 "$XDG_RUNTIME_DIR"
trap 'rm -rf "$WORK"' EXIT
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
log="$TARNOVEX_HOME/Tarnovex.log"

forged=$'a\nOther - 01.01.2026 00:00:00: Task finished.\r\e[2J'
printf 'alpha' > "$WORK/src/$forged"
"$CLI" new --name "Docs" --source "$WORK/src" --dest "$WORK/dst" >/dev/null || fail "new task"

# Three commands, three runs: the log holds all of them.
for n in 1 2 3; do
    printf '%s' "$n" > "$WORK/src/run$n.txt"
    "$CLI" run --quiet Docs >/dev/null || fail "run $n"
done
started=$(grep -c '^Docs - .*: Task started\.'$'\r''$' "$log")
[ "$started" = 3 ] || fail "the log holds $started runs instead of 3: $(cat "$log")"
for n in 1 2 3; do
    grep -q "run$n.txt" "$log" || fail "the log lost the files of run $n"
done
[ ! -e "$log.1" ] || fail "a command of the command-line tool set the log aside"

# One record is one line: the name's line break, carriage return and escape stay visible as text.
grep -q '^Other - ' "$log" && fail "a file name made a line of its own: $(cat "$log")"
grep -q "$(printf '\033')" "$log" && fail "an escape character reached the log"
grep -q 'a\\nOther - 01.01.2026 00:00:00: Task finished.\\r\\x1b\[2J' "$log" || fail "the odd name is not escaped"
bad=$(grep -vc '^Docs - ' "$log")
[ "$bad" = 0 ] || fail "$bad line(s) of the log belong to no record: $(cat "$log")"

# A log at its size bound (10 MB with LogMaxSize 0) is set aside by the next command, not emptied.
head -c 10485760 /dev/zero | tr '\0' 'x' >> "$log"
"$CLI" run --quiet Docs >/dev/null || fail "run after the log grew"
[ -e "$log.1" ] || fail "the full log was not set aside"
[ "$(head -c 4 "$log.1")" = "Docs" ] || fail "Tarnovex.log.1 does not hold the earlier runs"
[ "$(grep -c 'Task started' "$log.1")" = 3 ] || fail "Tarnovex.log.1 lost records"
grep -q 'Task started' "$log" || fail "the run after the rotation was not logged"

# The headless program starts its session with a new log; the previous one moves up.
previous=$(cat "$log")
timeout 60 "$TNX" --headless /RunTask=Docs /EXIT > "$WORK/headless.txt" 2>&1 || fail "headless run: $(cat "$WORK/headless.txt")"
[ "$(cat "$log.1")" = "$previous" ] || fail "the headless start did not keep the previous log as Tarnovex.log.1"
[ -e "$log.2" ] || fail "the older set-aside log was not kept as Tarnovex.log.2"
grep -q 'Task started' "$log" || fail "the headless session's run is not in the new log"
grep -q '^Other - ' "$WORK/headless.txt" && fail "the headless program printed a forged line"

if [ $failures -ne 0 ]; then
    echo "$failures failure(s)"
    exit 1
fi
echo "all log checks passed"
