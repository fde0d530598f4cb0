#!/usr/bin/env bash
# The form designer on a virtual display with a window manager, driven as a user would: it
# starts with VerR400 and shows its components on the page "Verrtools"; each is placed on the
# form by choosing its button and clicking (the grid by dragging out its rectangle); the
# inspector sets a DataSource from its list, LinesPerRow (0 refused, then 2), a TrayHint and a
# TrayPopup; a component is moved, another placed and deleted; the form is saved as text and
# as binary, opened again, and the run-time programs read it. Asserts on the designer's log,
# the saved files, the samples' output and the pixels of the palette, and keeps the
# screenshots beside the build: designer.sh BUILD_DIR
set -euo pipefail
. "$(dirname "$0")/lib/start.sh"
. "$(dirname "$0")/lib/display.sh"
time_limit 420 "$@"
build=$(cd "${1:-build/release}" && pwd)
program=$build/designer/designer
package=$build/package/libVerR400.so
host=$build/samples/package-host/package-host
start_work "the designer's log" designer.log designer.err
need_files "$program" "$package" "$host" "$build/tools/pkginfo"
need_display_tools pnmdepth
keep_shots designer

start_display 1280x800x24
start_window_manager

# A library that is no package, given beside the default one: refused with its reason.
notpackage=$(ldd "$program" | awk '/libQt6Core/ {print $3; exit}')
[ -f "$notpackage" ] || fail "no Qt library to offer as a package"
log=$work/designer.log
: >"$log"
"$program" --package "$notpackage" --log "$log" >"$work/designer.out" 2>"$work/designer.err" &
pids+=($!)
designer=$!

# wait_log TEXT: the log gets a line that starts with TEXT (after the lines seen so far).
seen=0
wait_log() {
  for _ in $(seq 300); do
    local line
    line=$(awk -v from="$seen" -v text="$1" 'NR > from && index($0, text) == 1 { print NR; exit }' "$log")
    if [ -n "$line" ]; then
      [ -n "${DESIGNER_TRACE:-}" ] && echo "$SECONDS $1" >&2
      seen=$line
      return 0
    fi
    sleep 0.1
  done
  fail "the log has no line '$1' (after line $seen)"
}
logline() { grep -m1 "^$1" "$log"; }
# shot NAME: the whole screen as NAME.png, and as the picture the checks below read.
shot() {
  sleep 0.5  # let it paint
  xwd -root -silent | xwdtopnm 2>/dev/null | pnmdepth 255 >"$work/shot.ppm"
  pnmtopng <"$work/shot.ppm" >"$shots/$1.png"
}
# pixel X Y: "R G B" of the screen's pixel.
pixel() { pamcut -left "$1" -top "$2" -width 1 -height 1 "$work/shot.ppm" | pnmtoplainpnm | tail -n +4 | xargs; }
window_of() {  # window_of TITLE-REGEX
  { timeout 30 xdotool search --sync --onlyvisible --name "$1" 2>/dev/null || true; } | head -1
}
origin() {  # origin WINDOW: "X Y" of its inside on the screen, where the pointer goes for 0 0
  xdotool mousemove --window "$1" 0 0
  xdotool getmouselocation --shell | awk -F= '/^X=/{x=$2} /^Y=/{y=$2} END {print x, y}'
}
click() {  # click WINDOW X Y: a left click at that point of the window's inside
  # (no --sync: it waits for a movement that does not come when the pointer is there already)
  xdotool mousemove --window "$1" "$2" "$3" sleep 0.05 click 1
  sleep 0.2
}
drag() {  # drag WINDOW X1 Y1 X2 Y2
  xdotool mousemove --window "$1" "$2" "$3" mousedown 1
  sleep 0.1
  xdotool mousemove --window "$1" $(( ($2 + $4) / 2 )) $(( ($3 + $5) / 2 ))
  sleep 0.1
  xdotool mousemove --window "$1" "$4" "$5"
  sleep 0.1
  xdotool mouseup 1
  sleep 0.2
}

