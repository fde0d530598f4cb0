# Sourced by the benchmarks that time a windowed program as its user sees it: from outside,
# by screenshots of the virtual display (xwd, netpbm), without help from the program.
#
#   screen_area X Y W H     the part of the screen watched (a grid's rows, say); the window
#                           fills the screen, so these are the window's own coordinates
#   screen_frame            one screenshot of that area: frame_us (when it was taken, from
#                           EPOCHREALTIME), frame_hash, and the picture in $screen_dir/frame.ppm
#   screen_ink              pixels of text (all channels below 100) in the last frame
#   screen_settle START_US QUIET_MS TIMEOUT_MS [MIN_INK [BASE_HASH]]
#                           waits until the area has stopped changing for QUIET_MS, shows at
#                           least MIN_INK pixels of text and differs from BASE_HASH; prints the
#                           milliseconds from START_US to the first frame that showed the final
#                           picture (settled_hash holds its hash). False after TIMEOUT_MS,
#                           or once the process settle_pid (where set) has ended.
#
# A frame costs one xwd and three filters, 15 to 70 ms depending on the machine's load: that is
# the resolution of every figure taken this way, and it is printed by screen_resolution.
screen_dir=${screen_dir:-$(mktemp -d)}
screen_frames=0 screen_spent_us=0

screen_area() { screen_x=$1 screen_y=$2 screen_w=$3 screen_h=$4; }

now_us() { local t=$EPOCHREALTIME; echo "${t/./}"; }

screen_frame() {
  local t=$EPOCHREALTIME
  frame_us=${t/./}
  xwd -root -silent 2>/dev/null | xwdtopnm 2>/dev/null |
    pamcut -left "$screen_x" -top "$screen_y" -width "$screen_w" -height "$screen_h" >"$screen_dir/frame.ppm" 2>/dev/null
  frame_hash=$(md5sum <"$screen_dir/frame.ppm")
  frame_hash=${frame_hash%% *}
  t=$EPOCHREALTIME
  screen_frames=$((screen_frames + 1)) screen_spent_us=$((screen_spent_us + ${t/./} - frame_us))
}

screen_ink() {
  ppmtopgm "$screen_dir/frame.ppm" 2>/dev/null | pgmhist -machine 2>/dev/null |
    awk '$1 < 100 { s += $2 } END { print s + 0 }'
}

screen_settle() {
  local start=$1 quiet=$(($2 * 1000)) timeout=$(($3 * 1000)) min_ink=${4:-0} base=${5:-}
  local last= first=0 good=0
  while :; do
    screen_frame
    if [ "$frame_hash" != "$last" ]; then
      last=$frame_hash first=$frame_us good=1
      [ -z "$base" ] || [ "$frame_hash" != "$base" ] || good=0
      if [ $good = 1 ] && [ "$min_ink" -gt 0 ] && [ "$(screen_ink)" -lt "$min_ink" ]; then good=0; fi
    elif [ $good = 1 ] && [ $((frame_us - first)) -ge $quiet ]; then
      settled_hash=$frame_hash
      echo $(((first - start) / 1000))
      return 0
    fi
    [ $((frame_us - start)) -lt $timeout ] || return 1
    [ -z "${settle_pid:-}" ] || kill -0 "$settle_pid" 2>/dev/null || return 1
  done
}

# screen_shot FILE.png: the whole screen, kept to be looked at.
screen_shot() { xwd -root -silent | xwdtopnm 2>/dev/null | pnmtopng >"$1" 2>/dev/null; }

# The mean cost of a frame so far, in ms.
screen_resolution() { [ $screen_frames -gt 0 ] && echo $((screen_spent_us / screen_frames / 1000)) || echo 0; }
