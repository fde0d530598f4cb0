#!/usr/bin/env bash
# The grid demo on a database whose people are a view that never ends: Ctrl+End makes the
# dataset count them, which never ends either. Meanwhile the window is moved away and back
# and must still be painted, a key and a click must reach nothing, and Esc must stop the
# count; then the grid browses as before. Keeps its screenshots beside the build:
# grid-wait.sh BUILD_DIR
set -euo pipefail
if [ -z "${GRID_WAIT_TIME_LIMIT:-}" ]; then
  GRID_WAIT_TIME_LIMIT=60 exec timeout -k 5 60 bash "$0" "$@"
fi
build=$(cd "${1:-build/release}" && pwd)
program=$build/samples/grid-demo/grid-demo
work=$(mktemp -d)
pids=()
cleanup() {
  local status=$?
  for ((i = ${#pids[@]} - 1; i >= 0; i--)); do kill "${pids[i]}" 2>/dev/null || true; done
  wait 2>/dev/null || true
  if [ $status -ne 0 ] && [ -f "$work/demo.log" ]; then
    echo "grid-wait.sh: the demo's log:" >&2
    sed 's/^/  /' "$work/demo.log" "$work/demo.err" >&2 || true
  fi
  rm -rf "$work"
  exit $status
}
trap cleanup EXIT
trap 'echo "grid-wait.sh: stopped (time limit or signal)" >&2; exit 124' TERM INT
fail() { echo "grid-wait.sh: FAILED: $*" >&2; exit 1; }
. "$(dirname "$0")/lib/display.sh"
[ -x "$program" ] || fail "no $program"
for tool in Xvfb openbox xdotool xwd xwdtopnm pamcut pnmtoplainpnm pnmtopng python3; do
  command -v "$tool" >/dev/null || fail "$tool is missing (scripts/setup.sh installs it)"
done
shots=$build/grid-wait-shots
mkdir -p "$shots"

cp "$build/samples/database/sample.db" "$work/endless.db"
python3 - "$work/endless.db" <<'PY'
import sqlite3, sys
db = sqlite3.connect(sys.argv[1])
db.executescript("""
ALTER TABLE people RENAME TO people_once;
CREATE VIEW people AS
  WITH RECURSIVE round(n) AS (SELECT 0 UNION ALL SELECT n + 1 FROM round)
  SELECT p.id + 12 * round.n AS id, p.name, p.notes, p.picture, p.born, p.score, p.active
  FROM round CROSS JOIN people_once p;
""")
db.close()
PY

start_display 1024x700x24
start_window_manager
"$program" --database "$work/endless.db" --log "$work/demo.log" >"$work/demo.out" 2>"$work/demo.err" &
pids+=($!)
demo=$!
main=$(timeout 10 xdotool search --sync --onlyvisible --name "Grid demo" 2>/dev/null | head -1)
[ -n "$main" ] || fail "no demo window"
for _ in $(seq 50); do grep -qxF "state: browse" "$work/demo.log" 2>/dev/null && break; sleep 0.1; done
grep -qxF "state: browse" "$work/demo.log" || fail "the demo did not open the view"

key ctrl+End
sleep 1
# Away and back, and larger: the window is painted while the count goes on.
xdotool windowmove "$main" 1100 800
sleep 0.5
xdotool windowmove "$main" 40 40
xdotool windowsize "$main" 760 560
sleep 0.5
shot waiting
kill -0 "$demo" || fail "the demo ended"
expect "the first name painted while waiting" "$(dark 40 20 120 17)" -gt 20
expect "the second name painted while waiting" "$(dark 40 38 120 17)" -gt 20
expect "the window's new part painted while waiting" "$(count 660 440 90 110 239 239 239)" -gt 5000
xdotool key Down
xdotool mousemove --window "$main" --sync 200 120 click 1
sleep 0.3
expect "no record moved to while waiting" "$(grep -c '^record: ' "$work/demo.log")" -eq 0

start=$(date +%s%N)
xdotool key Escape
for _ in $(seq 50); do grep -q "The statement was interrupted" "$work/demo.err" && break; sleep 0.1; done
grep -q "The statement was interrupted" "$work/demo.err" || fail "Esc did not stop the count: $(cat "$work/demo.err")"
took=$((($(date +%s%N) - start) / 1000000))
expect "stopped soon after Esc (ms)" "$took" -lt 3000
sleep 0.5
xdotool key Return  # the error's box
sleep 0.5

key Down
for _ in $(seq 50); do grep -q "^record: Bj" "$work/demo.log" && break; sleep 0.1; done
grep -q "^record: Bj" "$work/demo.log" || fail "the grid does not browse after the stop: $(tail -3 "$work/demo.log")"
shot after
key ctrl+q
for _ in $(seq 50); do kill -0 "$demo" 2>/dev/null || break; sleep 0.1; done
kill -0 "$demo" 2>/dev/null && fail "the demo did not end"
echo "grid-wait.sh: passed"
