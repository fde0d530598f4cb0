#!/usr/bin/env bash
# End to end on a real X display with a window manager and an old-style tray. Without a
# tray: --hidden shows the window and closing it ends the demo; a second application
# extension's error comes in a box. With one: the icon appears on a transparent ground, a
# right click opens its menu at the cursor, a double click runs the default action, a
# minimised window comes back normal from a double click, closing the window leaves the
# icon, and the menu's Quit ends the program. Cleans up everything it starts; two minutes
# at most.
#   tray.sh BUILD_DIR
set -euo pipefail
. "$(dirname "$0")/lib/start.sh"
. "$(dirname "$0")/lib/display.sh"
time_limit 120 "$@"
build=${1:-build/release}
demo=$build/samples/appext-demo/appext-demo
need_files "$demo"
need_tools Xvfb openbox trayer xdotool xprop
start_work "the demo's log" demo.log demo.err

display=
for n in $(seq 90 199); do
  if [ ! -e "/tmp/.X11-unix/X$n" ] && [ ! -e "/tmp/.X$n-lock" ]; then display=:$n; break; fi
done
[ -n "$display" ] || fail "no free X display number"
export DISPLAY=$display
unset DBUS_SESSION_BUS_ADDRESS WAYLAND_DISPLAY
export QT_QPA_PLATFORM=xcb XDG_RUNTIME_DIR=$work

Xvfb "$display" -screen 0 1024x768x24 -nolisten tcp >"$work/xvfb.log" 2>&1 &
pids+=($!)
wait_for 10 xdotool getdisplaygeometry || fail "Xvfb did not start on $display"

openbox --config-file /dev/null >"$work/openbox.log" 2>&1 &
pids+=($!)
sleep 0.5

# Without a notification area: --hidden shows the window all the same, and closing it ends
# the demo, as nothing would be left to bring it back.
"$demo" --hidden --log "$work/notray.log" >"$work/notray.out" 2>"$work/notray.err" &
notray_pid=$!
pids+=($notray_pid)
wait_for 10 xdotool search --onlyvisible --name 'VerR400 application extension' ||
  fail "started hidden without a notification area, the demo showed no window"
grep -q 'no notification area' "$work/notray.err" || fail "the demo did not say that there is no notification area"
notray_window=$(xdotool search --onlyvisible --name 'VerR400 application extension' | head -1)
xdotool windowactivate --sync "$notray_window" 2>/dev/null || xdotool windowfocus --sync "$notray_window"
sleep 0.3
xdotool key alt+F4
notray_gone() { ! kill -0 "$notray_pid" 2>/dev/null; }
wait_for 10 notray_gone || fail "closing the window without a notification area did not end the demo"
wait "$notray_pid" || fail "the demo without a notification area ended with status $?"
echo "tray: without a notification area the window showed, and closing it ended the demo"

# A form file with a second application extension: its error in a box, and on standard error.
root=$(cd "$(dirname "$0")/../.." && pwd)
awk '/^  object VerrAppExt1/ { copy = 1 } copy { block = block $0 "\n" } /^  end\r?$/ && copy { copy = 0 }
     /^  object TrayMenu/ { gsub(/VerrAppExt1/, "VerrAppExt2", block); printf "%s", block } { print }' \
  "$root/samples/appext-demo/AppExtDemo.dfm" >"$work/two.dfm"
grep -q 'VerrAppExt2' "$work/two.dfm" || fail "could not make a form file with two extensions"
"$demo" --form "$work/two.dfm" >"$work/two.out" 2>"$work/two.err" &
two_pid=$!
pids+=($two_pid)
wait_for 10 xdotool search --onlyvisible --name '^AppExt Demo$' || fail "no box for the second application extension"
box=$(xdotool search --onlyvisible --name '^AppExt Demo$' | head -1)
sleep 0.3
xdotool windowactivate --sync "$box" 2>/dev/null || xdotool windowfocus --sync "$box" || true
xdotool key Return
two_gone() { ! kill -0 "$two_pid" 2>/dev/null; }
wait_for 10 two_gone || fail "the demo went on after the box"
status=0
wait "$two_pid" || status=$?
[ "$status" = 1 ] || fail "the demo with two extensions ended with status $status, not 1"
grep -q 'Duplicated OcnAppExt component' "$work/two.err" || fail "the error did not reach standard error"
echo "tray: a second application extension's error showed in a box"

# The tray at the top left, so that a menu opened at the cursor fits the screen there.
trayer --edge top --align left --widthtype pixel --width 160 --height 32 --SetDockType true \
  --transparent false >"$work/trayer.log" 2>&1 &
pids+=($!)
wait_for 10 xdotool search --class trayer || fail "trayer did not start"
sleep 0.5

"$demo" --hidden --log "$work/demo.log" >"$work/demo.out" 2>"$work/demo.err" &
demo_pid=$!
pids+=($demo_pid)
wait_for 15 grep -q '^started:' "$work/demo.log" || fail "the demo did not start"
grep -q 'tray icon on' "$work/demo.log" || fail "the demo's tray icon is not active"

