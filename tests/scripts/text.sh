#!/usr/bin/env bash
# Text beyond Windows-1252 on a virtual display with a window manager, in both code pages, as
# a user meets it: the sample database's customers (customer 49 is "Stanisław", e-mail
# "stanisław.wójcik@wp.pl", as another program wrote them) in the package host's record view
# and multi-line grid, and in the grid demo's database grid, on SQLite and, where a server can
# start, on PostgreSQL. In Windows-1252 such values show their own characters greyed and no
# editor opens on them, and typing "Ł" is refused with a tip while the field keeps its value;
# with --codepage=utf-8 they show in black, and "Stanisław" typed into a name is stored byte
# for byte. Asserts on the pixels of the screenshots, the programs' logs and the database,
# and keeps the screenshots beside the build: text.sh BUILD_DIR (its PostgreSQL half runs
# as text.sh BUILD_DIR postgresql beside tests/db/pg-server.sh's server).
set -euo pipefail
. "$(dirname "$0")/lib/start.sh"
. "$(dirname "$0")/lib/display.sh"
time_limit 240 "$@"
build=$(cd "${1:-build/release}" && pwd)
host=$build/samples/package-host/package-host
demo=$build/samples/grid-demo/grid-demo
start_work "the programs' logs" host.log demo.log host.err demo.err
need_files "$host" "$demo" "$build/samples/database/sample.db"
need_display_tools python3 psql
keep_shots text

start_display 1024x700x24
start_window_manager
# The keyboard gets keys for the characters typed below, before any program reads its map:
# xdotool would otherwise map a key of its own for each, type it and map it back, and a
# program still busy with the key before reads the map only after it went back and sees no
# character. Keys 191 to 193 (F13 to F15): ö Ö, – —, ł Ł.
python3 - <<'PY'
import ctypes
x11 = ctypes.CDLL("libX11.so.6")
x11.XOpenDisplay.restype = ctypes.c_void_p
x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
x11.XChangeKeyboardMapping.argtypes = [ctypes.c_void_p, ctypes.c_int, ctypes.c_int, ctypes.c_void_p, ctypes.c_int]
x11.XCloseDisplay.argtypes = [ctypes.c_void_p]
display = x11.XOpenDisplay(None)
keysyms = (ctypes.c_ulong * 6)(0x0f6, 0x0d6, 0xaaa, 0xaa9, 0x1b3, 0x1a3)
x11.XChangeKeyboardMapping(display, 191, 2, keysyms, 3)
x11.XCloseDisplay(display)
PY

# ---- The pixels of text

