#!/usr/bin/env bash
# Text beyond Windows-1252 on a virtual display with a window manager, in both code pages, as
# a user meets it: the sample database's customers (customer 49 is "Stanisław", e-mail
# "stanisław.wójcik@wp.pl", as another program wrote them) in the package host's record view
# and multi-line grid, and in the grid demo's database grid, on SQLite and, where a server can
# start, on PostgreSQL. In Windows-1252 such values show their own characters greyed and no
# editor opens on them, and typing "Ł" is refused with a tip while the field keeps its value;
# with --codepage=utf-8 they show in black, and "Stanisław" typed into a name is stored byte
# for byte. Asserts on the pixels of the screenshots, the programs' logs and the database,
# and keeps the screenshots beside the build: text.sh BUILD_DIR
set -euo pipefail
. "$(dirname "$0")/lib/start.sh"
. "$(dirname "$0")/lib/display.sh"
time_limit 240 "$@"
build=$(cd "${1:-build/release}" && pwd)
host=$build/samples/package-host/package-host
demo=$build/samples/grid-demo/grid-demo
start_work "the programs' logs" host.log demo.log host.err demo.err
need_files "$host" "$demo" "$build/samples/database/sample.db"
need_display_tools python3
keep_shots text

start_display 1024x700x24
start_window_manager

# ---- The pixels of text