wait_log "loaded libVerR400.so:"
wait_log "error: $(basename "$notpackage") is not a package"
[ -n "$(window_of "^Error$")" ] || fail "no error box for the library that is no package"
shot not-a-package
xdotool key Return
wait_log "ready"
main=$(window_of "^Designer - ")
inspector=$(window_of "^Object Inspector$")
form=$(window_of "^Form1$")
[ -n "$main" ] && [ -n "$inspector" ] && [ -n "$form" ] || fail "the designer's three windows are not all there"

# The palette: a page "Verrtools" with one bitmap per component that the package's units
# register (their Register procedures are the package's exports), all from the package.
registers=$("$build/tools/pkginfo" "$package" | grep -c '::Register()$')
verrtools=$(logline "palette Verrtools:" | sed 's/^palette Verrtools://')
read -r -a classes <<<"$verrtools"
expect "components on Verrtools (the package registers $registers)" "${#classes[@]}" -eq "$registers"
grep -q "TVerrDbGrid" <<<"$verrtools" && expect "components on Verrtools" "${#classes[@]}" -eq 3
for c in "${classes[@]}"; do [[ "$c" == *"(bitmap)" ]] || fail "$c has no bitmap of the package"; done
expect "pages" "$(grep -c '^palette ' "$log")" -ge 3
classes=("${classes[@]%(bitmap)}")

tab() {  # tab NAME: chooses the palette page
  local at
  [ "$(grep '^page ' "$log" | tail -1)" = "page $1" ] && return 0
  at=$(logline "tab $1 " | awk '{print $(NF - 1), $NF}')
  [ -n "$at" ] || fail "no tab $1"
  click "$main" $at
  wait_log "page $1"
}
button_x() { echo $((44 + 31 * $1 + 15)); }
place() {  # place PAGE INDEX CLASS X Y [X2 Y2]: chooses the button and clicks (or drags) on the form
  click "$main" "$(button_x "$2")" 71
  wait_log "chose $3"
  if [ $# -gt 5 ]; then drag "$form" "$4" "$5" "$6" "$7"; else click "$form" "$4" "$5"; fi
  wait_log "placed "
}

tab Verrtools
read -r mx my < <(origin "$main")
shot palette-verrtools
# Each button shows its picture with the picture's bottom-left colour left out: the face of
# the button shows in the corners of the application extension's white square, and its red
# cross is there.
for i in "${!classes[@]}"; do
  x0=$((mx + 44 + 31 * i)) y0=$((my + 56))
  face=$(pixel $((x0 + 3)) $((y0 + 3)))
  [ "$face" != "255 255 255" ] || fail "no button face at ${classes[i]}"
  if [ "${classes[i]}" = TVerrAppExt ]; then
    [ "$(pixel $((x0 + 6)) $((y0 + 6)))" = "$face" ] || fail "the extension's white ground is not transparent"
    reds=0
    for dx in 9 12 15 18 21; do [ "$(pixel $((x0 + dx)) $((y0 + 15)))" = "255 0 0" ] && reds=$((reds + 1)); done
    expect "red across the extension's cross" "$reds" -ge 2
  fi
done

# The class name is the button's hint.
xdotool windowactivate --sync "$main"
xdotool mousemove --window "$main" $(button_x 1) 90
sleep 0.3
xdotool mousemove --window "$main" $(button_x 1) 71
sleep 0.2
xdotool mousemove --window "$main" $(( $(button_x 1) + 1 )) 72
sleep 1.5
shot palette-hint
expect "the hint's ground below the button" "$(count $((mx + 44)) $((my + 88)) 220 40 255 255 220)" -gt 300

# Each component on the form: the grid by dragging out its rectangle.
declare -A name_of
for i in "${!classes[@]}"; do
  case "${classes[i]}" in
    TVerrAppExt) place Verrtools "$i" TVerrAppExt 20 20 ;;
    TVerrRecordView) place Verrtools "$i" TVerrRecordView 20 60 ;;
    TVerrDbGrid) place Verrtools "$i" TVerrDbGrid 20 200 400 330 ;;
    *) fail "an unexpected component ${classes[i]}" ;;
  esac
  name_of[${classes[i]}]=$(tail -n +1 "$log" | grep '^placed ' | tail -1 | sed 's/^placed \([^:]*\):.*/\1/')
