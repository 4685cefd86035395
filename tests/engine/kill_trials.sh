#!/usr/bin/env bash
# Kill trials: a backup run and a synchronisation run of tarnovex-cli are killed with SIGKILL at a random
# moment, files change on the sides, and a second run goes to its end. Right after the kill every file
# under its own name is a whole version of it (never cut short). After the second run the destination
# equals the source byte for byte (both sides of the synchronisation equal each other), every file holds
# its last contents, and nothing the killed run made is left: no ".tarnovex-*.part" file, no
# "~Tarnovex-*" temporary folder, and (after one more run) no run record.
#
# Usage: kill_trials.sh path/to/tarnovex-cli [TRIALS]      (3 by default; 20 or more when run by hand)
# Every trial prints its seed; KILL_TRIALS_SEED=N kill_trials.sh CLI 1 replays that trial (the moment of
# the kill is a fraction of a measured run time, so it falls about where it fell). KILL_TRIALS_KEEP=1
# keeps the files of a failed trial for a look.
set -u
CLI="${1:-}"
TRIALS="${2:-3}"
[ -x "$CLI" ] || { echo "usage: $0 path/to/tarnovex-cli [TRIALS]"; exit 2; }
CLI=$(cd "$(dirname "$CLI")" && pwd)/$(basename "$CLI")

WORK=$(mktemp -d)
cleanup() {
    if [ "${KILL_TRIALS_KEEP:-0}" = 1 ] && [ "$failures" -ne 0 ]; then
        echo "files kept in $WORK"
    else
        rm -rf "$WORK"
    fi
}
failures=0
trap cleanup EXIT
export TARNOVEX_HOME="$WORK/home"
# The runs' temporary folders go to a private folder, so that the check for leftovers is exact.
export TMPDIR="$WORK/tmp"
mkdir -p "$TMPDIR"

fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

# The trees are made and changed by one small program (a process per file would take most of a trial).
# Every file gets a modification time from one rising clock, far from the present and 10 s apart: a
# change is always seen as one (times are compared with a resolution of 2 s), and no copy looks newer
# than its source. Sizes and names come from the seed; contents from /dev/urandom.
cat > "$WORK/trees.py" <<'PYTHON'
import hashlib, json, os, random, sys

here = os.path.dirname(os.path.abspath(__file__))
clock_file = os.path.join(here, "clock")

def tick():
    now = int(open(clock_file).read()) if os.path.exists(clock_file) else 1600000000
    now += 10
    open(clock_file, "w").write(str(now))
    return now

def load(manifest):
    if not os.path.exists(manifest):
        return {"last": {}, "versions": {}}
    return json.load(open(manifest))

def digest(path):
    h = hashlib.sha256()
    with open(path, "rb") as f:
        for block in iter(lambda: f.read(1 << 20), b""):
            h.update(block)
    return h.hexdigest()

def put(root, relative, size, state):
    path = os.path.join(root, relative)
    os.makedirs(os.path.dirname(path), exist_ok=True)
    h = hashlib.sha256()
    with open(path, "wb") as f:
        while size > 0:
            chunk = os.urandom(min(size, 1 << 20))
            h.update(chunk)
            f.write(chunk)
            size -= len(chunk)
    t = tick()
    os.utime(path, (t, t))
    state["last"][relative] = h.hexdigest()
    state["versions"].setdefault(relative, []).append(h.hexdigest())

def large_size(rng):
    return (8 + rng.randrange(9)) * 1048576

command, manifest = sys.argv[1], sys.argv[2]
state = load(manifest)
if command == "last":
    # Every file written holds its last contents on every side.
    bad = 0
    for root in sys.argv[3:]:
        for relative, want in sorted(state["last"].items()):
            path = os.path.join(root, relative)
            got = digest(path) if os.path.isfile(path) else "missing"
            if got != want:
                size = os.path.getsize(path) if os.path.isfile(path) else -1
                print("   %s: not its last contents (%d bytes)" % (path, size))
                bad += 1
    sys.exit(1 if bad else 0)
if command == "whole":
    # Every file under its own name on every side holds one whole version of it, never a part of one
    # (temporary copies and the index file, the last argument, aside).
    bad = 0
    index = sys.argv[-1]
    for root in sys.argv[3:-1]:
        for top, _, names in os.walk(root):
            for name in names:
                if name == index or (name.startswith(".tarnovex-") and name.endswith(".part")):
                    continue
                path = os.path.join(top, name)
                relative = os.path.relpath(path, root)
                if digest(path) not in state["versions"].get(relative, []):
                    print("   %s: not a whole version of the file (%d bytes)" % (path, os.path.getsize(path)))
                    bad += 1
    sys.exit(1 if bad else 0)

