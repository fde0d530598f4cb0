#!/usr/bin/env bash
# The form designer on a virtual display with a window manager and a tray, driven as a user
# would. Without a display it says so; installed, it loads the package installed beside it.
# It starts with VerR400 and shows every component of the platform and the package on its
# palette, each with a picture of its own; F11 brings the closed inspector back. On a page of
# a page control a panel takes one of every palette component; a label is selected again
# by a click, typing left by a click or by Save is set; undo and redo go back and forth to
# the saved state; three buttons are aligned, copied and pasted into a second designer's
# form; a popup menu gets nested items for the application extension's tray, the database
# grid its columns; the form is saved as text and as binary, opened again, and the package
# host runs it on the sample database with its tray menu. Asserts on the designer's log, the
# saved files, the host's log and pixels of the screen, and keeps the screenshots beside the
# build: designer.sh BUILD_DIR
set -euo pipefail
. "$(dirname "$0")/lib/start.sh"
. "$(dirname "$0")/lib/display.sh"
time_limit 900 "$@"
build=$(cd "${1:-build/release}" && pwd)
program=$build/designer/designer
package=$build/package/libVerR400.so
host=$build/samples/package-host/package-host
start_work "the designers' logs" designer.log designer.err second.log
need_files "$program" "$package" "$host" "$build/tools/pkginfo"
need_display_tools trayer pnmdepth cmake
keep_shots designer
rm -f "$shots"/*.png

# ---- Without a display, or with one that is not there: one line and status 2, no abort,
# from every windowed program.
free_display=":$((4000 + RANDOM % 4000))"
while [ -e "/tmp/.X11-unix/X${free_display#:}" ]; do free_display=":$((4000 + RANDOM % 4000))"; done
for windowed in "$program" "$host" "$build/app/codeprism" "$build/samples/appext-demo/appext-demo" \
                "$build/samples/record-viewer/record-viewer" "$build/samples/grid-demo/grid-demo"; do
  for display in unset "$free_display"; do
    status=0
    if [ "$display" = unset ]; then
      env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM "$windowed" >"$work/nodisplay.out" 2>"$work/nodisplay.err" || status=$?
    else
      env -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM DISPLAY="$display" "$windowed" >"$work/nodisplay.out" 2>"$work/nodisplay.err" ||
        status=$?
    fi
    [ "$status" -eq 2 ] || fail "$(basename "$windowed") with DISPLAY $display ended with status $status"
    [ "$(wc -l <"$work/nodisplay.err")" -eq 1 ] && grep -q "there is no display" "$work/nodisplay.err" ||
      fail "$(basename "$windowed") with DISPLAY $display said: $(cat "$work/nodisplay.err")"
  done
done

start_display 1280x800x24
start_window_manager
trayer --edge top --align right --widthtype pixel --width 120 --height 32 --SetDockType true \
  --transparent false >"$work/trayer.log" 2>&1 &
pids+=($!)

log=$work/designer.log
# wait_log TEXT [LOG]: the log gets a line that starts with TEXT (after the lines seen so far).
declare -A seen
wait_log() {
  local file=${2:-$log}
  for _ in $(seq 300); do
    local line
    line=$(awk -v from="${seen[$file]:-0}" -v text="$1" 'NR > from && index($0, text) == 1 { print NR; exit }' "$file" 2>/dev/null || true)
    if [ -n "$line" ]; then
      [ -n "${DESIGNER_TRACE:-}" ] && echo "$SECONDS $1" >&2
      seen[$file]=$line
      return 0
    fi
    sleep 0.1
  done
  fail "the log $(basename "$file") has no line '$1' (after line ${seen[$file]:-0})"
}
last_log() { grep "^$1" "${2:-$log}" | tail -1; }
# screen NAME: the whole screen as NAME.png, and as the picture the checks below read.
screen() {
  sleep 0.5  # let it paint
  xwd -root -silent | xwdtopnm 2>/dev/null | pnmdepth 255 >"$work/shot.ppm"
  pnmtopng <"$work/shot.ppm" >"$shots/$1.png"
}
pixel() { pamcut -left "$1" -top "$2" -width 1 -height 1 "$work/shot.ppm" | pnmtoplainpnm | tail -n +4 | xargs; }
crop_sum() { pamcut -left "$1" -top "$2" -width "$3" -height "$4" "$work/shot.ppm" | pnmtoplainpnm | tail -n +4 | md5sum | cut -c1-12; }
window_of() {  # window_of TITLE-REGEX
  { timeout 30 xdotool search --sync --onlyvisible --name "$1" 2>/dev/null || true; } | head -1
}
origin() {  # origin WINDOW: "X Y" of its inside on the screen, where the pointer goes for 0 0
  xdotool mousemove --window "$1" 0 0
  xdotool getmouselocation --shell | awk -F= '/^X=/{x=$2} /^Y=/{y=$2} END {print x, y}'
}
click() {  # click WINDOW X Y [BUTTON]: a click at that point of the window's inside
  xdotool mousemove --window "$1" "$2" "$3" sleep 0.05 click "${4:-1}"
  sleep 0.25
}
drag() {  # drag WINDOW X1 Y1 X2 Y2
  xdotool mousemove --window "$1" "$2" "$3" mousedown 1
  sleep 0.1
  xdotool mousemove --window "$1" $(( ($2 + $4) / 2 )) $(( ($3 + $5) / 2 ))
  sleep 0.1
  xdotool mousemove --window "$1" "$4" "$5"
  sleep 0.1
  xdotool mouseup 1
  sleep 0.25
}
# On the design form, in its client area's coordinates: below its menu bar once it has one,
# which makes the window higher than the form's Height (600) by the bar's.
form_top=0
update_form_top() {
  sleep 0.3
  form_top=$(( $(xdotool getwindowgeometry "$form" | sed -n 's/.*Geometry: [0-9]*x//p') - 600 ))
}
fclick() { click "$form" "$1" $(($2 + form_top)); }
fdrag() { drag "$form" "$1" $(($2 + form_top)) "$3" $(($4 + form_top)); }
fdouble() { xdotool mousemove --window "$form" "$1" $(($2 + form_top)) click --repeat 2 --delay 80 1; }
keys() {  # keys WINDOW KEY...: the keys to that window, activated first
  xdotool windowactivate --sync "$1" 2>/dev/null || true
  sleep 0.1
  xdotool key --clearmodifiers "${@:2}"
  sleep 0.25
}

# ---- Installed: the package installed beside the designer, not the build's.
prefix=$work/prefix
cmake --install "$build" --prefix "$prefix" >"$work/install.log" 2>&1 || fail "cmake --install: $(tail -3 "$work/install.log")"
installed=$(find "$prefix" -name libVerR400.so | head -1)
[ -n "$installed" ] || fail "the package was not installed"
"$prefix/bin/designer" --log "$work/installed.log" >/dev/null 2>"$work/installed.err" &
pids+=($!)
wait_log "ready" "$work/installed.log"
grep -qx "package file $installed" "$work/installed.log" ||
  fail "the installed designer loaded $(grep '^package file' "$work/installed.log")"
close_designer() {  # close_designer PID: Alt+F4 on its main window until it has gone
  local w
  for _ in 1 2 3; do
    w=$(window_of '^Designer - ')
    [ -n "$w" ] && keys "$w" alt+F4
    for _ in $(seq 30); do kill -0 "$1" 2>/dev/null || return 0; sleep 0.1; done
  done
  return 1
}
sleep 0.5
close_designer "${pids[-1]}" || fail "the installed designer did not close"

# ---- The designer, with a library that is no package beside the default one.
notpackage=$(ldd "$program" | awk '/libQt6Core/ {print $3; exit}')
: >"$log"
"$program" --package "$notpackage" --log "$log" >"$work/designer.out" 2>"$work/designer.err" &
pids+=($!)
designer=$!
wait_log "loaded libVerR400.so:"
wait_log "error: $(basename "$notpackage") is not a package"
[ -n "$(window_of "^Error$")" ] || fail "no error box for the library that is no package"
screen not-a-package
xdotool key Return
wait_log "ready"
main=$(window_of "^Designer - ")
inspector=$(window_of "^Object Inspector$")
form=$(window_of "^Form1$")
[ -n "$main" ] && [ -n "$inspector" ] && [ -n "$form" ] || fail "the designer's three windows are not all there"
buttons_y=$(last_log "palette buttons at " | awk '{print $NF}')

# ---- The palette: every page of the platform's components and the package's, a picture each.
pages=(Standard Additional Win32 "Data Access" "Data Controls" Dialogs Verrtools)
declare -A page_classes
for p in "${pages[@]}"; do
  line=$(last_log "palette $p:") || fail "no palette page $p"
  page_classes[$p]=${line#palette $p: }
done
for c in TMainMenu TPopupMenu TLabel TEdit TMemo TButton TCheckBox TRadioButton TListBox TComboBox TGroupBox TPanel \
         TScrollBar TPageControl TDBGrid TSQLiteDatabase TSQLiteTable TSQLiteQuery TPgDatabase TPgTable TPgQuery; do
  grep -q "^palette [^:]*:.* $c\b" "$log" || fail "$c is not on the palette"
done
registers=$("$build/tools/pkginfo" "$package" | grep -c '::Register()$')
read -r -a verrtools <<<"${page_classes[Verrtools]}"
expect "components on Verrtools (the package registers $registers)" "${#verrtools[@]}" -eq "$registers"
for c in "${verrtools[@]}"; do [[ "$c" == *"(bitmap)" ]] || fail "$c has no bitmap of the package"; done

tab() {  # tab NAME: chooses the palette page
  local at
  [ "$(grep '^page ' "$log" | tail -1)" = "page $1" ] && return 0
  at=$(last_log "tab $1 " | awk '{print $(NF - 1), $NF}')
  [ -n "$at" ] || fail "no tab $1"
  click "$main" $at
  wait_log "page $1"
}
button_x() { echo $((44 + 31 * $1 + 15)); }
# index_of PAGE CLASS: the class's place among its page's buttons.
index_of() {
  local i=0 c
  for c in ${page_classes[$1]}; do
    [ "${c%(bitmap)}" = "$2" ] && { echo $i; return 0; }
    i=$((i + 1))
  done
  fail "no $2 on the page $1"
}
page_of() {
  local p
  for p in "${pages[@]}"; do
    for c in ${page_classes[$p]}; do [ "${c%(bitmap)}" = "$1" ] && { echo "$p"; return 0; }; done
  done
  fail "$1 is on no page"
}
# Each page's buttons: no picture twice, none of them the letter tiles of a class without one.
read -r mx my < <(origin "$main")
declare -A pictures
for p in "${pages[@]}"; do
  tab "$p"
  screen "palette-$(echo "$p" | tr ' ' '-')"
  i=0
  for c in ${page_classes[$p]}; do
    sum=$(crop_sum $((mx + 44 + 31 * i + 3)) $((my + buttons_y + 3)) 24 24)
    [ -z "${pictures[$sum]:-}" ] || fail "${c%(bitmap)} has the picture of ${pictures[$sum]}"
    pictures[$sum]=${c%(bitmap)}
    i=$((i + 1))
  done
done
expect "pictures on the palette" "${#pictures[@]}" -ge 32

# ---- F11 brings the inspector back once it is closed, then goes between it and the form.
keys "$inspector" alt+F4
sleep 0.5
[ -z "$(xdotool search --onlyvisible --name '^Object Inspector$' 2>/dev/null)" ] || fail "the inspector did not close"
keys "$form" F11
wait_log "inspector shown"
inspector=$(window_of "^Object Inspector$")
[ -n "$inspector" ] || fail "F11 did not show the inspector"
keys "$inspector" F11
wait_log "form shown"
screen inspector-back


# ---- The inspector's rows, by their place in its last list for the component.
row() {  # row TARGET PROPERTY
  awk -v p="properties of $1:" -v e="events of $1:" \
    'index($0, p) == 1 { last = substr($0, length(p) + 1) } index($0, e) == 1 { last = substr($0, length(e) + 1) }
     END { n = split(last, rows, " "); for (i = 1; i <= n; i++) if (rows[i] == "'"$2"'") { print i - 1; exit } }' "$log"
}
rows_top=46  # the rows start below the component list and the tabs, 18 pixels each
goto_row() {  # goto_row TARGET PROPERTY: the first row (Ctrl+Home), then down to the property
  local index
  index=$(row "$1" "$2")
  [ -n "$index" ] || fail "no property $2 of $1"
  click "$inspector" 200 $((rows_top + 9))
  xdotool key ctrl+Home
  [ "$index" -gt 0 ] && xdotool key --delay 12 $(for ((k = 0; k < index; k++)); do echo Down; done)
  sleep 0.2
}
edit() {  # edit TARGET PROPERTY TEXT: types the value and Enter
  goto_row "$1" "$2"
  xdotool key ctrl+a
  xdotool type --delay 15 "$3"
  xdotool key Return
}
set_value() {  # set_value TARGET PROPERTY TEXT: edit, and the log tells the value taken
  edit "$@"
  wait_log "set $1.$2 = $3"
}
events_page() { click "$inspector" 105 34; wait_log "events of $1:"; }
properties_page() { click "$inspector" 45 34; wait_log "properties of $1:"; }
refused() {  # refused TARGET PROPERTY TEXT MESSAGE: the value refused with its message in a box
  edit "$1" "$2" "$3"
  wait_log "refused $1.$2 = $3: $4"
  [ -n "$(window_of "^Error$")" ] || fail "no error box for $2 = $3"
  xdotool key Return
  sleep 0.4
}

# place CLASS X Y [X2 Y2]: chooses the class's button and clicks (or drags) on the form.
place() {
  local page
  page=$(page_of "$1")
  tab "$page"
  click "$main" "$(button_x "$(index_of "$page" "$1")")" $((buttons_y + 15))
  wait_log "chose $1"
  if [ $# -gt 3 ]; then fdrag "$2" "$3" "$4" "$5"; else fclick "$2" "$3"; fi
  wait_log "placed "
  placed=$(last_log "placed ")
}
name_of() { sed 's/^placed \([^:]*\):.*/\1/' <<<"$1"; }

