#!/usr/bin/env bash
# tarnovex-cli run on real folders, tried as an attacker or an unlucky user would: a link planted in the
# destination, a disk that fills up in the middle of a copy, a file in use, a file rewritten while it is
# copied, edits on both sides of a synchronisation, a move interrupted between its copy and its delete.
# After each run the destination and the source are checked byte for byte.
set -u
CLI="$1"
WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT
export TARNOVEX_HOME="$WORK/home"
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
expect_status() { # expected actual what
    [ "$1" = "$2" ] || fail "$3: exit status $2, expected $1"
}
PY=/usr/bin/python3

# set_value TASK SECTION KEY VALUE: changes one value in the sub-key SECTION of a task through show and
# import (the export has CRLF line ends).
set_value() {
    "$CLI" show "$1" | awk -v section="$2" -v key="$3" -v value="$4" '
        /^\[/ { n = split($0, parts, /\\/); last = parts[n]; sub(/\]\r?$/, "", last); here = (last == section) }
        here && index($0, "\"" key "\"=") == 1 { print "\"" key "\"=" value "\r"; next }
        { print }' > "$WORK/edit.reg"
    grep -q "^\"$3\"=$4" "$WORK/edit.reg" || fail "no value $2\\$3 to set"
    "$CLI" import "$WORK/edit.reg" >/dev/null || fail "import of $3 for $1 failed"
}

new_task() { # NAME SOURCE DEST [ACTION]
    "$CLI" new --name "$1" --source "$2" --dest "$3" --action "${4:-backup}" >/dev/null || fail "new $1"
}

# --- a link planted in the destination ------------------------------------------------------------------
src="$WORK/links/src"; dst="$WORK/links/dst"; outside="$WORK/links/outside"
mkdir -p "$src/sub" "$dst" "$outside"
printf 'precious' > "$outside/victim.txt"
printf 'attacker' > "$src/sub/victim.txt"
printf 'top' > "$src/top.txt"
ln -s "$outside" "$dst/sub"
new_task Links "$src" "$dst"
set_value Links Versions VersionsKeepType '"vkSameFolder"'
out=$("$CLI" run Links)
expect_status 3 $? "backup into a destination with a planted link"
[ "$(cat "$outside/victim.txt")" = precious ] || fail "a copy went through the planted link"
[ "$(ls "$outside" | wc -l)" = 1 ] || fail "something was written outside the destination: $(ls "$outside")"
cmp -s "$src/top.txt" "$dst/top.txt" || fail "the file beside the link was not copied"
echo "$out" | grep -q "is a symbolic link where a folder is expected" || fail "the link was not reported: $out"

# --- a disk that fills up in the middle of a copy --------------------------------------------------------
src="$WORK/full/src"; dst="$WORK/full/dst"
mkdir -p "$src" "$dst"
head -c 300000 /dev/zero | tr '\0' o > "$src/big.bin"
new_task Full "$src" "$dst"
"$CLI" run --quiet Full >/dev/null
expect_status 0 $? "first backup"
head -c 300000 /dev/zero | tr '\0' n > "$src/big.bin"
touch -d '+1 minute' "$src/big.bin"
# Files may not grow past 100 kB in this run: the copy fails as on a full disk.
( trap '' XFSZ; ulimit -f 100; "$CLI" run --quiet Full >/dev/null 2>&1 )
expect_status 1 $? "backup with a full disk"
[ "$(head -c 1 "$dst/big.bin")" = o ] || fail "the previous copy was damaged by the failed copy"
ls -A "$dst" | grep -q '\.part$' && fail "a temporary copy was left behind"
"$CLI" run --quiet Full >/dev/null
expect_status 0 $? "backup after the disk has room again"
cmp -s "$src/big.bin" "$dst/big.bin" || fail "the changed file was not copied again after the failure"

# --- a file in use -----------------------------------------------------------------------------------------
src="$WORK/busy/src"; dst="$WORK/busy/dst"
mkdir -p "$src" "$dst"
printf 'version 1' > "$src/db.dat"
new_task Busy "$src" "$dst"
"$CLI" run --quiet Busy >/dev/null
printf 'version 2' > "$src/db.dat"
touch -d '+1 minute' "$src/db.dat"
"$PY" -c '
import fcntl, sys, time
f = open(sys.argv[1], "r+")
fcntl.lockf(f, fcntl.LOCK_EX)
open(sys.argv[2], "w").close()
time.sleep(30)' "$src/db.dat" "$WORK/busy/locked" &
locker=$!
for _ in $(seq 1 100); do [ -e "$WORK/busy/locked" ] && break; sleep 0.05; done
"$CLI" run --quiet Busy >/dev/null
expect_status 3 $? "backup of a file in use"
kill $locker; wait $locker 2>/dev/null
[ "$(cat "$dst/db.dat")" = "version 1" ] || fail "the file in use was copied"
"$CLI" run --quiet Busy >/dev/null
[ "$(cat "$dst/db.dat")" = "version 2" ] || fail "the file once in use was never copied afterwards"