root, below, rng = sys.argv[3], sys.argv[4], random.Random(int(sys.argv[5]))
if command == "make":
    # Many small files in a few levels of folders, and a few large ones.
    for i in range(int(sys.argv[6])):
        put(root, os.path.join(below, "d%d" % rng.randrange(12), "s%d" % rng.randrange(4), "small%d.bin" % i),
            rng.randrange(6000), state)
    for i in range(int(sys.argv[7])):
        put(root, os.path.join(below, "large", "big%d.bin" % i), large_size(rng), state)
else:
    # Rewritten small files, one rewritten large file, new files in old and new folders.
    tag = sys.argv[6]
    mine = sorted(r for r in state["last"] if r.startswith(below + "/"))
    small = [r for r in mine if os.path.basename(r).startswith("small")]
    for _ in range(6 if small else 0):
        put(root, rng.choice(small), rng.randrange(6000), state)
    large = [r for r in mine if os.path.basename(r).startswith("big")]
    if large:
        put(root, rng.choice(large), large_size(rng), state)
    put(root, os.path.join(below, "new-" + tag, "n%d.bin" % rng.randrange(100000)), rng.randrange(9000), state)
    put(root, os.path.join(below, "d%d" % rng.randrange(12), "added-%s.bin" % tag), rng.randrange(9000), state)
json.dump(state, open(manifest, "w"))
PYTHON
# Files are written below SIDE/BELOW; MANIFEST keeps the last contents of every file written.
make_tree() { # manifest side below smallCount largeCount
    /usr/bin/python3 "$WORK/trees.py" make "$1" "$2" "$3" "$RANDOM" "$4" "$5" || fail "making $2 failed"
}
change_tree() { # manifest side below tag
    /usr/bin/python3 "$WORK/trees.py" change "$1" "$2" "$3" "$RANDOM" "$4" || fail "changing $2 failed"
}
# Every side holds the last contents of every file written.
last_contents() { # what manifest side...
    local what="$1"
    shift
    /usr/bin/python3 "$WORK/trees.py" last "$@" || fail "$what: files lost their last contents"
}
# Right after a kill: every file under its own name is a whole version of that file, none is cut short.
whole_files() { # what manifest side... index
    local what="$1"
    shift
    /usr/bin/python3 "$WORK/trees.py" whole "$@" || fail "$what: the killed run left a file that is not whole"
}

now_ms() { date +%s%3N; }

# A run that goes to its end without error records; the only warnings allowed say that a side has no
# index file yet (a synchronisation before its first complete run). Its output is kept in LOG.
run_to_end() { # task log what
    "$CLI" run "$1" > "$2" 2>&1
    local status=$? unexpected
    unexpected=$(grep -E ': (ERROR|WARNING): ' "$2" | grep -v "Index file not found or can't be loaded")
    if ! tail -1 "$2" | grep -q ': finished (0 errors, [0-9]* warnings)$' || [ -n "$unexpected" ] ||
        { [ "$status" -ne 0 ] && [ "$status" -ne 3 ]; }; then
        fail "$3: exit status $status: $(tail -1 "$2")"
        echo "$unexpected" | head -10
    fi
}

# Starts a run and kills it with SIGKILL after DELAY_MS milliseconds.
run_killed() { # task log delayMs
    "$CLI" run --quiet "$1" > "$2" 2>&1 &
    local pid=$!
    sleep "$(printf '%d.%03d' $(($3 / 1000)) $(($3 % 1000)))"
    kill -KILL "$pid" 2>/dev/null
    wait "$pid" 2>/dev/null
}

# Byte-for-byte equality of two trees, the task's index files left out; a difference is described.
same_trees() { # left right index what
    local out
    out=$(diff -rq -x "$3" "$1" "$2" 2>&1)
    [ -z "$out" ] && return 0
    fail "$4: the trees differ"
    echo "$out" | head -20
    echo "$out" | grep '^Files .* differ$' | head -5 | while read -r _ a _ b _; do
        echo "   $a: $(stat -c %s "$a") bytes, $b: $(stat -c %s "$b") bytes"
    done
    return 1
}

# Nothing of a killed run is left: no temporary copy, no temporary folder of a run.
no_debris() { # what folder...
    local what="$1" found
    shift
    found=$(find "$@" -name '.tarnovex-*.part' 2>/dev/null)
    [ -z "$found" ] || fail "$what: temporary copies left: $found"
    found=$(find "$TMPDIR" -mindepth 1 -maxdepth 1 -name '~Tarnovex-*' 2>/dev/null)
    [ -z "$found" ] || fail "$what: temporary folders left: $(find "$TMPDIR" -mindepth 1 | head -5)"
}

# A record of a killed run may outlive the run after the kill when a folder it names was not there yet
# (the killed run was the first and had made nothing); one more run finds them all and removes it.
no_records() { # task what
    "$CLI" run --quiet "$1" > /dev/null 2>&1
    local found
    found=$(find "$TARNOVEX_HOME" -name '*.run' 2>/dev/null)
    [ -z "$found" ] || fail "$2: run records left: $found"
}