done
[ "${name_of[TVerrAppExt]}" = VerrAppExt1 ] || fail "the extension is named ${name_of[TVerrAppExt]}"
[ "${name_of[TVerrRecordView]}" = VerrRecordView1 ] || fail "the record view is named ${name_of[TVerrRecordView]}"
# The data access of the package's run-time sample: a database, its table, a data source.
tab "Data Access"
place "Data Access" 0 TDataSource 420 20
place "Data Access" 1 TSQLiteDatabase 460 20
place "Data Access" 2 TSQLiteTable 500 20
tab Standard
place Standard 0 TPopupMenu 500 60
shot placed

# row COMPONENT PROPERTY: the property's place in the inspector's last list for the component
# (its properties or its events, whichever it showed last).
row() {
  grep -E "^(properties|events) of $1:" "$log" | tail -1 | sed -E "s/^(properties|events) of $1://" | tr ' ' '\n' |
    grep -v '^$' | grep -n -x -m1 "$2" | cut -d: -f1 | awk '{print $1 - 1}' || true
}
rows_top=46  # the inspector's rows start below its name line and tabs, 18 pixels each
# edit COMPONENT PROPERTY TEXT: goes to the first row (Ctrl+Home), down to the property, types.
edit() {
  local index
  index=$(row "$1" "$2")
  [ -n "$index" ] || fail "no property $2 of $1"
  click "$inspector" 200 $((rows_top + 9))
  xdotool key ctrl+Home
  [ "$index" -gt 0 ] && xdotool key --delay 15 $(for ((k = 0; k < index; k++)); do echo Down; done)
  sleep 0.2
  xdotool key ctrl+a
  xdotool type --delay 20 "$3"
  xdotool key Return
}
# set COMPONENT PROPERTY TEXT: edit, and the log tells the value taken.
set_value() {
  edit "$@"
  wait_log "set $1.$2 = $3"
}
events_page() { click "$inspector" 105 34; wait_log "events of $1:"; }
properties_page() { click "$inspector" 45 34; wait_log "properties of $1:"; }

click "$form" 474 34
wait_log "selected SQLiteDatabase1"
set_value SQLiteDatabase1 Name SampleDatabase
click "$form" 514 34
wait_log "selected SQLiteTable1"
set_value SQLiteTable1 Name People
set_value People Database SampleDatabase
set_value People TableName people
click "$form" 434 34
wait_log "selected DataSource1"
set_value DataSource1 Name PeopleSource
set_value PeopleSource DataSet People
events_page PeopleSource
set_value PeopleSource OnStateChange PeopleStateChange
set_value PeopleSource OnDataChange PeopleDataChange
properties_page PeopleSource

# The record view's DataSource, chosen from its list.
click "$form" 100 100
wait_log "selected VerrRecordView1"
index=$(row VerrRecordView1 DataSource)
read -r iw _ < <(xdotool getwindowgeometry --shell "$inspector" | awk -F= '/^WIDTH=/{print $2}')
click "$inspector" 200 $((rows_top + 18 * index + 9))
click "$inspector" $((iw - 9)) $((rows_top + 18 * index + 9))
wait_log "choices DataSource: 2"
xdotool key Down Down Return
wait_log "set VerrRecordView1.DataSource = PeopleSource"
shot record-view-datasource
set_value VerrRecordView1 Name PeopleView

# A component moved by dragging it.
drag "$form" 100 100 130 110
wait_log "bounds PeopleView 50 70"

