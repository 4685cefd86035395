#!/usr/bin/env bash
# Exit statuses of tarnovex-cli that a script can trust: a run whose notification e-mails fail is not
# reported as clean, every record of it reaches standard output, and the commands agree on what an
# unknown task, a name taken twice, a destination inside its source and a mistyped command are.
set -u
CLI="$1"
SOURCE_DIR=$(cd "$(dirname "$0")/../.." && pwd)
HOME_DIR=$(cd "$(mktemp -d)" && pwd -P)
server_pid=
cleanup() {
    [ -n "$server_pid" ] && kill "$server_pid" 2>/dev/null
    rm -rf "$HOME_DIR"
}
trap cleanup EXIT
export TARNOVEX_HOME="$HOME_DIR/home"
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
expect_status() { # expected actual what
    [ "$1" = "$2" ] || fail "$3: exit status $2, expected $1"
}
free_port() {
    /usr/bin/python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])'
}
# The task's start and finish notifications of scheduled runs go to an SMTP server on 127.0.0.1:port.
mail_to_port() { # task port
    "$CLI" show "$1" | sed \
        -e '/EmailSettings\]/,/^$/ { s/^"UseDefault"=dword:00000001/"UseDefault"=dword:00000000/' \
        -e 's/^"SmtpServer"=""/"SmtpServer"="127.0.0.1"/' \
        -e "s/^\"SmtpServerPort\"=.*/\"SmtpServerPort\"=dword:$(printf %08x "$2")/" \
        -e 's/^"From"=""/"From"="tarnovex@example.org"/; s/^"To"=""/"To"="ann@example.org"/ }' \
        -e '/EventAlerts\]/,/^$/ { s/^"UseDefault"=dword:00000001/"UseDefault"=dword:00000000/' \
        -e 's/^"Scheduled\(Start\|Finish\)EmailUse"=dword:00000000/"Scheduled\1EmailUse"=dword:00000001/' \
        -e 's/^"Scheduled\(Start\|Finish\)Email"=""/"Scheduled\1Email"="ann@example.org"/ }' \
        > "$HOME_DIR/mail.reg"
    "$CLI" import "$HOME_DIR/mail.reg" >/dev/null || fail "import of the e-mail settings of $1"
}

src="$HOME_DIR/src"
mkdir -p "$src"
printf 'alpha' > "$src/a.txt"
"$CLI" new --name Docs --source "$src" --dest "$HOME_DIR/dst" >/dev/null || fail "new Docs"

