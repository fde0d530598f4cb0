#!/usr/bin/env bash
# The record viewer on a virtual display with a window manager, driven as a user would: it
# starts with the table closed (every cell "[]"), F5 opens it, the Next button and Page Down
# move through the records, F5 closes it again, Esc ends the program. Asserts on the pixels
# of each screenshot (the fills, the text, a picture's colours in its cell) and keeps the
# screenshots beside the build: record-viewer.sh BUILD_DIR
set -euo pipefail
. "$(dirname "$0")/lib/start.sh"
. "$(dirname "$0")/lib/display.sh"
time_limit 90 "$@"
build=$(cd "${1:-build/release}" && pwd)
program=$build/samples/record-viewer/record-viewer
start_work "the viewer's log" viewer.log viewer.err
need_files "$program"
need_display_tools
keep_shots record-viewer

start_display 1024x700x24
start_window_manager

"$program" --closed --log "$work/viewer.log" >"$work/viewer.out" 2>"$work/viewer.err" &
pids+=($!)
viewer=$!
main=$(timeout 10 xdotool search --sync --onlyvisible --name "Record viewer" 2>/dev/null | head -1)
[ -n "$main" ] || fail "no viewer window"

# wait_log TEXT: the viewer's log gets the line.
wait_log() {
  for _ in $(seq 50); do grep -qxF "$1" "$work/viewer.log" 2>/dev/null && return 0; sleep 0.1; done
  fail "the log has no line '$1'"
}

# The layout of the form file: a 2-pixel frame; column 0 is 72 wide, column 1 starts at 75;
# rows are 24 high, blob rows 48, with a line of 1 below each.
#   row:  0 id, 1 name, 2 notes, 3 picture, 4 born, 5 score, 6 active
top=(2 27 52 101 150 175 200)
height=(24 24 48 48 24 24 24)
names_x=4 names_w=68 values_x=77 values_w=300

check_empty() {  # check_empty ROWS: every cell of the rows shows "[]" on its fill
  for ((r = 0; r < $1; r++)); do
    expect "names fill, row $r" "$(count $names_x $((top[r] + 2)) $names_w $((height[r] - 4)) 192 192 192)" -gt 500
    expect "'[]' in the names column, row $r" "$(dark $names_x $((top[r] + 2)) 20 $((height[r] - 4)))" -gt 10
    expect "values fill, row $r" "$(count $values_x $((top[r] + 2)) $values_w $((height[r] - 4)) 255 255 255)" -gt 3000
    expect "'[]' in the value column, row $r" "$(dark $values_x $((top[r] + 2)) 20 $((height[r] - 4)))" -gt 10
    # (inside the focus frame, which the focused cell has)
    expect "nothing else in the value column, row $r" "$(dark $((values_x + 20)) $((top[r] + 4)) 200 $((height[r] - 8)))" -eq 0
  done
}

# Before any dataset was shown: two rows of "[]".
shot closed-at-start
check_empty 2
expect "a third row" "$(count $names_x $((top[2] + 2)) $names_w 20 192 192 192)" -lt 100

key F5
wait_log "opened: Anna Berg"
shot anna-berg
# Anna Berg's picture: a red disc and a navy band on white, stretched over the cell.
expect "red in the picture" "$(count $values_x $((top[3] + 2)) 380 44 255 0 0)" -gt 300
expect "navy in the picture" "$(count $values_x $((top[3] + 2)) 380 44 0 0 128)" -gt 100
expect "the memo's text on several lines" "$(dark $values_x $((top[2] + 2)) 300 12)" -gt 50
expect "the memo's second line" "$(dark $values_x $((top[2] + 16)) 300 12)" -gt 50
expect "the field names" "$(dark $names_x $((top[1] + 2)) 60 20)" -gt 30

# The Next button, twice: Smith & Sons Ltd., a memo and a picture with the older header.
xdotool mousemove --window "$main" --sync 300 406 click 1
wait_log "record: Björn Åkesson"
xdotool click 1
wait_log "record: Smith & Sons Ltd."
shot smith-and-sons
expect "blue in the picture" "$(count $values_x $((top[3] + 2)) 380 44 0 0 255)" -gt 300
expect "red in the picture" "$(count $values_x $((top[3] + 2)) 380 44 255 0 0)" -gt 100
expect "silver behind it" "$(count $values_x $((top[3] + 2)) 380 44 192 192 192)" -gt 1000
expect "the name with its ampersand" "$(dark $values_x $((top[1] + 2)) 150 20)" -gt 60

key Next
wait_log "record: Chloé Dubois"

# Closed again: the seven rows stay, all "[]".
key F5
wait_log "closed"
shot closed-after
check_empty 7

key Escape
for _ in $(seq 50); do kill -0 "$viewer" 2>/dev/null || break; sleep 0.1; done
kill -0 "$viewer" 2>/dev/null && fail "Esc did not end the viewer"
echo "record-viewer.sh: closed, opened, moved and closed again as expected; screenshots in $shots"