# ---- A page control on a bigger form, its first page holding a panel.
set_value Form1 Width 968
set_value Form1 Height 600
place TPageControl 8 8 952 584
keys "$main" alt+c p
wait_log "selected TabSheet1"
keys "$main" alt+c p
wait_log "selected TabSheet2"
fclick 40 18  # TabSheet1's tab
wait_log "selected PageControl1"
place TPanel 24 40 936 568
grep -q "^placed Panel1: TPanel .* in TabSheet1 at " <<<"$placed" || fail "the panel is not on the page: $placed"
screen page-and-panel

# ---- One of every palette component into the panel: the controls each on a cell of their
# own, the others as icons along its bottom.
declare -A names
x=40
for c in TLabel TEdit TMemo TButton TCheckBox TRadioButton TListBox TComboBox; do
  place "$c" $x 64 $((x + 96)) 104
  grep -q " in Panel1 at " <<<"$placed" || fail "$c is not in the panel: $placed"
  names[$c]=$(name_of "$placed")
  x=$((x + 112))
done
x=40
for c in TScrollBar TGroupBox TPanel TSpeedButton TTabControl TPageControl; do
  place "$c" $x 120 $((x + 96)) 160
  grep -q " in Panel1 at " <<<"$placed" || fail "$c is not in the panel: $placed"
  names[$c]=$(name_of "$placed")
  x=$((x + 112))