# --- Notifications that cannot be sent (nothing listens on the port) ---
mail_to_port Docs "$(free_port)"
out=$("$CLI" run Docs 2> "$HOME_DIR/err.txt")
expect_status 3 $? "run whose notification e-mails fail"
[ -f "$HOME_DIR/dst/a.txt" ] || fail "the run did not copy a.txt"
[ "$(echo "$out" | grep -c ': ERROR: Can'"'"'t send email notification\.$')" = 2 ] \
    || fail "not both failed notifications were printed: $out"
echo "$out" | tail -1 | grep -qx 'Docs: finished (0 errors, 0 warnings); 2 notification e-mails could not be sent' \
    || fail "the outcome does not count the failed notifications: $out"
grep -q "Docs: a notification e-mail could not be sent: .*" "$HOME_DIR/err.txt" \
    || fail "no reason for the failed notification on standard error: $(cat "$HOME_DIR/err.txt")"
[ "$(grep -c "Can't send email notification" "$TARNOVEX_HOME/Tarnovex.log")" = 2 ] \
    || fail "the log does not hold both failed notifications"
out=$("$CLI" run --quiet Docs 2>/dev/null)
expect_status 3 $? "quiet run whose notification e-mails fail"
[ "$out" = "Docs: finished (0 errors, 0 warnings); 2 notification e-mails could not be sent" ] \
    || fail "quiet run printed: $out"

# --- Notifications to a working server: clean, and both arrived before the command ended ---
mkdir -p "$HOME_DIR/mail"
coproc SMTP { exec /usr/bin/python3 -W ignore "$SOURCE_DIR/tests/logging/smtp_test_server.py" --dir "$HOME_DIR/mail"; }
server_pid=$SMTP_PID
port=
read -r -t 30 word port <&"${SMTP[0]}" || true
if [ "${word:-}" = PORT ] && [ -n "$port" ]; then
    mail_to_port Docs "$port"
    out=$("$CLI" run Docs 2>&1)
    expect_status 0 $? "run whose notification e-mails are sent"
    echo "$out" | tail -1 | grep -qx 'Docs: finished (0 errors, 0 warnings)' || fail "clean run printed: $out"
    [ "$(ls "$HOME_DIR/mail" | grep -c '^message-.*\.json$')" = 2 ] \
        || fail "the command ended before both notifications were sent: $(ls "$HOME_DIR/mail")"
else
    fail "the SMTP test server did not come up"
fi

# --- Statuses of the other commands ---
"$CLI" export "$HOME_DIR/before.reg" >/dev/null || fail "export"
for command in show delete run; do
    "$CLI" $command Nobody >/dev/null 2>&1
    expect_status 2 $? "$command of an unknown task"
done

# A second task of the same name is refused, unless asked for; then the name names neither.
err=$("$CLI" new --name Docs --source "$src" --dest "$HOME_DIR/dst2" 2>&1)
expect_status 2 $? "new with a name that is taken"
echo "$err" | grep -q 'a task named "Docs" exists already' || fail "no reason for the refused name: $err"
"$CLI" export "$HOME_DIR/after.reg" >/dev/null
cmp -s "$HOME_DIR/before.reg" "$HOME_DIR/after.reg" || fail "a refused new changed the store"
# A destination inside the source is refused however the path is written.
mkdir -p "$HOME_DIR/other"
ln -s "$src" "$HOME_DIR/link"
for dest in "$HOME_DIR//src/copy" "$HOME_DIR/other/../src/copy" "$HOME_DIR/link/copy"; do
    "$CLI" new --name Loop --source "$src" --dest "$dest" >/dev/null 2>&1
    expect_status 2 $? "new with the destination $dest inside the source"
done
"$CLI" new --name Loop --action sync --source "$HOME_DIR/link/inner" --dest "$src" >/dev/null 2>&1
expect_status 2 $? "sync whose source lies in the destination through a link"
"$CLI" export "$HOME_DIR/after.reg" >/dev/null
cmp -s "$HOME_DIR/before.reg" "$HOME_DIR/after.reg" || fail "a refused destination changed the store"

"$CLI" new --name Docs --source "$src" --dest "$HOME_DIR/dst2" --allow-duplicate-name >/dev/null
expect_status 0 $? "new with a taken name and --allow-duplicate-name"
for command in show delete run; do
    err=$("$CLI" $command Docs 2>&1 >/dev/null)
    expect_status 2 $? "$command of a name two tasks share"
    echo "$err" | grep -q '2 tasks are named "Docs"' || fail "$command does not say the name is shared: $err"
done

# A mistyped command is named with the one it was probably meant to be.
err=$("$CLI" lsit 2>&1)
expect_status 2 $? "a mistyped command"
echo "$err" | grep -q 'unknown command "lsit"; did you mean "list"?' || fail "no suggestion for lsit: $err"
err=$("$CLI" help improt-legacy 2>&1)
expect_status 2 $? "help of a mistyped command"
echo "$err" | grep -q 'did you mean "import-legacy"?' || fail "no suggestion for improt-legacy: $err"
err=$("$CLI" frobnicate 2>&1)
expect_status 2 $? "an unknown command"
echo "$err" | grep -q 'did you mean' && fail "a suggestion for a word near no command: $err"

if [ $failures -ne 0 ]; then
    echo "$failures failure(s)"
    exit 1
fi
echo "all status checks passed"
