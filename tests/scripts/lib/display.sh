# Sourced by the scripts that drive a program on a virtual display, after lib/start.sh
# (fail, work: the private folder, pids: what to stop at the end); shot and key also need
# main (the program's window) and shots (where the screenshots are kept).

# need_display_tools [TOOL...]: the display, the window manager, xdotool and the picture
# tools the checks below use, and the script's own.
need_display_tools() {
  need_tools Xvfb openbox xdotool xwd xwdtopnm pamcut pnmtoplainpnm pnmtopng "$@"
}
# keep_shots NAME: the screenshots go to BUILD/NAME-shots (shots).
keep_shots() {
  shots=$build/$1-shots
  mkdir -p "$shots"
}

# start_display GEOMETRY: Xvfb on a free display, which it names once it is ready.
start_display() {
  Xvfb -displayfd 3 -screen 0 "$1" -nolisten tcp 3>"$work/display" 2>"$work/xvfb.log" &
  pids+=($!)
  for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.1; done
  [ -s "$work/display" ] || fail "Xvfb did not start: $(cat "$work/xvfb.log")"
  export DISPLAY=:$(cat "$work/display")
}
start_window_manager() {
  openbox >"$work/openbox.log" 2>&1 &
  pids+=($!)
  sleep 0.5
}
# shot NAME: the window's inside as NAME.png, and as a picture the checks read.
shot() {
  sleep 0.4  # let it paint
  xwd -id "$main" -silent | xwdtopnm 2>/dev/null >"$work/shot.ppm"
  pnmtopng <"$work/shot.ppm" >"$shots/$1.png"
}
# count X Y W H R G B: pixels of that colour (each channel within 24) in the rectangle.
count() {
  pamcut -left "$1" -top "$2" -width "$3" -height "$4" "$work/shot.ppm" | pnmtoplainpnm |
    awk -v r="$5" -v g="$6" -v b="$7" 'NR > 3 { for (i = 1; i <= NF; i++) v[n++] = $i }
      END { c = 0; for (i = 0; i + 2 < n; i += 3)
              if ((v[i]-r)^2 < 576 && (v[i+1]-g)^2 < 576 && (v[i+2]-b)^2 < 576) c++
            print c }'
}
# dark X Y W H: pixels of text (all channels below 100) in the rectangle.
dark() {
  pamcut -left "$1" -top "$2" -width "$3" -height "$4" "$work/shot.ppm" | pnmtoplainpnm |
    awk 'NR > 3 { for (i = 1; i <= NF; i++) v[n++] = $i }
      END { c = 0; for (i = 0; i + 2 < n; i += 3) if (v[i] < 100 && v[i+1] < 100 && v[i+2] < 100) c++; print c }'
}
expect() {  # expect WHAT ACTUAL OP LIMIT
  [ "$2" "$3" "$4" ] || fail "$1: $2, expected $3 $4"
}
# key KEY...: the keys to the program's window, activated first.
key() {
  xdotool windowactivate --sync "$main" 2>/dev/null || xdotool windowfocus --sync "$main"
  xdotool key "$@"
}
# tray_icon CLASS: the window of that class that sits in the notification area (the small
# one, at most 48 x 48, that the tray embeds).
tray_icon() {
  local w geometry
  for w in $(xdotool search --onlyvisible --class "$1" 2>/dev/null); do
    geometry=$(xdotool getwindowgeometry "$w" | sed -n 's/.*Geometry: //p')
    if [ "${geometry%x*}" -le 48 ] && [ "${geometry#*x}" -le 48 ]; then echo "$w"; return 0; fi
  done
  return 1
}