done
place TDBGrid 40 176 336 376
place TVerrDbGrid 352 176 648 376
place TVerrRecordView 664 176 928 376
for c in TDBGrid TVerrDbGrid TVerrRecordView; do grep -q "^placed ${c#T}1: $c .* in Panel1 " "$log" || fail "no $c in the panel"; done
x=40
declare -A icon_x
for c in TMainMenu TPopupMenu TDataSource TMemoryDataSet TSQLiteDatabase TSQLiteTable TSQLiteQuery TPgDatabase \
         TPgTable TPgQuery TOpenDialog TSaveDialog TColorDialog TFontDialog TVerrAppExt; do
  place "$c" $x 400
  grep -q " in " <<<"$placed" && fail "$c is no control, but went into a container: $placed"
  if [ "$c" = TMainMenu ]; then  # the form's menu now; without items it shows no bar
    wait_log "form menu MainMenu1, the client area 0 pixels down"
  fi
  names[$c]=$(name_of "$placed")
  icon_x[$c]=$((x + 12))
  x=$((x + 40))
done
expect "components placed" "$(grep -c "^placed " "$log")" -eq 34
screen everything-placed
read -r fx fy < <(origin "$form")
fy=$((fy + form_top))
# A new label shows its name: there is text where it lies.
expect "the new label's caption" "$(dark $((fx + 40)) $((fy + 64)) 60 16)" -gt 20

