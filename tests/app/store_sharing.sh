#!/usr/bin/env bash
# Two real processes on one settings store: the program (headless, and with its window on the
# offscreen platform) runs while tarnovex-cli adds, renames and deletes tasks. The running program
# follows those changes (a handed-over /RunTask finds the new and the renamed task) and, when it ends,
# keeps them: it writes only what it changed itself.
#   store_sharing.sh TARNOVEX TARNOVEX_CLI
set -uo pipefail
program=$1
cli=$2
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

wait_for() { # condition... (bounded: 30 seconds)
  for _ in $(seq 300); do
    "$@" && return 0
    sleep 0.1
  done
  return 1
}

session() {
  local mode=$1
  local work
  work=$(mktemp -d)
  export TARNOVEX_HOME="$work/home" XDG_RUNTIME_DIR="$work/run" HOME="$work"
  mkdir -p "$TARNOVEX_HOME" "$XDG_RUNTIME_DIR" "$work/src"
  chmod 700 "$XDG_RUNTIME_DIR"
  echo one >"$work/src/a.txt"
  local alpha gamma
  alpha=$("$cli" new --name Alpha --source "$work/src" --dest "$work/dst-alpha" | awk '{print $NF}')
  gamma=$("$cli" new --name Gamma --source "$work/src" --dest "$work/dst-gamma" | awk '{print $NF}')
  [[ -n $alpha && -n $gamma ]] || fail "$mode: the first tasks were not created"
  printf 'REGEDIT4\n\n[HKEY_CURRENT_USER\\Software\\Halvorine\\Tarnovex\\1.0\\Main]\n"FirstStart"=dword:00000000\n' \
    >"$work/setup.reg"
  "$cli" import "$work/setup.reg" >/dev/null || fail "$mode: import of the set-up store"

  local -a env_args
  case $mode in
    window) env_args=(env DISPLAY=:tarnovex-test QT_QPA_PLATFORM=offscreen) ;;
    *) env_args=(env -u DISPLAY -u WAYLAND_DISPLAY) ;;
  esac
  "${env_args[@]}" "$program" >"$work/out.txt" 2>&1 &
  local pid=$!
  wait_for sh -c "find \"$XDG_RUNTIME_DIR\" -type s | grep -q ." || fail "$mode: the program did not start"

  # Meanwhile, from the command line: a new task, a renamed one, a deleted one.
  "$cli" new --name Beta --source "$work/src" --dest "$work/dst-beta" >/dev/null || fail "$mode: new Beta"
  printf 'REGEDIT4\n\n[HKEY_CURRENT_USER\\Software\\Halvorine\\Tarnovex\\1.0\\Tasks\\%s]\n"Name"="Alpha renamed"\n' \
    "$alpha" >"$work/rename.reg"
  "$cli" import "$work/rename.reg" >/dev/null || fail "$mode: rename of Alpha"
  "$cli" delete "$gamma" >/dev/null || fail "$mode: delete of Gamma"

  if [[ $mode == headless ]]; then
    # The scheduler's tick notices the change on its own.
    wait_for grep -q "follows the settings store" "$work/out.txt" ||
      fail "headless: the change of the store went unnoticed: $(cat "$work/out.txt")"
  fi
  # The running program knows the new task and the new name.
  "${env_args[@]}" timeout 30 "$program" "/RunTask=Beta" >/dev/null 2>&1 || fail "$mode: hand-over of Beta"
  wait_for test -f "$work/dst-beta/a.txt" || fail "$mode: the task added meanwhile did not run"
  "${env_args[@]}" timeout 30 "$program" "/RunTask=Alpha renamed" >/dev/null 2>&1 ||
    fail "$mode: hand-over of the renamed task"
  wait_for test -f "$work/dst-alpha/a.txt" || fail "$mode: the task renamed meanwhile did not run"
  wait_for sh -c "\"$cli\" list | grep -q 'Alpha renamed.*[0-9][0-9]:[0-9][0-9]'" ||
    fail "$mode: the run of the renamed task stored no last run"

  kill -TERM "$pid"
  local status=0
  wait_for sh -c "! kill -0 $pid 2>/dev/null" || { fail "$mode: SIGTERM did not end the program"; kill -KILL "$pid"; }
  wait "$pid" || status=$?
  [[ $status == 0 ]] || fail "$mode: exit status $status"

  # What the command line changed survived the program's end.
  local listed
  listed=$("$cli" list)
  grep -q "	Beta	" <<<"$listed" || fail "$mode: the task added meanwhile is gone: $listed"
  grep -q "^$alpha	Alpha renamed	" <<<"$listed" || fail "$mode: the rename was reverted: $listed"
  grep -q "^$gamma	" <<<"$listed" && fail "$mode: the deleted task is back: $listed"
  [[ $(wc -l <<<"$listed") == 2 ]] || fail "$mode: unexpected tasks: $listed"
  rm -rf "$work"
}

session headless
session window

if [[ $failures -gt 0 ]]; then
  echo "$failures failure(s)"
  exit 1
fi
echo "store sharing: headless and window passed"
