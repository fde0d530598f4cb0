#!/usr/bin/env bash
# The grid demo with every extra of the grid switched on from its command line, on a virtual
# display with a window manager, driven as a user would: rows fitted to their memos, memos
# with their line-break marks and "(N lines)", check boxes turned over by Space, the memo
# editor (Ctrl+Enter, Enter for a new line, Ctrl+Enter to post), the ellipsis button, a
# column's own menu, the column chooser on the titles, the pick list, the blob viewer and the
# columns' states in a file, the incremental search, sorting by a click on a title. Asserts on the demo's log and on the pixels of the screenshots,
# which stay beside the build: grid-extras.sh BUILD_DIR
set -euo pipefail
. "$(dirname "$0")/lib/start.sh"
. "$(dirname "$0")/lib/display.sh"
time_limit 120 "$@"
build=$(cd "${1:-build/release}" && pwd)
program=$build/samples/grid-demo/grid-demo
start_work "the demo's log" demo.log demo.err
need_files "$program"
need_display_tools
keep_shots grid-extras

start_display 1024x700x24
start_window_manager

cp "$build/samples/database/sample.db" "$work/sample.db"
"$program" --database "$work/sample.db" --log "$work/demo.log" --option all --auto-fit-rows --max-lines 4 \
  --column-editors --states "$work/columns.ini" >"$work/demo.out" 2>"$work/demo.err" &
pids+=($!)
demo=$!
main=$(timeout 10 xdotool search --sync --onlyvisible --name "Grid demo" 2>/dev/null | head -1)
[ -n "$main" ] || fail "no demo window"

wait_log() {
  for _ in $(seq 50); do grep -qF "$1" "$work/demo.log" 2>/dev/null && return 0; sleep 0.1; done
  fail "the log has no line with '$1'"
}
# last LINE-START: the newest line of the log that starts so, without its start.
last() { grep "^$1" "$work/demo.log" | tail -1 | cut -d' ' -f2-; }
# click X Y [BUTTON]: a click at that point of the window's inside.
click() { xdotool mousemove --window "$main" --sync "$1" "$2" click "${3:-1}"; sleep 0.3; }

wait_log "state: browse"
# Wide enough for every column, the Active one too.
xdotool windowsize --sync "$main" 760 420 2>/dev/null || xdotool windowsize "$main" 760 420
sleep 0.5
xdotool windowactivate --sync "$main" 2>/dev/null || xdotool windowfocus --sync "$main"
key ctrl+l
wait_log "heights:"
sleep 0.3
read -r -a heights <<<"$(last heights:)"
row=17 title=18
# The long memos make four lines (the most asked for) of every row that shows.
expect "the first row fitted to four lines" "${heights[0]}" -eq $((4 * row))
expect "as many rows as fit at that height" "${#heights[@]}" -eq $(((392 - 4 - title - 1) / (4 * row + 1)))
shot fitted
# The grid's inside starts 2 pixels in; the notes column after the indicator (11), No. (36)
# and Name (130), each with its line.
notes_x=$((2 + 12 + 37 + 131)) first_y=$((2 + title + 1))
# "(N lines)" in grey at the right end of each cut-off memo.
expect "the count of lines in grey" "$(count $((notes_x + 140)) "$first_y" 80 $((4 * row)) 128 128 128)" -gt 20
# The check boxes of the first two people: Anna is active, Björn not.
active_x=$((2 + 12 + 37 + 131 + 221 + 71 + 61 + 81))
step=$((4 * row + 1))
expect "a check box's frame" "$(count $((active_x + 10)) $((first_y + 20)) 30 30 128 128 128)" -gt 30
checked=$(dark $((active_x + 18)) $((first_y + 27)) 14 14)
unchecked=$(dark $((active_x + 18)) $((first_y + step + 27)) 14 14)
expect "Anna's box is ticked" "$checked" -gt 10
expect "Björn's is not" "$unchecked" -lt 3

# Space on the Active column turns the box over; leaving the row posts it.
key End space Down
wait_log "state: edit"
for _ in $(seq 50); do [ "$(grep -c '^state: browse' "$work/demo.log")" -ge 2 ] && break; sleep 0.1; done
expect "posted by leaving the row" "$(grep -c '^state: browse' "$work/demo.log")" -ge 2
key Up
shot toggled
expect "Anna's box is clear now" "$(dark $((active_x + 18)) $((first_y + 27)) 14 14)" -lt 3

# The memo editor: Ctrl+Enter on the notes, Enter makes a new line, Ctrl+Enter posts.
key Home Right Right
expect "Anna's picture beside the notes" "$(count $((notes_x + 221)) "$first_y" 60 $((4 * row)) 255 0 0)" -gt 100
key ctrl+Return
sleep 0.3
xdotool type "Two"
key Return
xdotool type "lines"
shot memo-editor
# Wider than the column: it covers part of the picture beside it.
expect "the editor over the cell and beyond it" "$(count $((notes_x + 221)) "$first_y" 60 $((4 * row)) 255 0 0)" -lt 20
key ctrl+Return
wait_log "state: edit"
for _ in $(seq 50); do [ "$(grep -c '^state: browse' "$work/demo.log")" -ge 3 ] && break; sleep 0.1; done
expect "the memo posted" "$(grep -c '^state: browse' "$work/demo.log")" -ge 3
shot memo-posted
expect "the new first line in the focused cell's colours" "$(count $((notes_x + 2)) "$first_y" 40 12 255 255 255)" -gt 20