# ---- Properties: the data access of the package host's form, the extension's tray, the grids.
select_icon() {  # select_icon CLASS NAME: a click on the component's icon
  fclick "${icon_x[$1]}" 412
  wait_log "selected $2"
}
select_icon TSQLiteDatabase SQLiteDatabase1
set_value SQLiteDatabase1 Name SampleDatabase
set_value SampleDatabase ReadOnly True
select_icon TSQLiteTable SQLiteTable1
set_value SQLiteTable1 Name People
set_value People Database SampleDatabase
set_value People TableName people
select_icon TDataSource DataSource1
set_value DataSource1 Name PeopleSource
set_value PeopleSource DataSet People
events_page PeopleSource
set_value PeopleSource OnStateChange PeopleStateChange
set_value PeopleSource OnDataChange PeopleDataChange
properties_page PeopleSource
# The record view's DataSource chosen from its list (Alt+Down opens it).
fclick 800 300
wait_log "selected VerrRecordView1"
goto_row VerrRecordView1 DataSource
xdotool key alt+Down
wait_log "choices DataSource: 2"
screen datasource-choices
xdotool key Down Down Return
wait_log "set VerrRecordView1.DataSource = PeopleSource"
set_value VerrRecordView1 Name PeopleView
fclick 200 300
wait_log "selected DBGrid1"
set_value DBGrid1 DataSource PeopleSource
fclick 500 300
wait_log "selected VerrDbGrid1"
refused VerrDbGrid1 LinesPerRow 0 ""
set_value VerrDbGrid1 LinesPerRow 2
set_value VerrDbGrid1 DataSource PeopleSource
select_icon TVerrAppExt VerrAppExt1
refused VerrAppExt1 HintPause 12x "'12x' is not a valid integer value"
set_value VerrAppExt1 Name AppExt
set_value AppExt TrayHint "Designed here"
set_value AppExt TrayPopup PopupMenu1
set_value AppExt TrayIconActive True
screen properties-set