# ink X Y W H: "DARK GREY WIDTH": pixels of black text (all channels below 100), of greyed
# text (all between 100 and 200, nearly equal), and the width from the first column with
# any text to the last (a grey below 240, the edges of letters too).
ink() {
  pamcut -left "$1" -top "$2" -width "$3" -height "$4" "$work/shot.ppm" | pnmtoplainpnm |
    awk 'NR == 2 { w = $1 } NR > 3 { for (i = 1; i <= NF; i++) v[n++] = $i }
      END { d = 0; g = 0; lo = -1; hi = -1
            for (i = 0; i + 2 < n; i += 3) {
              r = v[i]; gr = v[i+1]; b = v[i+2]; x = (i / 3) % w; t = 0
              if (r < 100 && gr < 100 && b < 100) d++
              else if (r >= 100 && r <= 200 && (r-gr)^2 < 100 && (r-b)^2 < 100) g++
              if (r < 240 && (r-gr)^2 < 400 && (r-b)^2 < 400) t = 1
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
  wait_for 3 has_tip "$2" || fail "no tip ($1)"
  tip_shot "$1" "$2"
  expect "$1: the tip's ground" "$(count 0 0 "$tip_w" "$tip_h" 255 255 220)" -gt $((tip_w * tip_h / 2))
  expect "$1: the tip's text" "$(dark 0 0 "$tip_w" "$tip_h")" -gt 100
}

# wait_log FILE TEXT: the log gets the line.
wait_log() {
  for _ in $(seq 80); do grep -qxF "$2" "$1" 2>/dev/null && return 0; sleep 0.1; done
  fail "$(basename "$1") has no line '$2'"
}
# type_text TEXT: typed as a user types, the first character (which opens the editor) on its
# own.
type_text() {
  local first rest
  first=$(python3 -c 'import sys; print(sys.argv[1][:1])' "$1")
  rest=$(python3 -c 'import sys; print(sys.argv[1][1:])' "$1")
  # xdotool reads the text in the locale's encoding: UTF-8, whatever the script's locale.
  LC_ALL=C.UTF-8 xdotool type -- "$first"
  sleep 0.3
  [ -z "$rest" ] || LC_ALL=C.UTF-8 xdotool type --delay 80 -- "$rest"
}
# wait_layout LOG PATTERN: the demo logs a layout line (ctrl+l) that matches.
wait_layout() {
  for _ in $(seq 80); do grep -q "^layout: .*$2" "$1" 2>/dev/null && return 0; sleep 0.1; done
  fail "$(basename "$1") has no layout line with '$2'"
}
# name_bytes CODEPAGE ID: the customer's name as the database holds it, in hexadecimal.
name_bytes() {
  if [ -n "${pg_db:-}" ]; then
    psql_in "text_${1/-/}" -c "SELECT encode(convert_to(name, 'UTF8'), 'hex') FROM customers WHERE id = $2"
    return
  fi
  python3 -c 'import sqlite3, sys
c = sqlite3.connect(sys.argv[1]); c.text_factory = bytes
print(c.execute("SELECT name FROM customers WHERE id = ?", (int(sys.argv[2]),)).fetchone()[0].hex())' "$work/$1.db" "$2"
}
# psql_in DATABASE ARGS...: psql on the test's server, UTF-8 both ways, values only.
psql_in() {
  local db=$1
  shift
  PGCLIENTENCODING=UTF8 psql -X -q -At -v ON_ERROR_STOP=1 -h "$VERR_PG_HOST" -p "$VERR_PG_PORT" -U "$VERR_PG_USER" -d "$db" "$@"
}
# pg_customers DATABASE: a database of the server holding the sample database's customers,
# as another program wrote them.
pg_customers() {
  psql_in postgres -c "CREATE DATABASE $1 ENCODING 'UTF8' TEMPLATE template0" >/dev/null
  python3 - "$build/samples/database/sample.db" >"$work/customers.sql" <<'PY'
import sqlite3, sys
c = sqlite3.connect(sys.argv[1])
print("CREATE DOMAIN memo AS text;")
print("CREATE TABLE customers (id integer PRIMARY KEY, name varchar(40) NOT NULL, surname varchar(40), "
      "email varchar(60), country varchar(40), notes memo);")
quote = lambda v: "NULL" if v is None else "'" + str(v).replace("'", "''") + "'"
for row in c.execute("SELECT id, name, surname, email, country, notes FROM customers ORDER BY id"):
    print("INSERT INTO customers VALUES (%s);" % ", ".join(quote(v) for v in row))
PY
  psql_in "$1" -f "$work/customers.sql" >/dev/null
}
hex() { printf '%s' "$1" | od -An -tx1 | tr -d ' \n'; }

# ---- The forms

# The package host: the record view on the left, the multi-line grid (three lines a row) on
# the right.
database_entries() {  # database_entries: SampleDatabase and People, on SQLite or PostgreSQL
  if [ -n "${pg_db:-}" ]; then
    printf '  object SampleDatabase: TPgDatabase\n    Host = %s\n    Port = %s\n    DatabaseName = %s\n    UserName = %s\n  end\n' \
      "'$VERR_PG_HOST'" "$VERR_PG_PORT" "'$pg_db'" "'$VERR_PG_USER'"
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
  if [ "$cp" = 1252 ]; then
    key ctrl+l
    wait_layout "$log" "cell 2,4 .* editing no"
    key x
    sleep 0.3
    grep -qx "state: edit" "$log" && fail "typing into a raw value edited the record"
  else
    key x
    wait_log "$log" "state: edit"
    key Escape Escape
    wait_log "$log" "state: browse"
  fi

  # Typed into Mårten's name: "Jöhn–Ł". Windows-1252 takes "Jöhn–" and refuses the "Ł" with a
  # tip; UTF-8 takes it all. Leaving the row posts.
  key Up Up
  type_text "Jöhn–Ł"
  sleep 0.3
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
    type_text "Ł"
    expect_tip "tip-refused-$engine-$cp" "$pid"
    key ctrl+l
    wait_layout "$log" "cell 2,3 .* editing no"
  else
    type_text "Stanisław"
    key Down
    wait_log "$log" "state: browse"
  fi
  key ctrl+q
  for _ in $(seq 50); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
  kill -0 "$pid" 2>/dev/null && fail "Ctrl+Q did not end the demo"
  return 0
}

# ---- Both code pages, on SQLite and then beside a PostgreSQL server of the script's own

engine=${2:-sqlite}
if [ "$engine" = postgresql ] && [ -n "${VERR_PG_UNAVAILABLE:-}" ]; then
  echo "text.sh: PostgreSQL skipped: $VERR_PG_UNAVAILABLE"
  exit 0
fi
for cp in 1252 utf-8; do
  if [ "$engine" = postgresql ]; then
    pg_db=text_${cp/-/}
    pg_customers "$pg_db"
  else
    cp "$build/samples/database/sample.db" "$work/$cp.db"
  fi
  run_host "$cp" "$engine"
  run_demo "$cp" "$engine"
  if [ "$cp" = 1252 ]; then
    expect "Mårten's name as typed, without its Ł ($engine)" "$(name_bytes "$cp" 47)" = "$(hex 'Jöhn–')"
    expect "Hannah's name as it was ($engine)" "$(name_bytes "$cp" 48)" = "$(hex 'Hannah')"
  else
    expect "Mårten's name as typed ($engine)" "$(name_bytes "$cp" 47)" = "$(hex 'Jöhn–Ł')"
    expect "Hannah's name, Stanisław byte for byte ($engine)" "$(name_bytes "$cp" 48)" = "$(hex 'Stanisław')"
  fi
done
echo "text.sh: both code pages shown, refused and typed as expected on $engine; screenshots in $shots"
[ "$engine" = postgresql ] && exit 0
bash "$(dirname "$0")/../db/pg-server.sh" bash "$0" "$build" postgresql