# --- an encrypted copy that cannot be stored ---------------------------------------------------------------
src="$WORK/packed/src"; dst="$WORK/packed/dst"
mkdir -p "$src" "$dst"
printf 'first' > "$src/secret.txt"
new_task Packed "$src" "$dst"
set_value Packed Encrypt CryptUse dword:00000001
set_value Packed Encrypt CryptType '"AES (256 Bit)"'
set_value Packed Encrypt CryptPassword '"s3cret"'
"$CLI" run --quiet Packed >/dev/null
expect_status 0 $? "first encrypted backup"
printf 'second' > "$src/secret.txt"
touch -d '+1 minute' "$src/secret.txt"
# The encryptor refuses an empty password: the changed file is not stored this time ...
set_value Packed Encrypt CryptPassword '""'
"$CLI" run --quiet Packed >/dev/null 2>&1
[ $? -ne 0 ] || fail "a failed encryption reported success"
set_value Packed Encrypt CryptPassword '"s3cret"'
# ... so the next run encrypts it again instead of skipping it as unchanged.
out=$("$CLI" run Packed)
expect_status 0 $? "encrypted backup after the failure"
echo "$out" | grep -q "Skipping unchanged" && fail "the file that failed to be stored was skipped as unchanged"
"$(dirname "$CLI")/crypt" -ea "$dst/secret.txt.crypt" "$WORK/packed/out.txt" s3cret >/dev/null 2>&1
[ "$(cat "$WORK/packed/out.txt" 2>/dev/null)" = second ] || fail "the stored copy is not the changed file"

# --- a file rewritten while it is copied -----------------------------------------------------------------
src="$WORK/torn/src"; dst="$WORK/torn/dst"
mkdir -p "$src" "$dst"
head -c 2000000 /dev/zero | tr '\0' a > "$src/log.txt"
new_task Torn "$src" "$dst"
# 1 MB/s: the copy of the 2 MB file takes two seconds.
set_value Torn Bandwidth UseDefault dword:00000000
set_value Torn Bandwidth Use dword:00000001
set_value Torn Bandwidth Value dword:00000008
"$CLI" run --quiet Torn > "$WORK/torn/out.txt" 2>&1 &
runner=$!
for _ in $(seq 1 200); do ls -A "$dst" 2>/dev/null | grep -q '\.part$' && break; sleep 0.02; done
sleep 0.3
printf 'appended while copying' >> "$src/log.txt"
wait $runner
expect_status 3 $? "backup of a file rewritten during its copy"
[ -e "$dst/log.txt" ] && fail "a copy of a file that changed while it was copied was kept"
set_value Torn Bandwidth Use dword:00000000
"$CLI" run --quiet Torn >/dev/null
expect_status 0 $? "backup after the file stopped changing"
cmp -s "$src/log.txt" "$dst/log.txt" || fail "the file was not copied whole by the next run"

# --- edits on both sides of a synchronisation ------------------------------------------------------------
left="$WORK/sync/left"; right="$WORK/sync/right"
mkdir -p "$left" "$right"
printf 'base' > "$left/doc.txt"
new_task Both "$left" "$right" sync
"$CLI" run --quiet Both >/dev/null
# Times are compared at two seconds: the edits are made to look a minute and two minutes later.
printf 'left edit' > "$left/doc.txt"; touch -d '+1 minute' "$left/doc.txt"
printf 'right edit is newer' > "$right/doc.txt"; touch -d '+2 minutes' "$right/doc.txt"
out=$("$CLI" run Both)
expect_status 3 $? "synchronisation with a conflict"
[ "$(cat "$left/doc.txt")" = "right edit is newer" ] || fail "the newer edit did not win the name"
[ "$(cat "$right/doc.txt")" = "right edit is newer" ] || fail "the newer edit was lost"
kept=$(ls "$left" | grep '^doc (Conflict ....-..-.. ..-..-..)\.txt$')
[ -n "$kept" ] && [ "$(cat "$left/$kept")" = "left edit" ] || fail "the older edit was not kept: $(ls "$left")"
echo "$out" | grep -q "both changed since the last synchronization" || fail "the conflict was not reported"
"$CLI" run --quiet Both >/dev/null
expect_status 0 $? "synchronisation after the conflict"

# --- a move interrupted between its copy and its delete --------------------------------------------------
src="$WORK/move/src"; dst="$WORK/move/dst"
mkdir -p "$src" "$dst"
printf 'moving' > "$src/m.txt"
cp -p "$src/m.txt" "$dst/m.txt"
new_task Move "$src" "$dst" move
"$CLI" run --quiet Move >/dev/null
expect_status 0 $? "move whose copy was already made"
[ -e "$src/m.txt" ] && fail "the source of a completed copy was not deleted"
[ "$(cat "$dst/m.txt")" = moving ] || fail "the moved file is not at the destination"

if [ $failures -ne 0 ]; then
    echo "$failures failure(s)"
    exit 1
fi
echo "all safety checks passed"