# ---- The inspector: a set's list stays open while it toggles; colours with their swatches;
# a font's parts fold out; a double click on an event names its handler.
fclick 200 300
wait_log "selected DBGrid1"
goto_row DBGrid1 Options
xdotool key alt+Down
wait_log "choices Options: 13"
xdotool key Down Return  # the first element, dgEditing, off
wait_log "set DBGrid1.Options = [dgTitles,"
wait_log "choices Options: 13"
screen set-stays-open
xdotool key Down Return  # and on again, from the list that stayed open
wait_log "set DBGrid1.Options = [dgEditing, dgTitles,"
xdotool key Escape
sleep 0.3
goto_row DBGrid1 Color
xdotool key alt+Down
wait_log "choices Color: "
screen colour-swatches
expect "red swatches in the colour list" "$(count 100 200 400 600 255 0 0)" -gt 60
xdotool key Escape
sleep 0.3
goto_row DBGrid1 Font
xdotool key Right
wait_log "properties of DBGrid1: Name"
last_log "properties of DBGrid1:" | grep -q " Font Font.Charset Font.Color" || fail "the font's parts did not fold out"
screen font-parts
fclick 420 80
wait_log "selected Button1"
events_page Button1
goto_row Button1 OnClick
xdotool mousemove --window "$inspector" 200 $((rows_top + 18 * $(row Button1 OnClick) + 9)) click --repeat 2 --delay 60 1
wait_log "set Button1.OnClick = Button1Click"
properties_page Button1

# ---- Every component is selected by a click: a label again once the selection left it.
fclick 50 66
wait_log "selected ${names[TLabel]}"
fclick 200 80
wait_log "selected ${names[TEdit]}"
fclick 50 66
wait_log "selected ${names[TLabel]}"

# ---- Typing left by a click on the form is set, and the title says the form changed.
fclick 420 80
wait_log "selected Button1"
goto_row Button1 Caption
xdotool key ctrl+a
xdotool type --delay 15 "Typed"
fclick 200 80
wait_log "set Button1.Caption = Typed"
wait_log "selected ${names[TEdit]}"

# ---- Tab steps through the components, Escape goes to the container, Delete deletes.
keys "$form" Tab
wait_log "selected ${names[TMemo]}"
keys "$form" shift+Tab
wait_log "selected ${names[TEdit]}"
keys "$form" Escape
wait_log "selected Panel1"

# save_as FILE: the Save As command (Shift+Ctrl+S on the form) and the file dialog.
save_as() {
  keys "$form" shift+ctrl+s
  [ -n "$(window_of "^Save Form As$")" ] || fail "no file dialog"
  sleep 0.3
  xdotool type --delay 10 "$1"
  xdotool key Return
}
title() { xdotool getwindowname "$main"; }
text=$work/designed.dfm
save_as "$text"
wait_log "saved $text as text"
[ "$(title)" = "Designer - designed.dfm" ] || fail "the title after saving is '$(title)'"

# ---- Undo and redo: five steps back to the state saved (no mark), five forward again: the
# page turned, a button placed, moved twice and its caption set.
fclick 90 18  # TabSheet2's tab
wait_log "selected PageControl1"
place TButton 40 80
second_button=$(name_of "$placed")
[ "$(title)" = "Designer - designed.dfm *" ] || fail "the title after a change is '$(title)'"
placed_left=$(awk '{print $4}' <<<"$placed")
keys "$form" ctrl+Right ctrl+Right  # by the grid's 8 pixels each
wait_log "bounds $second_button $((placed_left + 16)) "
set_value "$second_button" Caption "Moved"
for _ in 1 2 3 4 5; do keys "$form" ctrl+z; wait_log "undo"; done
grep -q "^selected .*\b$second_button\b" <(tail -3 "$log") && fail "the button is still there after undoing"
[ "$(title)" = "Designer - designed.dfm" ] || fail "undone to the state saved, the title is '$(title)'"
screen undone
for k in ctrl+shift+z ctrl+y ctrl+shift+z ctrl+y ctrl+shift+z; do keys "$form" $k; wait_log "redo"; done
[ "$(title)" = "Designer - designed.dfm *" ] || fail "redone, the title is '$(title)'"
keys "$form" Delete
wait_log "selected TabSheet2"

