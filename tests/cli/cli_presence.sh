#!/usr/bin/env bash
# tarnovex-cli run on real folders when a side is not there: a medium that is not plugged in leaves its
# folder empty or gone, or its mount point unmounted. Such a side is never written to, deleted from or
# made; the run says why and ends as aborted. A folder whose entries cannot be examined keeps its copies.
set -u
CLI="$1"
HOME_DIR=$(cd "$(mktemp -d)" && pwd -P)
trap 'chmod -R u+rwx "$HOME_DIR" 2>/dev/null; rm -rf "$HOME_DIR"' EXIT
export TARNOVEX_HOME="$HOME_DIR/home"
# The mount tables the runs look at: by default only "/" is mounted and fstab lists nothing.
printf '26 1 254:0 / / rw,relatime shared:1 - ext4 /dev/vda rw\n' > "$HOME_DIR/mounts-none"
export TARNOVEX_MOUNTINFO="$HOME_DIR/mounts-none"
: > "$HOME_DIR/fstab-empty"
export TARNOVEX_FSTAB="$HOME_DIR/fstab-empty"
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
expect_status() { # expected actual what
    [ "$1" = "$2" ] || fail "$3: exit status $2, expected $1"
}
# Obsolete copies of the task are deleted (its stored copy edited and imported again).
set_delete() { # cli-prefix... task
    local task="${*: -1}"
    "${@:1:$#-1}" show "$task" | sed 's/^"DeleteKind"="adkLeave"/"DeleteKind"="adkDelete"/' > "$HOME_DIR/task.reg"
    "${@:1:$#-1}" import "$HOME_DIR/task.reg" >/dev/null || fail "import of $task"
}
empty() { find "$1" -mindepth 1 -delete; }                 # an unplugged medium's mount point
is_empty() { [ -d "$1" ] && [ -z "$(ls -A "$1")" ]; }

# A synchronisation whose source is an emptied mount point deletes nothing and brings nothing back.
usb="$HOME_DIR/usb"
nas="$HOME_DIR/nas"
mkdir -p "$usb/docs" "$nas"
printf 'a' > "$usb/docs/a.txt"
printf 'only here' > "$nas/b.txt"
"$CLI" new --name Sync --action sync --source "$usb" --dest "$nas" >/dev/null || fail "new Sync"
set_delete "$CLI" Sync
"$CLI" run --quiet Sync >/dev/null
expect_status 3 $? "first synchronisation (no index files yet: warnings)"
[ -f "$nas/docs/a.txt" ] && [ -f "$usb/b.txt" ] || fail "the first synchronisation did not copy both ways"
empty "$usb"
out=$("$CLI" run Sync)
expect_status 1 $? "synchronisation of an emptied source"
echo "$out" | grep -q "ERROR: The folder \"$usb/\" is empty, although the Task's index records 2 files in it" ||
    fail "the emptied source was not reported: $out"
echo "$out" | tail -1 | grep -q '^Sync: aborted' || fail "the run did not end as aborted: $out"
[ -f "$nas/docs/a.txt" ] && [ -f "$nas/b.txt" ] || fail "the emptied source emptied the destination"
is_empty "$usb" || fail "files were copied into the emptied source: $(ls -A "$usb")"

# A backup that deletes obsolete copies keeps them when its source is an emptied mount point.
cam="$HOME_DIR/camera"
mkdir -p "$cam/dcim"
printf 'jpeg' > "$cam/dcim/1.jpg"
"$CLI" new --name Photos --source "$cam" --dest "$HOME_DIR/photos" >/dev/null || fail "new Photos"
set_delete "$CLI" Photos
"$CLI" run --quiet Photos >/dev/null
expect_status 0 $? "first backup of the photos"
empty "$cam"
out=$("$CLI" run Photos)
expect_status 1 $? "backup of an emptied source"
echo "$out" | grep -q "ERROR: The folder \"$cam/\" is empty" || fail "the emptied backup source was not reported: $out"
[ -f "$HOME_DIR/photos/dcim/1.jpg" ] || fail "the copies of an emptied source were deleted"