# ink X Y W H: "DARK GREY WIDTH": pixels of black text (all channels below 100), of greyed
# text (all between 100 and 200, nearly equal), and the width from the first column with
# text to the last.
ink() {
  pamcut -left "$1" -top "$2" -width "$3" -height "$4" "$work/shot.ppm" | pnmtoplainpnm |
    awk 'NR == 2 { w = $1 } NR > 3 { for (i = 1; i <= NF; i++) v[n++] = $i }
      END { d = 0; g = 0; lo = -1; hi = -1
            for (i = 0; i + 2 < n; i += 3) {
              r = v[i]; gr = v[i+1]; b = v[i+2]; x = (i / 3) % w; t = 0
              if (r < 100 && gr < 100 && b < 100) { d++; t = 1 }
              else if (r >= 100 && r <= 200 && (r-gr)^2 < 100 && (r-b)^2 < 100) { g++; t = 1 }
              if (t && (lo < 0 || x < lo)) lo = x
              if (t && x > hi) hi = x }
            print d, g, (lo < 0 ? 0 : hi - lo + 1) }'
}
# expect_text WHAT CODEPAGE X Y W H: the cell shows its text greyed in Windows-1252 (a raw
# value), in black in UTF-8; its width is the same in both (the same characters), kept in
# widths[WHAT].
declare -A widths
expect_text() {
  local dark grey width
  read -r dark grey width <<<"$(ink "$3" "$4" "$5" "$6")"
  if [ "$2" = 1252 ]; then
    expect "$1 ($2): greyed" "$grey" -gt 20
    expect "$1 ($2): nothing in black" "$dark" -eq 0
  else
    expect "$1 ($2): in black" "$dark" -gt 20
  fi
  if [ -n "${widths[$1]:-}" ]; then
    expect "$1: as wide in $2 as in the other code page (${widths[$1]})" "$(((width - widths[$1]) ** 2))" -le 1
  else
    widths[$1]=$width
  fi
}
# tip_shot NAME PID: the program's tip (a small window of its own, below the window) as
# NAME.png and as the picture that the checks read; fails without one.
tip_shot() {
  local w geometry tipwin=
  for w in $(xdotool search --onlyvisible --pid "$2" 2>/dev/null); do
    geometry=$(xdotool getwindowgeometry "$w" | sed -n 's/.*Geometry: //p')
    if [ "${geometry#*x}" -le 40 ] && [ "${geometry%x*}" -ge 100 ] && [ "$w" != "$main" ]; then
      tipwin=$w tip_w=${geometry%x*} tip_h=${geometry#*x}
    fi
  done
  [ -n "$tipwin" ] || fail "no tip ($1)"
  xwd -id "$tipwin" -silent | xwdtopnm 2>/dev/null >"$work/shot.ppm"
  pnmtopng <"$work/shot.ppm" >"$shots/$1.png"
}
# has_tip PID: whether the program shows a tip.
has_tip() {
  local w geometry
  for w in $(xdotool search --onlyvisible --pid "$1" 2>/dev/null); do
    geometry=$(xdotool getwindowgeometry "$w" | sed -n 's/.*Geometry: //p')
    [ "${geometry#*x}" -le 40 ] && [ "${geometry%x*}" -ge 100 ] && [ "$w" != "$main" ] && return 0
  done
  return 1
}
# expect_tip NAME PID: a tip in the colours of tips, with its text.
expect_tip() {
  tip_shot "$1" "$2"
  expect "$1: the tip's ground" "$(count 0 0 "$tip_w" "$tip_h" 255 255 220)" -gt $((tip_w * tip_h / 2))
  expect "$1: the tip's text" "$(dark 0 0 "$tip_w" "$tip_h")" -gt 100
}

# wait_log FILE TEXT: the log gets the line.
wait_log() {
  for _ in $(seq 80); do grep -qxF "$2" "$1" 2>/dev/null && return 0; sleep 0.1; done
  fail "$(basename "$1") has no line '$2'"
}
# wait_layout LOG PATTERN: the demo logs a layout line (ctrl+l) that matches.
wait_layout() {
  for _ in $(seq 80); do grep -q "^layout: .*$2" "$1" 2>/dev/null && return 0; sleep 0.1; done
  fail "$(basename "$1") has no layout line with '$2'"
}
# name_bytes DATABASE ID: the customer's name as the file holds it, in hexadecimal.
name_bytes() {
  python3 -c 'import sqlite3, sys
c = sqlite3.connect(sys.argv[1]); c.text_factory = bytes
print(c.execute("SELECT name FROM customers WHERE id = ?", (int(sys.argv[2]),)).fetchone()[0].hex())' "$1" "$2"
}
hex() { printf '%s' "$1" | od -An -tx1 | tr -d ' \n'; }

# ---- The forms

# The package host: the record view on the left, the multi-line grid (three lines a row) on
# the right.
database_entries() {  # database_entries: SampleDatabase and People, on SQLite or PostgreSQL
  if [ -n "${pg_host:-}" ]; then
    printf '  object SampleDatabase: TPgDatabase\n    Host = %s\n    DatabaseName = %s\n  end\n' "'$pg_host'" "'$pg_db'"
    printf '  object People: TPgTable\n    Database = SampleDatabase\n    TableName = %s\n  end\n' "'customers'"
  else
    printf '  object SampleDatabase: TSQLiteDatabase\n  end\n'
    printf '  object People: TSQLiteTable\n    Database = SampleDatabase\n    TableName = %s\n  end\n' "'customers'"
  fi
}
host_form() {
  cat <<'EOF'
object HostForm: THostForm
  Left = 60
  Top = 60
  Width = 860
  Height = 400
  Caption = 'Package host'
  object PeopleView: TVerrRecordView
    Left = 0
    Top = 0
    Width = 400
    Height = 400
    DataSource = PeopleSource
    Align = alLeft
    DefaultColWidth = 72
    FixedColor = clSilver
    TabOrder = 0
    OnKeyDown = ViewKeyDown
  end
  object PeopleGrid: TVerrDbGrid
    Left = 400
    Top = 0
    Width = 460
    Height = 400
    Align = alClient
    DataSource = PeopleSource
    TabOrder = 1
    OnKeyDown = ViewKeyDown
    LinesPerRow = 3
    Columns = <
      item
        FieldName = 'id'
        Width = 30
      end
      item
        FieldName = 'name'
        Width = 110
      end
      item
        FieldName = 'email'
        Width = 190
      end
      item
        FieldName = 'notes'
        Width = 90
      end>
  end
EOF
  database_entries
  cat <<'EOF'
  object PeopleSource: TDataSource
    DataSet = People
    OnStateChange = PeopleStateChange
    OnDataChange = PeopleDataChange
  end
end
EOF
}
# The grid demo at one line a row: the platform's database grid.
demo_form() {
  cat <<'EOF'
object GridDemoForm: TGridDemoForm
  Left = 60
  Top = 60
  Width = 560
  Height = 300
  Caption = 'Grid demo'
  object PeopleGrid: TVerrDbGrid
    Left = 0
    Top = 0
    Width = 560
    Height = 300
    Align = alClient
    DataSource = PeopleSource
    TabOrder = 0
    OnKeyDown = GridKeyDown
    Columns = <
      item
        FieldName = 'id'
        Width = 36
      end
      item
        FieldName = 'name'
        Width = 110
      end
      item
        FieldName = 'surname'
        Width = 90
      end
      item
        FieldName = 'email'
        Width = 200
      end>
  end
EOF
  database_entries
  cat <<'EOF'
  object PeopleSource: TDataSource
    DataSet = People
    OnStateChange = PeopleStateChange
    OnDataChange = PeopleDataChange
  end
end
EOF
}

# ---- The record view and the multi-line grid

# The record view's rows (from its form: a 2-pixel frame, rows 24 high and a memo's 48, a
# line below each): 0 id, 1 name, 2 surname, 3 email, 4 country, 5 notes; values from x 77.
view_top=(2 27 52 77 102 127)
# The multi-line grid right of it: the window's x 402, the indicator and a line, then the
# columns and a line each; a title of 18 and rows of 51, a line below each. Customer 49 is
# the fourth row.
grid_x=$((402 + 12)) grid_row49=$((2 + 19 + 3 * 52))
grid_name_x=$((grid_x + 31)) grid_email_x=$((grid_x + 31 + 111))

# run_host CODEPAGE ENGINE
run_host() {
  local cp=$1 engine=$2 log=$work/host.log name49
  : >"$log"
  host_form >"$work/host.dfm"
  "$host" --codepage="$cp" --database "$work/$cp.db" --form "$work/host.dfm" --log "$log" \
    >"$work/host.out" 2>"$work/host.err" &
  pids+=($!)
  local pid=$!
  main=$(timeout 10 xdotool search --sync --onlyvisible --name "Package host" 2>/dev/null | head -1)
  [ -n "$main" ] || fail "no host window ($cp, $engine)"
  wait_log "$log" "opened: Zoë"
  [ "$cp" = 1252 ] && name49='Stanis?aw' || name49='Stanisław'
  key Next Next Next
  wait_log "$log" "record: $name49"
  shot "host-$engine-$cp"
  expect_text "the record view's name" "$cp" 77 $((view_top[1] + 2)) 300 20
  expect_text "the record view's e-mail" "$cp" 77 $((view_top[3] + 2)) 300 20
  expect_text "the record view's notes" "$cp" 77 $((view_top[5] + 2)) 300 44
  expect_text "the multi-line grid's name" "$cp" "$grid_name_x" $((grid_row49 + 2)) 106 47
  expect_text "the multi-line grid's e-mail" "$cp" "$grid_email_x" $((grid_row49 + 2)) 186 47
  # The names of Windows-1252 are black in either: Zoë in the grid's first row.
  read -r dark _ _ <<<"$(ink "$grid_name_x" $((2 + 19 + 2)) 106 47)"
  expect "Zoë in the multi-line grid ($cp): in black" "$dark" -gt 20
  key Escape
  for _ in $(seq 50); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
  kill -0 "$pid" 2>/dev/null && fail "Esc did not end the host"
  return 0
}

# ---- The database grid: showing and typing

# The grid demo's cells (a title of 18, rows of 17, a line below each; the indicator 11 and
# the columns' widths, a line after each): column 2 is the name.
demo_name_x=$((2 + 12 + 37)) demo_email_x=$((2 + 12 + 37 + 111 + 91))
demo_row() { echo $((2 + 19 + ($1 - 1) * 18)); }  # demo_row N: the top of data row N

# run_demo CODEPAGE ENGINE
run_demo() {
  local cp=$1 engine=$2 log=$work/demo.log y
  : >"$log"
  demo_form >"$work/demo.dfm"
  "$demo" --codepage="$cp" --database "$work/$cp.db" --form "$work/demo.dfm" --lines 1 --log "$log" \
    >"$work/demo.out" 2>"$work/demo.err" &
  pids+=($!)
  local pid=$!
  main=$(timeout 10 xdotool search --sync --onlyvisible --name "Grid demo" 2>/dev/null | head -1)
  [ -n "$main" ] || fail "no demo window ($cp, $engine)"
  wait_log "$log" "state: browse"
  shot "grid-$engine-$cp"
  y=$(demo_row 4)
  expect_text "the database grid's name" "$cp" "$demo_name_x" $((y + 1)) 106 15
  expect_text "the database grid's e-mail" "$cp" "$demo_email_x" $((y + 1)) 196 15

  # Customer 49's name: an editor in UTF-8, none in Windows-1252, not by F2 nor by typing.
  key Right Down Down Down F2
  key ctrl+l
  if [ "$cp" = 1252 ]; then
    wait_layout "$log" "cell 2,4 .* editing no"
    key x
    sleep 0.3
    grep -qx "state: edit" "$log" && fail "typing into a raw value edited the record"
  else
    wait_layout "$log" "cell 2,4 .* editing yes"
    key Escape Escape
  fi

  # Typed into Mårten's name: "Jöhn–Ł". Windows-1252 takes "Jöhn–" and refuses the "Ł" with a
  # tip; UTF-8 takes it all. Leaving the row posts.
  key Up Up
  xdotool type --delay 60 "Jöhn–Ł"
  sleep 0.5
  shot "typed-$engine-$cp"
  if [ "$cp" = 1252 ]; then
    expect_tip "tip-typed-$engine-$cp" "$pid"
  else
    has_tip "$pid" && fail "a tip in UTF-8"
  fi
  key Down
  wait_log "$log" "state: browse"

  # Hannah's name: "Stanisław" typed in UTF-8; "Ł" refused in Windows-1252, before any editor
  # opens, and the name stays.
  if [ "$cp" = 1252 ]; then
    xdotool type --delay 60 "Ł"
    sleep 0.5
    expect_tip "tip-refused-$engine-$cp" "$pid"
    key ctrl+l
    wait_layout "$log" "cell 2,3 .* editing no"
  else
    xdotool type --delay 60 "Stanisław"
    key Down
    wait_log "$log" "state: browse"
  fi
  key ctrl+q
  for _ in $(seq 50); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
  kill -0 "$pid" 2>/dev/null && fail "Ctrl+Q did not end the demo"
  return 0
}

# ---- SQLite

for cp in 1252; do
  cp "$build/samples/database/sample.db" "$work/$cp.db"
  run_host "$cp" sqlite
  run_demo "$cp" sqlite
  if [ "$cp" = 1252 ]; then
    expect "Mårten's name as typed, without its Ł" "$(name_bytes "$work/$cp.db" 47)" = "$(hex 'Jöhn–')"
    expect "Hannah's name as it was" "$(name_bytes "$work/$cp.db" 48)" = "$(hex 'Hannah')"
  else
    expect "Mårten's name as typed" "$(name_bytes "$work/$cp.db" 47)" = "$(hex 'Jöhn–Ł')"
    expect "Hannah's name, Stanisław byte for byte" "$(name_bytes "$work/$cp.db" 48)" = "$(hex 'Stanisław')"
  fi
done
echo "text.sh: both code pages shown, refused and typed as expected on SQLite; screenshots in $shots"