# ---- Three buttons on the second page, aligned by the first one's left side.
place TButton 64 80
b1=$(name_of "$placed")
place TButton 96 136
b2=$(name_of "$placed")
place TButton 48 192
b3=$(name_of "$placed")
fclick 80 90
wait_log "selected $b1"
xdotool keydown shift
fclick 110 146
fclick 60 202
xdotool keyup shift
wait_log "selected $b1 $b2 $b3"
screen three-selected
keys "$main" alt+e l l  # Edit, Align, Left Sides
wait_log "aligned $b1 $b2 $b3"
keys "$main" alt+e l t  # then their tops: all on the first one's
wait_log "aligned $b1 $b2 $b3"
keys "$form" ctrl+z
wait_log "undo"
screen aligned
read -r fx fy < <(origin "$form")
fy=$((fy + form_top))
# Their left edges in one column of the screen, at the first button's left: each button's
# frame there, the form's ground just left of it.
left=$(last_log "placed $b1" | awk '{print $(NF - 1)}')
for y in 90 146 202; do
  [ "$(pixel $((fx + left)) $((fy + y)))" != "$(pixel $((fx + left - 3)) $((fy + y)))" ] ||
    fail "no button's edge at $((left)),$y"
done

# ---- The three copied, and pasted into the form of a second designer.
keys "$form" ctrl+c
wait_log "copied $b1 $b2 $b3"
log2=$work/second.log
: >"$log2"
"$program" --log "$log2" >/dev/null 2>"$work/second.err" &
pids+=($!)
second=$!
wait_log "ready" "$log2"
form2=
for w in $(xdotool search --onlyvisible --name "^Form1$"); do [ "$w" != "$form" ] && form2=$w; done
[ -n "$form2" ] || fail "no form of the second designer"
click "$form2" 300 300
keys "$form2" ctrl+v
wait_log "pasted $b1 $b2 $b3" "$log2"
screen pasted-in-second
keys "$form2" shift+ctrl+s
[ -n "$(window_of "^Save Form As$")" ] || fail "no file dialog in the second designer"
sleep 0.3
xdotool type --delay 10 "$work/second.dfm"
xdotool key Return
wait_log "saved $work/second.dfm as text" "$log2"
lefts=$(tr -d '\r' <"$work/second.dfm" | awk '/object Button/ {b = 1} b && /^    Left = / {print $3; b = 0}' | sort -u | wc -l)
expect "left sides among the pasted buttons" "$lefts" -eq 1
expect "pasted buttons" "$(grep -c 'object Button[0-9]*: TButton' "$work/second.dfm")" -eq 3
keys "$(window_of '^Designer - second.dfm$')" alt+F4
for _ in $(seq 50); do kill -0 "$second" 2>/dev/null || break; sleep 0.1; done
kill -0 "$second" 2>/dev/null && fail "the second designer did not close"

# ---- A popup menu with nested items for the extension's tray, in the menu editor.
fclick 16 18  # TabSheet1's tab
wait_log "selected PageControl1"
fdouble "${icon_x[TPopupMenu]}" 412
wait_log "menu editor PopupMenu1"
menu_editor=$(window_of "^Editing Form1.PopupMenu1$")
[ -n "$menu_editor" ] || fail "no menu editor"
editor_button() { click "$1" 276 $((19 + 32 * $2)); }  # the editor's buttons, in a column at its right
add_item() {  # add_item BUTTON CAPTION: a new item, its caption, and the name it takes from it
  editor_button "$menu_editor" "$1"
  wait_log "menu item N"
  item=$(last_log "menu item N" | awk '{print $3}')
  wait_log "selected $item"
  set_value "$item" Caption "$2"
  item=$(last_log "properties of " | sed 's/^properties of \([^:]*\):.*/\1/')
}
on_click() {  # on_click ITEM HANDLER
  events_page "$1"
  set_value "$1" OnClick "$2"
  properties_page "$1"
}
add_item 0 "&Next record"
[ "$item" = Nextrecord1 ] || fail "the item is named $item, not after its caption"
on_click Nextrecord1 NextItemClick
add_item 0 "More"
more=$item
add_item 1 "Deeper"  # below More
deeper=$item
set_value "$deeper" ShortCut Ctrl+D
on_click "$deeper" DeeperClick
click "$menu_editor" 60 12  # the list's first line, then down to More
keys "$menu_editor" Down
wait_log "menu item $more"
add_item 0 "-"
add_item 0 "&Quit"
on_click "$item" QuitItemClick
screen menu-editor
fclick "${icon_x[TPopupMenu]}" 412
wait_log "selected PopupMenu1"
events_page PopupMenu1
set_value PopupMenu1 OnPopup TrayMenuPopup
properties_page PopupMenu1
select_icon TVerrAppExt AppExt
events_page AppExt
set_value AppExt OnTrayDefault TrayDefault
properties_page AppExt

