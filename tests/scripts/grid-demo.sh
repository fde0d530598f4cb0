#!/usr/bin/env bash
# The grid demo on a virtual display with a window manager, driven as a user would: it browses
# the sample database in a multi-line grid at 1, 2 and 3 lines per row, selects a cell, edits a
# name in place, posts it by leaving the row, cancels another edit with Esc, and ends with
# Ctrl+Q. Asserts on the grid's state that the demo logs (row heights, rows, the link's
# buffers, the current cell) and on the pixels of the screenshots (the selected cell's fill,
# the wrapped memo, the pictures, the rows of a multiple selection), and keeps the screenshots
# beside the build:
# grid-demo.sh BUILD_DIR
set -euo pipefail
. "$(dirname "$0")/lib/start.sh"
. "$(dirname "$0")/lib/display.sh"
time_limit 90 "$@"
build=$(cd "${1:-build/release}" && pwd)
program=$build/samples/grid-demo/grid-demo
start_work "the demo's log" demo.log demo.err
need_files "$program"
need_display_tools
keep_shots grid-demo

start_display 1024x700x24
start_window_manager

cp "$build/samples/database/sample.db" "$work/sample.db"
"$program" --database "$work/sample.db" --log "$work/demo.log" >"$work/demo.out" 2>"$work/demo.err" &
pids+=($!)
demo=$!
main=$(timeout 10 xdotool search --sync --onlyvisible --name "Grid demo" 2>/dev/null | head -1)
[ -n "$main" ] || fail "no demo window"

# wait_log TEXT: the demo's log gets the line.
wait_log() {
  for _ in $(seq 50); do grep -qxF "$1" "$work/demo.log" 2>/dev/null && return 0; sleep 0.1; done
  fail "the log has no line '$1'"
}

