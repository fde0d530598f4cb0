#!/usr/bin/env bash
# Starts Codeprism as a user does (the command with no arguments) on a virtual display,
# checks the window's size, that Alt letters without a taker type nothing, drives one
# conversion from the keyboard alone, and keeps screenshots beside the build:
#   window.sh BUILD_DIR
set -euo pipefail
. "$(dirname "$0")/lib/start.sh"
. "$(dirname "$0")/lib/display.sh"
time_limit 120 "$@"
build=$(cd "${1:-build/release}" && pwd)
root=$(cd "$(dirname "$0")/../.." && pwd)
start_work

program=$build/app/codeprism
need_files "$program"
need_tools Xvfb xdotool xwd xwdtopnm pnmtopng
shots=$build/window-shots
mkdir -p "$shots"

# Xvfb picks a free display and says which once it is ready.
start_display 1024x600x24

window() { timeout 10 xdotool search --sync --onlyvisible --name "^$1\$" 2>/dev/null | head -1; }
gone() {
  for _ in $(seq 100); do
    xdotool search --onlyvisible --name "^$1\$" >/dev/null 2>&1 || return 0
    sleep 0.1
  done
  fail "the $1 window stayed open"
}
shot() { xwd -id "$1" -silent | xwdtopnm 2>/dev/null | pnmtopng >"$shots/$2.png"; }
# Without a window manager a window takes the focus on its own time (a dialog as it opens,
# the main window back from a closed dialog); a key that comes before that is lost.
focus() {
  xdotool windowfocus --sync "$1"
  sleep 0.3
}
keys() {
  focus "$main"
  xdotool key "$@"
}

cp "$root/samples/hello.pas" "$work/hello.pas"
(cd "$work" && exec "$program") >"$work/program.log" 2>&1 &
pids+=($!)
main=$(window Codeprism)
[ -n "$main" ] || fail "no window named Codeprism: $(cat "$work/program.log")"
size=$(xwininfo -id "$main" | awk '/Width:/ { w = $2 } /Height:/ { h = $2 } END { print w "x" h }')
[ "$size" = 574x244 ] || fail "client area $size, not 574x244"
sleep 0.3  # let it paint
shot "$main" start

# Alt with a letter that no control takes, or whose control is disabled (Convert, before a
# source is chosen), types nothing into the focused box: the notice reaches the page as it is.
keys alt+c
xdotool key End alt+h alt+z

keys alt+i
dialog=$(window Open)
[ -n "$dialog" ] || fail "Alt+I opened no file dialog"
shot "$dialog" open-dialog
focus "$dialog"
xdotool type --delay 5 "$work/hello.pas"
xdotool key Return
gone Open

page=$work/hello_pas.HTM
keys alt+h
for _ in $(seq 50); do [ -s "$page" ] && break; sleep 0.1; done
[ "$(head -c 12 "$page" 2>/dev/null)" = "<HTML><HEAD>" ] || fail "Alt+H wrote no page to $page"
grep -qF 'Copyright 1997 ...</CENTER>' "$page" || fail "the notice changed on its way into the page: $(grep -o '<CENTER>.*</CENTER>' "$page")"
[ "$(head -c 12 "$page")" = "<HTML><HEAD>" ] || fail "the page does not start as a page"
sleep 0.3
shot "$main" converted

# Converting again asks first; N answers No and the page stays as it was.
before=$(md5sum <"$page")
keys alt+h
question=$(window Confirm)
[ -n "$question" ] || fail "no question before replacing the page"
sleep 0.3
shot "$question" overwrite-question
focus "$question"
xdotool key n
gone Confirm
[ "$(md5sum <"$page")" = "$before" ] || fail "answering No changed the page"

# The source typed as its own destination is refused, with no question, and stays as it was.
source_before=$(md5sum <"$work/hello.pas")
keys alt+d
xdotool key ctrl+a
xdotool type --delay 5 "$work/hello.pas"
keys alt+h
box=""
for _ in $(seq 50); do
  box=$(xdotool search --onlyvisible --name '^Codeprism$' 2>/dev/null | grep -vx "$main" | head -1 || true)
  [ -n "$box" ] && break
  sleep 0.1
done
[ -n "$box" ] || fail "no message refusing the source as its own destination"
sleep 0.3
shot "$box" source-refused
focus "$box"
xdotool key Return
gone_box() { for _ in $(seq 50); do xdotool search --onlyvisible --name '^Codeprism$' 2>/dev/null | grep -qvx "$main" || return 0; sleep 0.1; done; fail "the message stayed open"; }
gone_box
[ "$(md5sum <"$work/hello.pas")" = "$source_before" ] || fail "the source was replaced by its page"

echo "window.sh: window, keys and conversion fine; screenshots in $shots"