task_id() { awk '{print $NF}' | tail -1; }

# A calibration run of a tree like a trial's gives the time over which kills are spread.
calibrate() {
    RANDOM=1
    mkdir -p "$WORK/cal"
    make_tree "$WORK/cal/manifest" "$WORK/cal/src" data 220 2
    local id start
    id=$("$CLI" new --name Calibration --source "$WORK/cal/src" --dest "$WORK/cal/dst" | task_id)
    start=$(now_ms)
    "$CLI" run --quiet "$id" > /dev/null 2>&1
    span=$(($(now_ms) - start))
    "$CLI" delete "$id" > /dev/null 2>&1
    rm -rf "$WORK/cal"
    [ "$span" -ge 100 ] || span=100
}

backup_trial() { # seed folder
    local base="$2/backup" id delay first
    local m="$base/manifest"
    RANDOM=$1
    mkdir -p "$base"
    make_tree "$m" "$base/src" data $((150 + RANDOM % 150)) 2
    id=$("$CLI" new --name "Backup $1" --source "$base/src" --dest "$base/dst" | task_id)
    first=$((RANDOM % 2))
    if [ "$first" -eq 1 ]; then
        # The killed run then updates a complete backup: its copies replace older ones.
        run_to_end "$id" "$base/first.log" "backup seed $1: first run"
        change_tree "$m" "$base/src" data before
    fi
    delay=$(( (RANDOM % 1000) * span * 11 / 10000 ))
    echo "   backup: $( [ "$first" -eq 1 ] && echo "update of a complete backup" || echo "first backup"), kill after $delay ms"
    run_killed "$id" "$base/killed.log" "$delay"
    whole_files "backup seed $1" "$m" "$base/dst" "$id.idx"
    change_tree "$m" "$base/src" data after
    run_to_end "$id" "$base/final.log" "backup seed $1: run after the kill"
    same_trees "$base/src" "$base/dst" "$id.idx" "backup seed $1"
    last_contents "backup seed $1" "$m" "$base/dst"
    no_debris "backup seed $1" "$base"
    no_records "$id" "backup seed $1"
}

sync_trial() { # seed folder
    local base="$2/sync" id delay first
    local m="$base/manifest"
    RANDOM=$(($1 + 7919))
    mkdir -p "$base"
    # Each side has files of its own and changes only those, so no change meets one on the other side.
    make_tree "$m" "$base/left" mine $((80 + RANDOM % 80)) 1
    make_tree "$m" "$base/right" other $((40 + RANDOM % 60)) 1
    id=$("$CLI" new --name "Sync $1" --action sync --source "$base/left" --dest "$base/right" | task_id)
    first=$((RANDOM % 2))
    if [ "$first" -eq 1 ]; then
        run_to_end "$id" "$base/first.log" "sync seed $1: first run"
    fi
    change_tree "$m" "$base/left" mine left-before
    change_tree "$m" "$base/right" other right-before
    delay=$(( (RANDOM % 1000) * span * 13 / 10000 ))
    echo "   sync: $( [ "$first" -eq 1 ] && echo "after a complete run" || echo "first run"), kill after $delay ms"
    run_killed "$id" "$base/killed.log" "$delay"
    whole_files "sync seed $1" "$m" "$base/left" "$base/right" "$id.idx"
    change_tree "$m" "$base/left" mine left-after
    change_tree "$m" "$base/right" other right-after
    run_to_end "$id" "$base/final.log" "sync seed $1: run after the kill"
    same_trees "$base/left" "$base/right" "$id.idx" "sync seed $1"
    last_contents "sync seed $1" "$m" "$base/left" "$base/right"
    no_debris "sync seed $1" "$base"
    no_records "$id" "sync seed $1"
}

calibrate
echo "kill trials: $TRIALS, kills spread over about $span ms"
first_seed=${KILL_TRIALS_SEED:-$(( ($(date +%s) * 7 + $$) % 1000000 ))}
for trial in $(seq 1 "$TRIALS"); do
    seed=$((first_seed + trial - 1))
    echo "trial $trial: KILL_TRIALS_SEED=$seed"
    before=$failures
    backup_trial "$seed" "$WORK/t$trial"
    sync_trial "$seed" "$WORK/t$trial"
    if [ "$failures" -eq "$before" ] || [ "${KILL_TRIALS_KEEP:-0}" != 1 ]; then
        rm -rf "$WORK/t$trial"
    fi
    rm -rf "$TMPDIR"/~Tarnovex-* 2>/dev/null
done

if [ $failures -ne 0 ]; then
    echo "$failures failure(s); replay a trial with KILL_TRIALS_SEED=<seed> $0 $CLI 1"
    exit 1
fi
echo "all kill trials passed"