# The demo logs its grid's layout at the start, after each change of the dataset's state and
# after each Ctrl key of its own:
#   layout: lines L title T row H rows R buffers B records N cell C,R at X,Y WxH editing E
layouts=0
# layout: waits for a layout line newer than those read so far and splits the newest into
# the variables below.
layout() {
  local n=0 line
  for _ in $(seq 50); do
    n=$(grep -c '^layout: ' "$work/demo.log" 2>/dev/null || true)
    [ "$n" -gt "$layouts" ] && break
    sleep 0.1
  done
  [ "$n" -gt "$layouts" ] || fail "no layout line after line $layouts"
  sleep 0.1
  layouts=$(grep -c '^layout: ' "$work/demo.log")
  line=$(grep '^layout: ' "$work/demo.log" | tail -1)
  read -r _ _ lines _ title _ row _ rows _ buffers _ records _ cell _ at size _ editing <<<"$line"
  # The window's inside is the grid's client area plus its 2-pixel frame.
  cell_x=$((${at%,*} + 2)) cell_y=$((${at#*,} + 2)) cell_w=${size%x*} cell_h=${size#*x}
}
# highlight: pixels of the selection colour in the focused cell.
highlight() { count "$cell_x" "$cell_y" "$cell_w" "$cell_h" 48 140 198; }

wait_log "state: browse"
layout
xdotool windowactivate --sync "$main" 2>/dev/null || xdotool windowfocus --sync "$main"
shot lines-1
expect "one line per row" "$lines" -eq 1
expect "the title row" "$title" -eq 18
expect "the one-line row" "$row" -eq 17
expect "all twelve people shown" "$records" -eq 12
expect "a row a record, and the title" "$rows" -eq 13
expect "the focused cell, highlighted" "$(highlight)" -gt $((cell_w * cell_h / 2))
# One line: the memo column shows its kind, the picture column too.
expect "one-line row: no picture colours" "$(count 404 21 70 17 255 0 0)" -eq 0

key ctrl+2
layout
shot lines-2
expect "two lines per row" "$row" -eq 34
expect "the rows that fit" "$rows" -eq $((buffers + 1))
expect "the records shown" "$records" -eq "$buffers"

key ctrl+3
layout
shot lines-3
expect "three lines per row" "$row" -eq 51
expect "the title keeps its height" "$title" -eq 18
expect "the rows that fit, three lines each" "$rows" -eq $(((392 - 4 - 18 - 1) / 52 + 1))
expect "the link sees the rows shown" "$buffers" -eq $((rows - 1))
# Anna Berg's picture stretched over its cell; her memo wrapped over three lines.
pic_y=$((21 + 1)) notes_x=$((cell_x + 36 + 1 + 130 + 1 + 2))
expect "red in the picture" "$(count 406 $pic_y 66 47 255 0 0)" -gt 200
expect "navy in the picture" "$(count 406 $pic_y 66 47 0 0 128)" -gt 50
expect "the memo's first line" "$(dark $notes_x $pic_y 200 12)" -gt 40
expect "the memo's second line" "$(dark $notes_x $((pic_y + 13)) 200 12)" -gt 40
expect "the memo's third line" "$(dark $notes_x $((pic_y + 26)) 200 12)" -gt 40

# A selected multi-line cell: the name of the second person.
key Right Down ctrl+l
layout
shot selected-3
expect "the name column" "${cell%,*}" -eq 2
expect "the second person" "${cell#*,}" -eq 2
expect "the selected cell in the selection colour" "$(highlight)" -gt $((cell_w * cell_h * 3 / 4))
expect "its text in the selection text colour" "$(count "$cell_x" "$cell_y" "$cell_w" "$cell_h" 255 255 255)" -gt 10

# Typing starts the editor over the cell; leaving the row posts.
key B o b
wait_log "state: edit"
layout
shot editing-3
expect "the editor shows" "$editing" = yes
expect "the editor's text" "$(dark "$((cell_x + 2))" "$cell_y" 60 "$cell_h")" -gt 20
expect "no highlight under the editor" "$(highlight)" -lt 50
bob_x=$cell_x bob_y=$cell_y bob_h=$cell_h
key Down
wait_log "record: Bob"
wait_log "state: browse"
wait_log "record: Smith & Sons Ltd."
layout
key ctrl+l
layout
shot posted-3
expect "the next row focused" "${cell#*,}" -eq 3
expect "the new name in the grid" "$(dark "$((bob_x + 2))" "$bob_y" 40 "$bob_h")" -gt 20
expect "nothing of the old name past it" "$(dark "$((bob_x + 40))" "$bob_y" 80 "$bob_h")" -eq 0

# A first Esc undoes the cell's typing, a second cancels the record's edit.
key X
wait_log "state: edit"
layout
key Escape Escape
for _ in $(seq 50); do [ "$(grep -c '^state: browse' "$work/demo.log")" -ge 3 ] && break; sleep 0.1; done
expect "cancelled" "$(grep -c '^state: browse' "$work/demo.log")" -ge 3
layout
key Up ctrl+l
layout
expect "the record posted before stays" "$(grep -c '^record: Bob' "$work/demo.log")" -ge 2
expect "back to the second person" "${cell#*,}" -eq 2
expect "no editor after the cancel" "$editing" = no

# A click on another row's cell moves the dataset there: the fifth person, in the notes.
xdotool mousemove --window "$main" --sync 260 $((2 + title + 1 + 4 * (row + 1) + 20)) click 1
wait_log "record: Dmitri Ivanov"
key ctrl+l
layout
shot clicked-3
expect "the notes column" "${cell%,*}" -eq 3
expect "the fifth row" "${cell#*,}" -eq 5

# Ctrl+End: the last person, on the last row that shows; Page Up goes a page back.
key ctrl+End
wait_log "record: Käthe Schröder"
key ctrl+l
layout
shot last-3
expect "the last record on the last row" "${cell#*,}" -eq $((rows - 1))
expect "the window of records still fills the rows" "$records" -eq "$buffers"
key Prior  # seven rows a page: from the twelfth person to the fifth
for _ in $(seq 50); do [ "$(grep -c '^record: Dmitri Ivanov' "$work/demo.log")" -ge 2 ] && break; sleep 0.1; done
expect "a page back" "$(grep -c '^record: Dmitri Ivanov' "$work/demo.log")" -ge 2

# Multiple selection (Ctrl+S): a click on the first row, a Ctrl+click on the third and
# Shift+Down select three rows, each painted in the selection colour; the second is not.
key ctrl+s
wait_log "selection: multi 0"
layout
first_y=$((2 + title + 1)) step=$((row + 1))
xdotool mousemove --window "$main" --sync 260 $((first_y + row / 2)) click 1
sleep 0.3
xdotool mousemove --window "$main" --sync 260 $((first_y + 2 * step + row / 2)) keydown ctrl click 1 keyup ctrl
sleep 0.3
key shift+Down
key ctrl+l
wait_log "selection: multi 3"
shot multi-select-3
expect "the first row selected" "$(count 300 $((first_y + 4)) 40 10 48 140 198)" -gt 150
expect "the second row not" "$(count 300 $((first_y + step + 4)) 40 10 48 140 198)" -lt 10
expect "the third row selected" "$(count 300 $((first_y + 2 * step + 4)) 40 10 48 140 198)" -gt 150
expect "the fourth row selected" "$(count 300 $((first_y + 3 * step + 4)) 40 10 48 140 198)" -gt 150

key ctrl+q
for _ in $(seq 50); do kill -0 "$demo" 2>/dev/null || break; sleep 0.1; done
kill -0 "$demo" 2>/dev/null && fail "Ctrl+Q did not end the demo"
echo "grid-demo.sh: browsed at 1, 2 and 3 lines per row, edited, posted and cancelled, selected three rows as expected; screenshots in $shots"