wait_for 10 tray_icon appext-demo || fail "no icon in the notification area"
icon=$(tray_icon appext-demo)
echo "tray: icon window $icon in the notification area"

# The picture's ground is transparent: no white square around it, the tray shows through.
sleep 0.3
xwd -id "$icon" -silent | xwdtopnm 2>/dev/null >"$work/icon.ppm" || fail "no picture of the icon"
white=$(ppmhist -noheader "$work/icon.ppm" | awk '$1 == 255 && $2 == 255 && $3 == 255 { print $5 }')
[ -z "$white" ] || fail "the icon has $white white pixels around its picture"
echo "tray: the icon's picture has a transparent ground"

# A right press opens the menu with its corner at the cursor.
xdotool mousemove --window "$icon" 10 10
sleep 0.2
eval "$(xdotool getmouselocation --shell)"
cursor="$X,$Y"
xdotool click 3
wait_for 5 grep -q "^menu shown at $cursor " "$work/demo.log" || fail "no menu at the cursor $cursor"
menu_window() {
  local w
  for w in $(xdotool search --onlyvisible --class appext-demo 2>/dev/null); do
    xdotool getwindowgeometry "$w" | grep -q "Position: $cursor " && { echo "$w"; return 0; }
  done
  return 1
}
menu_gone() { ! menu_window; }
wait_for 5 menu_window || fail "no menu window on the screen at $cursor"
echo "tray: right click opened the menu at $cursor"

# A click elsewhere closes it; a double click on the icon runs the default action.
xdotool mousemove 700 600 click 1
wait_for 5 menu_gone || fail "the menu did not close"
xdotool mousemove --window "$icon" 10 10
sleep 0.2
xdotool click --repeat 2 --delay 80 1
wait_for 5 grep -q '^default action' "$work/demo.log" || fail "the double click ran no default action"
wait_for 5 xdotool search --onlyvisible --name 'VerR400 application extension' || fail "the main form did not show"
echo "tray: double click ran the default action and showed the main form"

# Minimised, the window hides in the tray; a double click brings it back in its normal state.
main=$(xdotool search --onlyvisible --name 'VerR400 application extension' | head -1)
main_state() { xprop -id "$main" WM_STATE 2>/dev/null | sed -n 's/.*window state: //p'; }
shown_normal() { [ "$(main_state)" = Normal ] && xdotool search --onlyvisible --name 'VerR400 application extension' | grep -qx "$main"; }
hidden() { ! xdotool search --onlyvisible --name 'VerR400 application extension' | grep -qx "$main"; }
wait_for 5 shown_normal || fail "the main form is not in its normal state before minimising ($(main_state))"
xdotool windowminimize "$main"
wait_for 5 grep -q '^minimised' "$work/demo.log" || fail "minimising reached no OnMinimize"
wait_for 5 hidden || fail "the minimised window did not hide"
xdotool mousemove --window "$icon" 10 10
sleep 0.2
xdotool click --repeat 2 --delay 80 1
wait_for 5 shown_normal || fail "a double click after minimising did not bring the window back normal ($(main_state))"
echo "tray: minimised, then a double click brought the window back normal"

# Closing the window hides it; the icon and the program stay.
xdotool windowactivate --sync "$main" 2>/dev/null || xdotool windowfocus --sync "$main"
xdotool key alt+F4
wait_for 5 grep -q '^closed: hiding' "$work/demo.log" || fail "closing the window did not hide it to the tray"
wait_for 5 hidden || fail "the closed window is still on the screen"
kill -0 "$demo_pid" 2>/dev/null || fail "closing the window ended the demo"
tray_icon appext-demo >/dev/null || fail "the icon went with the closed window"
echo "tray: closing the window left the icon and the program"

# The menu's last entry, Quit, ends the program.
xdotool mousemove --window "$icon" 10 10
sleep 0.2
eval "$(xdotool getmouselocation --shell)"
cursor="$X,$Y"
xdotool click 3
wait_for 5 menu_window || fail "the menu did not open a second time"
# The menu may still be settling on a loaded machine: read its height once it has one.
menu_height() {
  local menu
  menu=$(menu_window) || return 1
  height=$(xdotool getwindowgeometry "$menu" 2>/dev/null | sed -n 's/.*Geometry: [0-9]*x//p')
  [ -n "$height" ]
}
wait_for 5 menu_height || fail "the second menu's size could not be read"
xdotool mousemove $((X + 30)) $((Y + height - 12)) click 1
wait_for 5 grep -q '^menu: quit' "$work/demo.log" || fail "Quit was not chosen"
demo_gone() { ! kill -0 "$demo_pid" 2>/dev/null; }
wait_for 10 demo_gone || fail "the demo did not end after Quit"
wait "$demo_pid" || fail "the demo ended with status $?"
grep -q '^stopped' "$work/demo.log" || fail "the demo did not stop cleanly"
echo "tray: Quit ended the demo"
echo "tray: all checks passed"