if [ -n "${name_of[TVerrDbGrid]:-}" ]; then
  grid=${name_of[TVerrDbGrid]}
  click "$form" 200 280
  wait_log "selected $grid"
  edit "$grid" LinesPerRow 0
  wait_log "refused $grid.LinesPerRow = 0: "
  shot lines-per-row-refused
  box=$(window_of "^Error$")
  [ -n "$box" ] || fail "no error box for LinesPerRow 0"
  xdotool key Return
  sleep 0.5
  set_value "$grid" LinesPerRow 2
  set_value "$grid" DataSource PeopleSource
fi

# The extension: a number that does not parse is refused, the hint and the popup are set.
click "$form" 34 34
wait_log "selected VerrAppExt1"
edit VerrAppExt1 HintPause 12x
wait_log "refused VerrAppExt1.HintPause = 12x: '12x' is not a valid integer value"
[ -n "$(window_of "^Error$")" ] || fail "no error box for HintPause 12x"
xdotool key Return
sleep 0.5
set_value VerrAppExt1 TrayHint "Designed here"
set_value VerrAppExt1 TrayPopup PopupMenu1
set_value VerrAppExt1 Name AppExt
shot extension-set

# Another record view, placed and deleted again.
tab Verrtools
for i in "${!classes[@]}"; do [ "${classes[i]}" = TVerrRecordView ] && rv=$i; done
place Verrtools "$rv" TVerrRecordView 380 120 540 200
grep '^placed ' "$log" | tail -1 | grep -q '^placed VerrRecordView1: TVerrRecordView 380 120 160 80$' ||
  fail "the new record view is not VerrRecordView1 on the dragged rectangle: $(grep '^placed ' "$log" | tail -1)"
xdotool key Delete
wait_log "selected Form1"

# save_as FILE: through the Save As button and the file dialog.
save_as() {
  click "$main" 296 16
  dialog=$(window_of "^Save Form As$")
  [ -n "$dialog" ] || fail "no file dialog"
  sleep 0.3
  xdotool type --delay 10 "$1"
  xdotool key Return
}
save_as "$work/designed.dfm"
wait_log "saved $work/designed.dfm as text"
text=$work/designed.dfm
cp "$text" "$shots/designed.dfm"
head -1 "$text" | grep -q '^object Form1: TForm' || fail "the text form starts with: $(head -1 "$text")"
has() { tr -d '\r' <"$text" | grep -qx -- "$1" || fail "no '$1' in the text form"; }
has "  object AppExt: TVerrAppExt"
has "    TrayHint = 'Designed here'"
has "    TrayPopup = PopupMenu1"
tr -d '\r' <"$text" | grep -A12 -x "  object AppExt: TVerrAppExt" | grep -qx "    Top = 20" ||
  fail "the extension's place is not in the text form"
has "  object PeopleView: TVerrRecordView"
has "    DataSource = PeopleSource"
has "    Left = 50"
has "  object PeopleSource: TDataSource"
has "    DataSet = People"
has "    OnStateChange = PeopleStateChange"
has "    OnDataChange = PeopleDataChange"
has "  object People: TSQLiteTable"
has "    Database = SampleDatabase"
has "    TableName = 'people'"
has "  object SampleDatabase: TSQLiteDatabase"
grep -q "VerrRecordView1" "$text" && fail "the deleted record view is in the text form"
grep -q "^  Visible" "$text" && fail "the design form's own showing is stored"
if [ -n "${name_of[TVerrDbGrid]:-}" ]; then
  has "    LinesPerRow = 2"
fi


# Binary: the switch, then Save As again; a resource header, then the binary form data.
click "$main" 388 16
wait_log "format binary"
save_as "$work/designed-binary.dfm"
wait_log "saved $work/designed-binary.dfm as binary"
binary=$work/designed-binary.dfm
[ "$(head -c 2 "$binary" | od -An -tx1 | xargs)" = "ff 0a" ] || fail "the binary form has no resource header"
grep -q "TPF0" "$binary" || fail "no binary form data"
grep -aq "Designed here" "$binary" || fail "no TrayHint in the binary form"

