#!/usr/bin/env bash
# The program built with run-time packages on a virtual display with a window manager and
# an old-style tray, driven as a user would: it loads VerR400 without registering anything;
# its form file's record view and three-line grid show the first person of the sample
# database; Page Down moves on; the icon of the application extension sits in the tray, its
# menu's "Next record" moves on again, a double click runs the default action and Quit ends
# the program, which then unloads the package. Asserts on the log and on the pixels of each
# screenshot and keeps the screenshots beside the build: package-host.sh BUILD_DIR
set -euo pipefail
. "$(dirname "$0")/lib/start.sh"
. "$(dirname "$0")/lib/display.sh"
time_limit 120 "$@"
build=$(cd "${1:-build/release}" && pwd)
program=$build/samples/package-host/package-host
start_work "the host's log" host.log host.err
need_files "$program"
need_display_tools trayer
keep_shots package-host

unset DBUS_SESSION_BUS_ADDRESS WAYLAND_DISPLAY
export QT_QPA_PLATFORM=xcb XDG_RUNTIME_DIR=$work
start_display 1024x700x24
start_window_manager
# The tray at the top left, so that a menu opened at the cursor fits the screen there.
trayer --edge top --align left --widthtype pixel --width 160 --height 32 --SetDockType true \
  --transparent false >"$work/trayer.log" 2>&1 &
pids+=($!)
wait_for 10 xdotool search --class trayer || fail "trayer did not start"
sleep 0.5

"$program" --log "$work/host.log" >"$work/host.out" 2>"$work/host.err" &
host=$!
pids+=($host)
wait_for 15 grep -q '^started:' "$work/host.log" || fail "the host did not start"

has_line() { grep -qxF "$1" "$work/host.log"; }
wait_log() { wait_for 5 has_line "$1" || fail "the log has no line '$1'"; }
# Loaded at run time, its units listed from its file, nothing on any palette.
wait_log "loaded: VerrTools Components Package by Tomas Verrè"
wait_log "units: VerR400 VerrAppX SysInit VerrGrid VerrRV"
wait_log "palette: 0 components registered"
wait_log "component: PeopleView TVerrRecordView"
wait_log "component: PeopleGrid TVerrDbGrid"
wait_log "component: AppExt TVerrAppExt"
wait_log "application extensions: 1"
wait_log "opened: Anna Berg"
grep -q "^started: title 'Package host', tray icon on, hint 'Package host: right-click" "$work/host.log" ||
  fail "the application extension did not set the title, the icon and its hint"

main=$(timeout 10 xdotool search --sync --onlyvisible --name "Package host" 2>/dev/null | head -1)
[ -n "$main" ] || fail "no host window"

screen_shot() {
  xwd -root -silent | xwdtopnm 2>/dev/null | pnmtopng >"$shots/$1.png"
}

# The grid beside it, three lines a row: the title row ends at 20, the data rows are 52
# high with a line of 1 below each; the indicator column is 11 wide from 403, the notes
# column starts at 557 and the pictures' at 748.
grid_rows=(0 22 74 126) indicator_x=403 notes_x=560 pictures_x=748
check_grid() {  # check_grid ROW: the current record's triangle in that row and no other
  for r in 1 2 3; do
    if [ "$r" = "$1" ]; then op=-gt; else op=-eq; fi
    expect "the grid's indicator, row $r" "$(dark $indicator_x ${grid_rows[r]} 10 48)" $op $([ $op = -gt ] && echo 5 || echo 0)
  done
  expect "the grid's row lines" "$(count 430 72 1 1 192 192 192)$(count 430 124 1 1 192 192 192)$(count 430 100 1 1 192 192 192)" = 110
  for line in 0 1 2; do
    expect "the first memo's line $((line + 1)) in the grid" "$(dark $notes_x $((grid_rows[1] + 13 * line)) 180 12)" -gt 100
  done
}

# The record view of the form file: a 2-pixel frame; column 0 is 72 wide, column 1 starts
# at 75; rows are 24 high, blob rows 48, with a line of 1 below each.
#   row:  0 id, 1 name, 2 notes, 3 picture, 4 born, 5 score, 6 active
top=(2 27 52 101 150 175 200)
names_x=4 names_w=68 values_x=77
shot anna-berg
expect "the names column's fill" "$(count $names_x $((top[1] + 2)) $names_w 20 192 192 192)" -gt 500
expect "the field names" "$(dark $names_x $((top[1] + 2)) 60 20)" -gt 30
expect "the name's text" "$(dark $values_x $((top[1] + 2)) 150 20)" -gt 40
expect "the memo's text on several lines" "$(dark $values_x $((top[2] + 16)) 300 12)" -gt 50
expect "red in the picture" "$(count $values_x $((top[3] + 2)) 300 44 255 0 0)" -gt 300
check_grid 1
echo "package-host.sh: the record view and the grid from the package show Anna Berg"

key Next
wait_log "record: Björn Åkesson"

# The application extension's icon in the tray.
wait_for 10 tray_icon package-host || fail "no icon in the notification area"
icon=$(tray_icon package-host)
screen_shot tray-icon
# A right click opens the menu at the cursor; its first entry moves on.
open_menu() {
  xdotool mousemove --window "$icon" 10 10
  sleep 0.2
  eval "$(xdotool getmouselocation --shell)"
  : >"$work/menu.mark"
  xdotool click 3
  wait_for 5 grep -q "^menu shown at $X,$Y " "$work/host.log" || fail "no menu at the cursor $X,$Y"
}
open_menu
screen_shot tray-menu
xdotool mousemove $((X + 30)) $((Y + 12)) click 1
wait_log "menu: next"
wait_log "record: Smith & Sons Ltd."
shot smith-and-sons
expect "blue in the picture" "$(count $values_x $((top[3] + 2)) 300 44 0 0 255)" -gt 300
check_grid 3
expect "blue in the grid's third picture" "$(count $pictures_x $((grid_rows[3] + 1)) 88 47 0 0 255)" -gt 300
expect "blue in the grid's first picture" "$(count $pictures_x $((grid_rows[1] + 1)) 88 47 0 0 255)" -eq 0
expect "the name with its ampersand" "$(dark $values_x $((top[1] + 2)) 150 20)" -gt 60
echo "package-host.sh: Page Down and the tray menu's Next record moved through the records"

# A double click on the icon runs the default action.
xdotool mousemove --window "$icon" 10 10
sleep 0.2
xdotool click --repeat 2 --delay 80 1
wait_log "tray: default action, showing the form"

# Quit, the menu's last entry, ends the program, which unloads the package.
open_menu
menu=
for w in $(xdotool search --onlyvisible --class package-host 2>/dev/null); do
  xdotool getwindowgeometry "$w" | grep -q "Position: $X,$Y " && menu=$w
done
[ -n "$menu" ] || fail "no menu window at $X,$Y"
height=$(xdotool getwindowgeometry "$menu" | sed -n 's/.*Geometry: [0-9]*x//p')
xdotool mousemove $((X + 30)) $((Y + height - 12)) click 1
wait_log "menu: quit"
gone() { ! kill -0 "$host" 2>/dev/null; }
wait_for 10 gone || fail "the host did not end after Quit"
wait "$host" || fail "the host ended with status $?"
wait_log "stopped"
wait_log "unloaded: the record view's class is gone"
echo "package-host.sh: loaded, shown, moved, tray menu and default action, quit and unloaded as expected; screenshots in $shots"