# The ellipsis button of the born column, on the focused cell.
born_x=$((2 + 12 + 37 + 131 + 221 + 71 + 61))
click $((born_x + 30)) $((first_y + 20))
click $((born_x + 72)) $((first_y + 2 * row))
wait_log "button: born 1971-04-12"

# The score column's own menu, and the column chooser on the titles.
click $((born_x - 30)) $((first_y + 20)) 3
sleep 0.3
xdotool key Down Return
wait_log "menu: score 81.5"
click $((2 + 12 + 10)) 8 3
sleep 0.3
xdotool key Down Return  # the first column: No.
key ctrl+l
for _ in $(seq 50); do last columns: | grep -qv 'id=' && break; sleep 0.1; done
expect "No. hidden by the chooser" "$(last columns: | grep -c 'id=' || true)" -eq 0

# The pick list of the name column: Alt+Down opens it, Down and Enter choose the second name.
key Home
sleep 0.2
key alt+Down
sleep 0.4
shot pick-list
xdotool key Down Return
sleep 0.3
key Down
wait_log "record: Bob"

# The columns' states go to the file; the next run reads them back.
key ctrl+w
for _ in $(seq 50); do [ -s "$work/columns.ini" ] && break; sleep 0.1; done
grep -q '^\[GridDemoForm.PeopleGrid\]' "$work/columns.ini" || fail "no section of the grid in the states file"
grep -q ',0,id$' "$work/columns.ini" || fail "the states file does not keep No. hidden"

# A double click on a picture opens the viewer; Esc closes it.
pic_x=$((2 + 12 + 131 + 221 + 30))
key Home
click $pic_x $((first_y + 20))
xdotool mousemove --window "$main" --sync $pic_x $((first_y + 20)) click --repeat 2 --delay 60 1
viewer=$(timeout 10 xdotool search --sync --onlyvisible --name "picture - " 2>/dev/null | head -1)
[ -n "$viewer" ] || fail "no blob viewer"
sleep 0.5
saved_main=$main main=$viewer
shot blob-viewer
expect "the picture at its size in the viewer" "$(count 0 20 300 300 255 0 0)" -gt 500
key Escape
main=$saved_main
for _ in $(seq 50); do xdotool search --onlyvisible --name "picture - " >/dev/null 2>&1 || break; sleep 0.1; done
xdotool search --onlyvisible --name "picture - " >/dev/null 2>&1 && fail "Esc did not close the viewer"

# Ctrl+F and typing find the next person whose name starts so, ignoring case; F3 the next.
# pixel X Y: the colour there, as "R G B".
pixel() { pamcut -left "$1" -top "$2" -width 1 -height 1 "$work/shot.ppm" | pnmtoplainpnm | awk 'NR == 4 { print $1, $2, $3 }'; }
key Home
shot before-search
face=$(pixel $((2 + 12 + 120)) 4)
key ctrl+f
xdotool type "CHL"
wait_log "record: Chloé Dubois"
# What was typed shows in the name column's title, in the hint colours, while it goes on.
shot searching
info=$(pixel $((2 + 12 + 120)) 4)
[ "$info" != "$face" ] || fail "the searching title in the colour of the others ($face)"
expect "the title filled in the hint colour" "$(count $((2 + 12 + 2)) 3 120 12 $info)" -gt 1000
key Escape ctrl+f
xdotool type "j"
wait_log "record: José García"

# A click on the name column's title (No. is hidden: it comes first) sorts by it through the
# dataset, keeping José García current; a second click descending, a third back to the
# table's order. The mark stands at the title's right end.
key Escape
name_x=$((2 + 12)) name_w=130
mark() { shot "$1"; dark $((name_x + name_w - 12)) 4 11 12; }
expect "no mark before sorting" "$(mark unsorted)" -eq 0
sorted_by() {
  click $((name_x + 60)) 9
  for _ in $(seq 50); do [ "$(last sort:)" = "$1" ] && break; sleep 0.1; done
  expect "sorted by '$1'" "$(last sort:)" = "$1"
  expect "the record kept" "$(last record:)" = "José García"
}
first_last() {
  key ctrl+Home
  for _ in $(seq 50); do [ "$(last record:)" = "$1" ] && break; sleep 0.1; done
  expect "the first record" "$(last record:)" = "$1"
  key ctrl+End
  for _ in $(seq 50); do [ "$(last record:)" = "$2" ] && break; sleep 0.1; done
  expect "the last record" "$(last record:)" = "$2"
}
sorted_by name
expect "the ascending mark" "$(mark sorted-ascending)" -ge 12
first_last "Björn Åkesson" "Smith & Sons Ltd."
key ctrl+f
xdotool type "jos"
wait_log "record: José García"
key Escape
sorted_by "name DESC"
expect "the descending mark" "$(mark sorted-descending)" -ge 12
first_last "Smith & Sons Ltd." "Björn Åkesson"
key ctrl+f
xdotool type "jos"
key Escape
sorted_by ""
expect "no mark after the third click" "$(mark sorted-not)" -eq 0
first_last "Bob" "Käthe Schröder"

key ctrl+q
for _ in $(seq 50); do kill -0 "$demo" 2>/dev/null || break; sleep 0.1; done
kill -0 "$demo" 2>/dev/null && fail "Ctrl+Q did not end the demo"
echo "grid-extras.sh: fitted rows, memo marks and editor, check boxes, buttons, menus, the chooser, the pick list, the viewer, the states file, the search and the title sort as expected; screenshots in $shots"