# A backup onto a stick: made while the stick is mounted, never made on the disk below it once it is not.
stick="$HOME_DIR/stick"
mkdir -p "$stick" "$HOME_DIR/letters"
printf 'dear ann' > "$HOME_DIR/letters/letter.txt"
{ cat "$HOME_DIR/mounts-none"; printf '40 26 8:17 / %s rw,nosuid - vfat /dev/sdb1 rw\n' "$stick"; } > "$HOME_DIR/mounts-stick"
"$CLI" new --name Stick --source "$HOME_DIR/letters" --dest "$stick/Backup" >/dev/null || fail "new Stick"
TARNOVEX_MOUNTINFO="$HOME_DIR/mounts-stick" "$CLI" run --quiet Stick >/dev/null
expect_status 0 $? "backup onto the mounted stick"
[ -f "$stick/Backup/letter.txt" ] || fail "nothing was stored on the stick"
empty "$stick"
out=$("$CLI" run Stick)
expect_status 1 $? "backup onto the unplugged stick"
echo "$out" | grep -q "ERROR: Nothing is mounted on \"$stick/\", which holds the folder \"$stick/Backup/\"" ||
    fail "the unplugged stick was not reported: $out"
is_empty "$stick" || fail "the backup was made on the disk below the stick: $(ls -A "$stick")"

# A destination below a mount point that fstab lists is never made while nothing is mounted there, not
# even on the task's first run.
mkdir -p "$HOME_DIR/disk"
printf '# backups\nLABEL=Backups %s ext4 noauto,user 0 0\n' "$HOME_DIR/disk" > "$HOME_DIR/fstab"
"$CLI" new --name Disk --source "$HOME_DIR/letters" --dest "$HOME_DIR/disk/Backup" >/dev/null || fail "new Disk"
out=$(TARNOVEX_FSTAB="$HOME_DIR/fstab" "$CLI" run Disk)
expect_status 1 $? "backup below an fstab mount point that is not mounted"
echo "$out" | grep -q "ERROR: Nothing is mounted on \"$HOME_DIR/disk/\"" || fail "the fstab mount point was not reported: $out"
is_empty "$HOME_DIR/disk" || fail "the destination was made below the fstab mount point"

# A source folder that may be listed but not searched: its entries cannot be examined, so its copies
# stay, the run warns and exits with 3. Root searches every folder, so this runs as an unprivileged user.
if [ "$(id -u)" = 0 ] && command -v runuser >/dev/null; then
    id tnxtest >/dev/null 2>&1 || useradd -M -s /usr/sbin/nologin tnxtest
    user="$HOME_DIR/user"
    mkdir -p "$user/src/locked"
    printf 'x' > "$user/src/locked/x.txt"
    printf 'y' > "$user/src/y.txt"
    chmod 755 "$HOME_DIR"
    chown -R tnxtest "$user"
    as_user() { runuser -u tnxtest -- env TARNOVEX_HOME="$user/home" TARNOVEX_MOUNTINFO="$TARNOVEX_MOUNTINFO" \
        TARNOVEX_FSTAB="$TARNOVEX_FSTAB" "$@"; }
    as_user "$CLI" new --name Locked --source "$user/src" --dest "$user/dst" >/dev/null || fail "new Locked"
    set_delete as_user "$CLI" Locked
    as_user "$CLI" run --quiet Locked >/dev/null
    expect_status 0 $? "first backup of the searchable folder"
    chmod 644 "$user/src/locked"
    out=$(as_user "$CLI" run Locked)
    expect_status 3 $? "backup of a folder that cannot be searched"
    echo "$out" | grep -q "WARNING: Can't read \"$user/src/locked/x.txt\"" || fail "the entry was not named: $out"
    [ -f "$user/dst/locked/x.txt" ] || fail "the copy of an entry that could not be examined was deleted"
    chmod 755 "$user/src/locked"
else
    echo "SKIP: the unsearchable-folder case needs root (to run as the user tnxtest through runuser)"
fi

if [ $failures -ne 0 ]; then
    echo "$failures failure(s)"
    exit 1
fi
echo "all presence checks passed"