# ---- The form's main menu: an item brings its bar above the client area.
fdouble "${icon_x[TMainMenu]}" 412
wait_log "menu editor MainMenu1"
menu_editor=$(window_of "^Editing Form1.MainMenu1$")
[ -n "$menu_editor" ] || fail "no menu editor for the main menu"
add_item 0 "&File"
add_item 1 "E&xit"
on_click "$item" QuitItemClick
update_form_top
expect "the form's menu bar" "$form_top" -gt 10
screen main-menu-bar

# ---- The database grid's columns, in the collection editor: added, one moved up, each
# with its Title folded out.
fdouble 200 300
wait_log "collection editor DBGrid1.Columns"
columns_editor=$(window_of "^Editing DBGrid1.Columns$")
[ -n "$columns_editor" ] || fail "no columns editor"
column() {  # column INDEX FIELD TITLE
  editor_button "$columns_editor" 0
  wait_log "item DBGrid1.Columns[$1] added"
  wait_log "selected DBGrid1.Columns[$1]"
  set_value "DBGrid1.Columns[$1]" FieldName "$2"
  if [ -z "$(row "DBGrid1.Columns[$1]" Title.Caption)" ]; then  # folded out once, it stays so
    goto_row "DBGrid1.Columns[$1]" Title
    xdotool key Right
    wait_log "properties of DBGrid1.Columns[$1]: "
  fi
  set_value "DBGrid1.Columns[$1]" Title.Caption "$3"
}
column 0 name "Name"
set_value "DBGrid1.Columns[0]" Width 120
column 1 notes "Notes"
column 2 id "No."
editor_button "$columns_editor" 2  # move up
editor_button "$columns_editor" 2
sleep 0.3
screen columns-editor

# ---- Typing left by Save (Ctrl+S in the inspector) is in the file.
fclick 50 66
wait_log "selected ${names[TLabel]}"
goto_row "${names[TLabel]}" Caption
xdotool key ctrl+a
xdotool type --delay 15 "Saved label"
xdotool key ctrl+s
wait_log "set ${names[TLabel]}.Caption = Saved label"
wait_log "saved $text as text"
cp "$text" "$shots/designed.dfm"
has() { tr -d '\r' <"$text" | grep -qx -- "$1" || fail "no '$1' in the text form"; }
head -1 "$text" | tr -d '\r' | grep -qx 'object Form1: TForm1' || fail "the text form starts with: $(head -1 "$text")"
has "      object Panel1: TPanel"
has "        object ${names[TLabel]}: TLabel"
has "          Caption = 'Saved label'"
has "          Caption = 'Typed'"
has "          OnClick = Button1Click"
has "  object PopupMenu1: TPopupMenu"
has "    object $more: TMenuItem"
has "      object $deeper: TMenuItem"
has "        ShortCut = 16452"
has "        OnClick = DeeperClick"
has "    TrayPopup = PopupMenu1"
has "    TrayIconActive = True"
has "    DataSet = People"
has "    TableName = 'people'"
has "              FieldName = 'id'"
has "              Title.Caption = 'Name'"
# The components in the order they were made: the page control first, then the menus.
[ "$(grep -n 'object PageControl1:' "$text" | cut -d: -f1)" -lt "$(grep -n 'object MainMenu1:' "$text" | cut -d: -f1)" ] ||
  fail "the components are not in the order they were made"
columns=$(tr -d '\r' <"$text" | awk '/Columns = </ {c = 1} c && /FieldName = / {printf "%s ", $3} /end>/ {c = 0}')
[ "$columns" = "'id' 'name' 'notes' " ] || fail "the columns are $columns"

