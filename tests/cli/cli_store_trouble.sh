#!/usr/bin/env bash
# A settings store that cannot be used: tarnovex-cli says so and fails (status 1) instead of reporting a
# change it could not store. Two cases: a folder where the file should be, and another process holding
# the file locked.
set -u
CLI="$1"
WORK=$(mktemp -d)
holder=""
cleanup() { [ -n "$holder" ] && kill "$holder" 2>/dev/null; rm -rf "$WORK"; }
trap cleanup EXIT
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
mkdir -p "$WORK/src"

# A folder named settings.db.
export TARNOVEX_HOME="$WORK/folder"
mkdir -p "$TARNOVEX_HOME/settings.db"
out=$("$CLI" new --name Docs --source "$WORK/src" --dest "$WORK/dst" 2>"$WORK/err.txt")
status=$?
[ "$status" = 1 ] || fail "new on an unusable store ended with $status"
grep -q "Created task" <<<"$out" && fail "new reported a task it could not store: $out"
grep -q "settings.db cannot be opened" "$WORK/err.txt" || fail "no clear message: $(cat "$WORK/err.txt")"
"$CLI" list >/dev/null 2>&1
status=$?
[ "$status" = 1 ] || fail "list of an unusable store ended with $status (an empty list would be a lie)"

# Another process holds the file locked.
export TARNOVEX_HOME="$WORK/locked"
id=$("$CLI" new --name Kept --source "$WORK/src" --dest "$WORK/dst" | awk '{print $NF}')
[ -n "$id" ] || fail "the first task was not created"
/usr/bin/python3 - "$TARNOVEX_HOME/settings.db" >"$WORK/lock.txt" 2>&1 <<'PY' &
import sqlite3, sys, time
db = sqlite3.connect(sys.argv[1], isolation_level=None)
db.execute("PRAGMA locking_mode=EXCLUSIVE")
db.execute("BEGIN EXCLUSIVE")
db.execute("SELECT count(*) FROM keys").fetchall()
print("locked", flush=True)
time.sleep(120)
PY
holder=$!
for _ in $(seq 100); do grep -q locked "$WORK/lock.txt" && break; sleep 0.1; done
grep -q locked "$WORK/lock.txt" || fail "the lock could not be taken: $(cat "$WORK/lock.txt")"
out=$("$CLI" new --name Lost --source "$WORK/src" --dest "$WORK/dst2" 2>"$WORK/err.txt")
status=$?
[ "$status" = 1 ] || fail "new on a locked store ended with $status"
grep -q "Created task" <<<"$out" && fail "new reported a task it could not store: $out"
grep -q "locked" "$WORK/err.txt" || fail "the message does not name the lock: $(cat "$WORK/err.txt")"
"$CLI" delete "$id" >/dev/null 2>&1
status=$?
[ "$status" = 1 ] || fail "delete on a locked store ended with $status"
kill "$holder"
wait "$holder" 2>/dev/null
holder=""
listed=$("$CLI" list)
[ "$(wc -l <<<"$listed")" = 1 ] && grep -q "^$id	Kept	" <<<"$listed" ||
    fail "the store changed while it was locked: $listed"

if [ $failures -ne 0 ]; then
    echo "$failures failure(s)"
    exit 1
fi
echo "all store trouble checks passed"
