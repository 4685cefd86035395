#!/usr/bin/env bash
# tarnovex-cli run of a synchronisation with an FTP server (the test server of tests/storage, pyftpdlib,
# on 127.0.0.1): files on the server come to the source with the server's times, an unchanged second run
# moves nothing, a change on the server comes back, and deletions travel both ways.
set -u
CLI="$1"
HERE=$(cd "$(dirname "$0")" && pwd)
SERVER_SCRIPT="$HERE/../storage/ftp_test_server.py"
if ! /usr/bin/python3 -c 'import pyftpdlib' 2>/dev/null; then
    echo "SKIP: python3-pyftpdlib is not installed"
    exit 77
fi
HOME_DIR=$(cd "$(mktemp -d)" && pwd -P)
SERVER_PID=""
cleanup() {
    if [ -n "$SERVER_PID" ]; then kill "$SERVER_PID" 2>/dev/null; wait "$SERVER_PID" 2>/dev/null; fi
    rm -rf "$HOME_DIR"
}
trap cleanup EXIT
export TARNOVEX_HOME="$HOME_DIR/home"
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
expect_status() { # expected actual what
    [ "$1" = "$2" ] || fail "$3: exit status $2, expected $1"
}
mtime() { stat -c %Y "$1" 2>/dev/null; }

src="$HOME_DIR/my src"
served="$HOME_DIR/server"
remote="$served/sync folder"
mkdir -p "$src" "$remote/sub"
printf 'from the source' > "$src/a.txt"
printf 'from the server' > "$remote/remote.txt"
printf 'deep' > "$remote/sub/deep.txt"
touch -d '2020-05-06 10:00:00' "$src/a.txt"
touch -d '2020-05-06 11:00:00' "$remote/remote.txt" "$remote/sub/deep.txt"

coproc SERVER { exec /usr/bin/python3 "$SERVER_SCRIPT" --root "$served" --user ann --password 's3cret pw'; }
SERVER_PID=$SERVER_PID
read -r -t 30 word PORT <&"${SERVER[0]}" || { echo "the FTP server did not start"; exit 1; }
[ "$word" = PORT ] || { echo "unexpected server output: $word"; exit 1; }

# A synchronisation task, pointed at the server through its stored values.
"$CLI" new --name "Ftp Sync" --action sync --source "$src" --dest "$HOME_DIR/not used" >/dev/null ||
    fail "new Ftp Sync"
"$CLI" show "Ftp Sync" | sed -e 's/^"DestType"=hex:00/"DestType"=hex:01/' \
    -e 's/^"DestFTP_Address"=""/"DestFTP_Address"="127.0.0.1"/' \
    -e "s/^\"DestFTP_Port\"=dword:.*/\"DestFTP_Port\"=dword:$(printf '%08x' "$PORT")/" \
    -e 's/^"DestFTP_Login"=""/"DestFTP_Login"="ann"/' \
    -e 's/^"DestFTP_Password"=""/"DestFTP_Password"="s3cret pw"/' \
    -e 's|^"DestFTP_Folder"=""|"DestFTP_Folder"="/sync folder"|' \
    -e 's/^"DestFTP_PassiveMode"=dword:00000000/"DestFTP_PassiveMode"=dword:00000001/' \
    -e 's/^"DestFTP_ReconnectRetries"=dword:.*/"DestFTP_ReconnectRetries"=dword:00000002/' \
    -e 's/^"DestFTP_PauseBeforeRetry"=dword:.*/"DestFTP_PauseBeforeRetry"=dword:00000000/' \
    -e 's/^"DeleteKind"="adkLeave"/"DeleteKind"="adkDelete"/' > "$HOME_DIR/task.reg"
"$CLI" import "$HOME_DIR/task.reg" >/dev/null || fail "import of the FTP task"

# First run: both ways; no index files yet, which are warnings.
out=$("$CLI" run "Ftp Sync")
expect_status 3 $? "first synchronisation"
[ "$(cat "$remote/a.txt" 2>/dev/null)" = "from the source" ] || fail "a.txt did not reach the server: $out"
[ "$(cat "$src/remote.txt" 2>/dev/null)" = "from the server" ] || fail "remote.txt did not come back: $out"
[ "$(cat "$src/sub/deep.txt" 2>/dev/null)" = "deep" ] || fail "sub/deep.txt did not come back: $out"
[ "$(mtime "$src/remote.txt")" = "$(mtime "$remote/remote.txt")" ] || fail "remote.txt lost the server's time"
echo "$out" | grep -q 'Only source --> server' && fail "the backward pass was skipped: $out"
[ -z "$(find "$src" -name '.tarnovex-*.part')" ] || fail "a temporary download was left at the source"
echo "$out" | grep -q 's3cret pw' && fail "the password reached the log"

# Second run: nothing changed, nothing moves.
out=$("$CLI" run "Ftp Sync")
expect_status 0 $? "unchanged synchronisation"
echo "$out" | grep -q 'Copying "' && fail "an unchanged run copied: $out"
echo "$out" | tail -1 | grep -q '^Ftp Sync: finished (0 errors, 0 warnings)$' || fail "unchanged run: $out"

# A change on the server comes back; a file deleted at the source goes on the server, one deleted on the
# server goes at the source.
printf 'edited on the server' > "$remote/remote.txt"
touch -d '2020-05-07 09:00:00' "$remote/remote.txt"
rm "$src/a.txt" "$remote/sub/deep.txt"
out=$("$CLI" run "Ftp Sync")
expect_status 3 $? "synchronisation with deletions (warnings announce them)"
[ "$(cat "$src/remote.txt")" = "edited on the server" ] || fail "the server's edit did not come back: $out"
[ ! -e "$remote/a.txt" ] || fail "a.txt deleted at the source is still on the server: $out"
[ ! -e "$src/sub/deep.txt" ] || fail "sub/deep.txt deleted on the server is still at the source: $out"
echo "$out" | grep -q 'ERROR' && fail "errors in the run: $out"

if [ $failures -ne 0 ]; then
    echo "$failures failure(s)"
    exit 1
fi
echo "all FTP synchronisation checks passed"