# ---- Binary: the switch (File, Text Form), then Save As; opened again through the dialog.
keys "$main" alt+f t
wait_log "format binary"
binary=$work/designed-binary.dfm
save_as "$binary"
wait_log "saved $binary as binary"
[ "$(head -c 2 "$binary" | od -An -tx1 | xargs)" = "ff 0a" ] || fail "the binary form has no resource header"
grep -q "TPF0" "$binary" || fail "no binary form data"
count_components=$(grep -c "^placed \|menu item N[0-9]* added\|^selected TabSheet[0-9]$" "$log")
keys "$form" ctrl+o
[ -n "$(window_of "^Open Form$")" ] || fail "no open dialog"
sleep 0.3
xdotool type --delay 10 "$binary"
xdotool key Return
wait_log "opened $binary as binary: "
screen reopened
# Saved again from what was read, unchanged, the form is the same bytes: no TabOrder moved on.
keys "$main" alt+f t
wait_log "format text"
again=$work/designed-again.dfm
save_as "$again"
wait_log "saved $again as text"
cmp -s "$again" "$text" || fail "the form saved again from the binary differs: $(diff "$text" "$again" | head -6)"

# ---- The package host runs the form on the sample database: the handlers it lacks named in
# one message, the rest working, the tray menu with its nested items.
"$host" --form "$text" --log "$work/host.log" >"$work/host.out" 2>&1 &
pids+=($!)
host_pid=$!
hostlog=$work/host.log
wait_log "missing handlers: Button1.OnClick = Button1Click, $deeper.OnClick = DeeperClick" "$hostlog"
[ -n "$(window_of "^Warning$")" ] || fail "no message about the missing handlers"
screen host-missing-handlers
xdotool key Return
wait_log "opened: Anna Berg" "$hostlog"
grep -q "^started: .*hint 'Designed here'" "$hostlog" || fail "the host did not start with the hint: $(cat "$hostlog")"
for c in "AppExt TVerrAppExt" "PeopleView TVerrRecordView" "PeopleSource TDataSource" "People TSQLiteTable" \
         "SampleDatabase TSQLiteDatabase" "PopupMenu1 TPopupMenu" "DBGrid1 TDBGrid" "$deeper TMenuItem"; do
  grep -qx "component: $c" "$hostlog" || fail "the host has no $c"
done
sleep 1
screen host-opened
for _ in $(seq 50); do icon=$(tray_icon package-host) && break; sleep 0.2; done
[ -n "${icon:-}" ] || fail "no icon of the extension in the tray"
open_menu() {  # the tray menu at the icon: its place from the host's log
  xdotool mousemove --window "$icon" 10 10
  sleep 0.2
  xdotool click 3
  wait_log "menu shown at " "$hostlog"
  read -r menu_x menu_y < <(last_log "menu shown at " "$hostlog" | sed 's/^menu shown at \([0-9]*\),\([0-9]*\) .*/\1 \2/')
}
open_menu
last_log "menu shown at " "$hostlog" | grep -q " with 4 entries$" || fail "the tray menu: $(last_log "menu shown at " "$hostlog")"
xdotool mousemove $((menu_x + 30)) $((menu_y + 12)) click 1
wait_log "menu: next" "$hostlog"
wait_log "record: Bj" "$hostlog"
# The second entry holds the nested one, with its shortcut.
open_menu
xdotool mousemove $((menu_x + 30)) $((menu_y + 12)) sleep 0.2 mousemove $((menu_x + 30)) $((menu_y + 36))
sleep 1
screen host-tray-submenu
xdotool key Escape
sleep 0.3
xdotool key Escape
sleep 0.3
open_menu
menu=
for w in $(xdotool search --onlyvisible --class package-host 2>/dev/null); do
  xdotool getwindowgeometry "$w" | grep -q "Position: $menu_x,$menu_y " && menu=$w
done
[ -n "$menu" ] || fail "no menu window at $menu_x,$menu_y"
height=$(xdotool getwindowgeometry "$menu" | sed -n 's/.*Geometry: [0-9]*x//p')
xdotool mousemove $((menu_x + 30)) $((menu_y + height - 12)) click 1
wait_log "menu: quit" "$hostlog"
for _ in $(seq 50); do kill -0 "$host_pid" 2>/dev/null || break; sleep 0.1; done
kill -0 "$host_pid" 2>/dev/null && fail "the host did not end after Quit"

# ---- Closing with unsaved changes asks; No closes without saving.
fclick 50 66
wait_log "selected ${names[TLabel]}"
set_value "${names[TLabel]}" Caption "Not saved"
keys "$main" alt+F4
wait_log "asking to save changes"
sleep 0.5
xdotool key alt+n
wait_log "asked to save changes: no"
for _ in $(seq 50); do kill -0 "$designer" 2>/dev/null || break; sleep 0.1; done
kill -0 "$designer" 2>/dev/null && fail "the designer did not close"
grep -aq "Not saved" "$text" "$binary" && fail "the unsaved change was written"

echo "designer.sh: every component placed into a panel on a page, undone and redone, aligned, copied to another form, a tray menu and the grid's columns designed, saved as text and binary, and run by the package host; screenshots in $shots"