# A new form, then the binary file opened through the dialog.
click "$main" 44 16
wait_log "new form"
click "$main" 128 16
dialog=$(window_of "^Open Form$")
[ -n "$dialog" ] || fail "no open dialog"
sleep 0.3
xdotool type --delay 10 "$binary"
xdotool key Return
wait_log "opened $binary as binary: "
components=$(grep "^opened $binary" "$log" | sed 's/.*: \([0-9]*\) components/\1/')
expect "components opened" "$components" -eq $((${#classes[@]} + 4))
shot reopened
form=$(window_of "^Form1$")
[ -n "$form" ] || fail "no form window after opening"
click "$form" 100 100
wait_log "selected PeopleView"

# Unsaved changes: a change, then New asks; Escape keeps the form.
click "$form" 300 380
wait_log "selected Form1"
edit Form1 Caption "Changed"
wait_log "set Form1.Caption = Changed"
click "$main" 44 16
wait_log "asking to save changes"
shot unsaved-question
xdotool key Escape
wait_log "asked to save changes: cancel"
[ -n "$(window_of "^Changed$")" ] || fail "the changed form is gone after Cancel"

# An event's handler by name, on the inspector's second page, kept in the form file.
# The extension's icon is where it was placed: the form file keeps its Left and Top.
click "$form" 34 34
wait_log "selected AppExt"
events_page AppExt
set_value AppExt OnTrayDefault TrayDefault
save_as "$work/events.dfm"
wait_log "saved $work/events.dfm as binary"
"$build/tools/formconv" "$work/events.dfm" >"$work/events.txt" 2>&1 || fail "formconv: $(cat "$work/events.txt")"
grep -q "^    OnTrayDefault = TrayDefault" "$work/events.txt" || fail "no handler in the form file: $(cat "$work/events.txt")"
grep -q "^  Caption = 'Changed'" "$work/events.txt" || fail "no caption in the form file"

# Closing with unsaved changes asks; No closes without saving.
properties_page AppExt
set_value AppExt TrayHint "Not saved"
xdotool windowactivate --sync "$main" key --clearmodifiers alt+F4
wait_log "asking to save changes"
sleep 0.5
xdotool key alt+n
wait_log "asked to save changes: no"
for _ in $(seq 50); do kill -0 "$designer" 2>/dev/null || break; sleep 0.1; done
kill -0 "$designer" 2>/dev/null && fail "the designer did not close"
grep -aq "Not saved" "$work/events.dfm" && fail "the unsaved change was written"

# The package's run-time sample opens the form on the sample database: every component is
# there, the first person shows, the extension has the hint from the form.
"$host" --form "$text" --log "$work/host.log" >"$work/host.out" 2>&1 &
pids+=($!)
host_pid=$!
for _ in $(seq 80); do grep -q "^opened: " "$work/host.log" 2>/dev/null && break; sleep 0.1; done
grep -q "^started: .*hint Designed here\|^started: .*hint 'Designed here'" "$work/host.log" ||
  fail "the host did not start with the hint: $(cat "$work/host.log" "$work/host.out")"
grep -q "^opened: " "$work/host.log" || fail "the host opened no record: $(cat "$work/host.log" "$work/host.out")"
for c in "AppExt TVerrAppExt" "PeopleView TVerrRecordView" "PeopleSource TDataSource" "People TSQLiteTable" \
         "SampleDatabase TSQLiteDatabase" "PopupMenu1 TPopupMenu"; do
  grep -qx "component: $c" "$work/host.log" || fail "the host has no $c: $(cat "$work/host.log")"
done
sleep 1
shot host-opened
kill "$host_pid" 2>/dev/null || true

echo "designer.sh: placed, set, saved as text and binary, opened again and read by the samples; screenshots in $shots"
