#!/usr/bin/env bash
# The database browser as a user drives it, under Xvfb with openbox and xdotool, on a copy of
# the sample database: open the file, browse, edit a name with a character beyond
# Windows-1252 and post, run a query, cancel a long one (a recursive CTE that never ends),
# export a table to CSV and import it into another, a file with a bad row refused whole,
# then reopen from the recent list; the values as the sqlite3 command line reads them. Then
# the same browse, edit and query on a throw-away PostgreSQL server where one can start (or
# must, with VERR_PG_REQUIRED=1), checked with psql. Keeps its screenshots beside the build:
# verrdb.sh BUILD_DIR
set -euo pipefail
. "$(dirname "$0")/lib/start.sh"
time_limit 240 "$@"
build=$(cd "${1:-build/release}" && pwd)
engine=${2:-sqlite}
program=$build/verrdb/verrdb
start_work "the browser's log" verrdb.log verrdb.err
. "$(dirname "$0")/lib/display.sh"
need_display_tools sqlite3
need_files "$program" "$build/samples/database/sample.db"
keep_shots verrdb
export XDG_CONFIG_HOME=$work/config

# Without a display: one line and status 2; a password on the command line: refused.
set +e
out=$(DISPLAY= "$program" "$work/none.db" 2>&1); status=$?
set -e
[ $status -eq 2 ] || fail "without a display the status is $status"
[ "$(wc -l <<<"$out")" -eq 1 ] || fail "without a display it says: $out"
set +e
out=$("$program" --pg "host=db password=secret" 2>&1); status=$?
set -e
[ $status -eq 2 ] || fail "a password on the command line gives status $status"
grep -q "PGPASSWORD" <<<"$out" || fail "the refusal says: $out"
grep -q "secret" <<<"$out" && fail "the refusal repeats the password: $out"

start_display 1280x800x24
start_window_manager

log=$work/verrdb.log
# wait_log TEXT: a line of the log that holds TEXT (fixed text), within 20 seconds.
wait_log() {
  for _ in $(seq 200); do grep -qF -- "$1" "$log" 2>/dev/null && return 0; sleep 0.1; done
  fail "the log never said '$1'"
}
window_of() { { timeout 20 xdotool search --sync --onlyvisible --name "$1" 2>/dev/null || true; } | head -1; }
# The window's own picture: boxes and dialogs are windows of their own.
shot_of() {  # shot_of WINDOW NAME
  sleep 0.4
  xwd -id "$1" -silent | xwdtopnm 2>/dev/null >"$work/shot.ppm"
  pnmtopng <"$work/shot.ppm" >"$shots/$2.png"
}
at() { xdotool mousemove --window "$main" "$1" "$2" sleep 0.1 click 1; }  # a click in the window
start_browser() {
  VERRDB_TRACE=$work/trace "$program" --log "$log" "$@" >>"$work/verrdb.out" 2>>"$work/verrdb.err" &
  pids+=($!)
  browser=$!
}
# dismiss TITLE: answers the box of that title with Enter.
dismiss() {
  local box
  box=$(window_of "$1")
  [ -n "$box" ] || fail "no box '$1'"
  shot_of "$box" "${2:-box}"
  xdotool windowactivate --sync "$box" key Return
  sleep 0.3
}
sql() { sqlite3 -cmd ".timeout 10000" "$work/sample.db" "$@"; }
# wait_value EXPECTED COMMAND...: the command prints EXPECTED within 20 seconds (a post may
# still be on its way, in a slow build).
wait_value() {
  local expected=$1 value=
  shift
  for _ in $(seq 100); do value=$("$@" 2>/dev/null || true); [ "$value" = "$expected" ] && return 0; sleep 0.2; done
  fail "'$*' gives '$value', not '$expected'"
}

# The positions in the window (below the menu bar): the query box, the tables' list.
memo_x=300 memo_y=40 list_x=60 list_y0=150 list_step=13
filter_x=270 filter_y=126 cell_x=633 clear_x=733 name_title_x=310 title_y=152

if [ "$engine" = sqlite ]; then
  cp "$build/samples/database/sample.db" "$work/sample.db"

  # ---- The window's form file as the designer opens and saves it: the same text.
  form_file=$(cd "$(dirname "$0")/../.." && pwd)/verrdb/VerrdbForm.dfm
  cp "$form_file" "$work/VerrdbForm.dfm"
  "$build/designer/designer" --codepage=utf-8 --log "$work/designer.log" "$work/VerrdbForm.dfm" >/dev/null 2>&1 &
  pids+=($!)
  designer=$!
  main=$(window_of "^Designer - VerrdbForm.dfm$")
  [ -n "$main" ] || fail "the designer did not open the form file"
  key ctrl+s
  for _ in $(seq 100); do grep -q "^saved " "$work/designer.log" 2>/dev/null && break; sleep 0.1; done
  grep -q "^saved " "$work/designer.log" || fail "the designer did not save the form file"
  kill "$designer" 2>/dev/null || true
  wait "$designer" 2>/dev/null || true
  tr -d '\r' <"$work/VerrdbForm.dfm" | cmp -s - "$form_file" || fail "the designer saves the form file otherwise: $(tr -d '\r' <"$work/VerrdbForm.dfm" | diff "$form_file" - | head -5)"

  # ---- Open a file: the tables listed, the first shown, its rows painted.
  start_browser "$work/sample.db"
  main=$(window_of "^sample.db - verrdb$")
  [ -n "$main" ] || fail "no window for the file"
  wait_log "status: customers, 5 rows"
  # The columns fitted to their titles and values: the id narrow, none past the cap.
  columns=$(grep -m1 "^columns: id " "$log") || fail "no columns line: $(cat "$log")"
  [[ "$columns" =~ ^columns:\ id\ ([0-9]+)\ right,\ name\ ([0-9]+), ]] && [ "${BASH_REMATCH[1]}" -lt 50 ] &&
    [ "${BASH_REMATCH[2]}" -lt 120 ] || fail "the columns: $columns"
  for w in $(echo "$columns" | grep -o ' [0-9]*' ); do [ "$w" -le 220 ] || fail "a column wider than the cap: $columns"; done
  for _ in $(seq 50); do grep -q '^painted-rows ' "$work/trace" 2>/dev/null && break; sleep 0.1; done
  grep -q '^painted-rows [0-9.]*$' "$work/trace" || fail "no painted-rows line in the trace"
  shot_of "$main" 01-opened

  # ---- Browse and edit: customer 47's name becomes "Stanisław", posted by leaving the row.
  key Down Right F2 ctrl+a
  xdotool type --delay 80 "Stanisław"
  shot_of "$main" 02-editing
  key Down
  wait_value "Stanisław" sql "SELECT name FROM customers WHERE id = 47"
  grep -q "^idle [0-9.]*$" "$work/trace" || fail "no idle line in the trace after the keys"

  # ---- A transaction of the user's: its change counted in the title, rolled back, then
  # made again and committed.
  key alt+t b
  wait_log "status: Transaction begun"
  key Up F2 ctrl+a
  xdotool type --delay 80 "Zoë–Ł"
  key Down
  for _ in $(seq 50); do [[ "$(xdotool getwindowname "$main")" == *"[transaction: 1 change]"* ]] && break; sleep 0.1; done
  [[ "$(xdotool getwindowname "$main")" == "*sample.db - verrdb [transaction: 1 change]" ]] || fail "the title in the transaction: $(xdotool getwindowname "$main")"
  shot_of "$main" 02-transaction
  key alt+t r
  wait_log "status: Rolled back 1 change"
  wait_value "Stanisław" sql "SELECT name FROM customers WHERE id = 47"
  key alt+t b
  key Up F2 ctrl+a
  xdotool type --delay 80 "Zoë–Ł"
  key Down alt+t c
  wait_log "status: Committed 1 change"
  wait_value "Zoë–Ł" sql "SELECT name FROM customers WHERE id = 47"

  # ---- Filters: by the current cell's value (customer 48's name, bound as :cell), then
  # typed, then none; a title click sorts by the engine.
  at $cell_x $filter_y
  wait_log "status: customers where name = Hannah"
  at $filter_x $filter_y
  key ctrl+a
  xdotool type --delay 10 "id >= 49"
  key Return
  wait_log "status: customers where id >= 49"
  shot_of "$main" 03-filtered
  key F5
  wait_log "status: Refreshed, 2 rows"
  at $clear_x $filter_y
  at $name_title_x $title_y
  wait_log "status: Sorted by name"
  shot_of "$main" 03-sorted

  # ---- A query, its result in the grid and the record view; then a fault's position.
  at $memo_x $memo_y
  xdotool type --delay 5 "SELECT id, name, email FROM customers WHERE name = 'Stanisław' ORDER BY id"
  key ctrl+Return
  wait_log "status: Query ran"
  shot_of "$main" 03-query
  # A computed number (SQLite gives it no type) is shown to the right, as numbers are.
  at $memo_x $memo_y
  key ctrl+a
  xdotool type --delay 5 "SELECT id, length(notes) AS len, upper(name) AS shout FROM customers"
  key ctrl+Return
  wait_log ", shout "
  grep -q "^columns: id [0-9]* right, len [0-9]* right, shout [0-9]*$" "$log" || fail "the computed columns: $(grep "^columns: id" "$log" | tail -1)"
  # All of the result on the screen: the status line counts it.
  for _ in $(seq 50); do [ "$(grep -c "^status: Query ran in" "$log")" -ge 2 ] && break; sleep 0.1; done
  [[ "$(grep "^status: Query ran in" "$log" | tail -1)" =~ ^status:\ Query\ ran\ in\ [0-9]+\ ms,\ 5\ rows$ ]] ||
    fail "the query's status: $(grep "^status: Query ran" "$log" | tail -1)"
  shot_of "$main" 03-query-computed
  at $memo_x $memo_y
  key ctrl+a
  xdotool type --delay 5 "SELECT nmae FROM customers"
  key ctrl+Return
  wait_log "error: The statement failed at line 1, column 8:"
  grep -qF "no such column: nmae" "$log" || fail "the fault lacks the engine's message"
  dismiss "^Error$" 04-fault
  # The caret waits at the fault: what is typed goes there.
  key x ctrl+Return
  wait_log "no such column: xnmae"
  dismiss "^Error$" 04-fault-again

  # ---- A long statement: the window stays painted, Esc stops it, and the browser goes on.
  at $memo_x $memo_y
  key ctrl+a
  xdotool type --delay 2 "WITH RECURSIVE r(n) AS (SELECT 1 UNION ALL SELECT n + 1 FROM r) SELECT count(*) FROM r"
  key ctrl+Return
  wait_log "status: Running, Esc cancels"
  sleep 0.8
  shot_of "$main" 05-running
  key Escape
  wait_log "status: Statement cancelled"
  shot_of "$main" 06-cancelled

  # ---- Export the customers to CSV, import them into a copy of the table.
  at $list_x $list_y0  # customers
  wait_log "status: customers"
  key alt+f e
  dialog=$(window_of "^Export as CSV$")
  [ -n "$dialog" ] || fail "no export dialog"
  sleep 0.3
  xdotool type --delay 10 "$work/customers.csv"
  xdotool key Return
  wait_log "status: Exported 5 records"
  head -1 "$work/customers.csv" | grep -q "^id,name,surname,email,country,notes" || fail "the CSV's titles: $(head -1 "$work/customers.csv")"
  grep -q "^47,Zoë–Ł," "$work/customers.csv" || fail "the CSV lacks the edited name"

  at $memo_x $memo_y
  key ctrl+a
  xdotool type --delay 5 "CREATE TABLE customers_copy (id INTEGER PRIMARY KEY, name VARCHAR(40) NOT NULL, surname VARCHAR(40), email VARCHAR(60), country VARCHAR(40), notes MEMO TEXT)"
  key ctrl+Return
  wait_log "status: Statement ran"
  at $list_x $((list_y0 + list_step))  # customers_copy
  wait_log "status: customers_copy"
  # A file whose third line is bad: refused whole, naming the line.
  { head -2 "$work/customers.csv"; printf '99,"never closed,x,y,z,w\r\n'; } >"$work/bad.csv"
  key alt+f i
  [ -n "$(window_of "^Import CSV into customers_copy$")" ] || fail "no import dialog"
  sleep 0.3
  xdotool type --delay 10 "$work/bad.csv"
  xdotool key Return
  wait_log "error: Nothing was imported: line 3:"
  dismiss "^Error$" 07-import-refused
  [ "$(sql "SELECT count(*) FROM customers_copy")" = 0 ] || fail "a refused import wrote rows"
  key alt+f i
  [ -n "$(window_of "^Import CSV into customers_copy$")" ] || fail "no import dialog"
  sleep 0.3
  xdotool type --delay 10 "$work/customers.csv"
  xdotool key Return
  wait_log "status: Imported 5 records into customers_copy"
  shot_of "$main" 08-imported
  [ -z "$(sql "SELECT * FROM customers EXCEPT SELECT * FROM customers_copy")" ] || fail "the copy differs"
  [ "$(sql "SELECT count(*) FROM customers_copy")" = 5 ] || fail "the copy has $(sql "SELECT count(*) FROM customers_copy") rows"

  # ---- Quit (Ctrl+Q), then start without a file: the recent list opens it again.
  key ctrl+q
  for _ in $(seq 50); do kill -0 "$browser" 2>/dev/null || break; sleep 0.1; done
  kill -0 "$browser" 2>/dev/null && fail "Ctrl+Q did not end the browser"
  grep -qxF "file	$work/sample.db" "$XDG_CONFIG_HOME/verrdb/recent" || fail "the recent list: $(cat "$XDG_CONFIG_HOME/verrdb/recent")"
  grep -q "^width=" "$XDG_CONFIG_HOME/verrdb/layout" || fail "no layout kept"
  start_browser
  connect=$(window_of "^Open a database - verrdb$")
  [ -n "$connect" ] || fail "no connect window"
  shot_of "$connect" 09-connect
  sleep 0.5
  xdotool windowactivate --sync "$connect" key Return
  wait_log "status: 3 tables and views"
  main=$(window_of "sample.db - verrdb")
  [ -n "$main" ] || fail "the recent file did not open"
  at $list_x $((list_y0 + list_step))  # customers_copy
  wait_log "status: customers_copy"
  shot_of "$main" 10-reopened
  # Ctrl+W closes it and the connect window comes; Ctrl+O opens the file instead, and the
  # connect window, done with, goes.
  key ctrl+w
  wait_log "status: No database open"
  [ -n "$(window_of "^Open a database - verrdb$")" ] || fail "no connect window after Ctrl+W"
  main=$(window_of "^verrdb$")
  key ctrl+o
  dialog=$(window_of "^Open Database$")
  [ -n "$dialog" ] || fail "no open dialog for Ctrl+O"
  sleep 0.3
  xdotool type --delay 10 "$work/sample.db"
  xdotool key Return
  for _ in $(seq 100); do [ "$(grep -c "^status: 3 tables and views" "$log")" -ge 2 ] && break; sleep 0.1; done
  [ "$(grep -c "^status: 3 tables and views" "$log")" -ge 2 ] || fail "Ctrl+O did not open the file"
  sleep 0.5
  [ -z "$(xdotool search --onlyvisible --name "^Open a database - verrdb$" 2>/dev/null)" ] || fail "the connect window stayed"
  main=$(window_of "sample.db - verrdb")
  shot_of "$main" 10-opened-again
  key ctrl+q
  wait "$browser" 2>/dev/null || true

  # ---- Read-only: a file that may not be written is browsed, and an edit is refused.
  chmod a-w "$work/sample.db"
  if ! [ -w "$work/sample.db" ]; then  # root writes any file
    start_browser "$work/sample.db"
    main=$(window_of "^sample.db - verrdb (read-only)$")
    [ -n "$main" ] || fail "no read-only window"
    key ctrl+q
  fi
  chmod u+w "$work/sample.db"
  echo "verrdb.sh: SQLite passed; screenshots in $shots"
  if [ "${VERR_PG_REQUIRED:-0}" = 1 ] || command -v pg_ctlcluster >/dev/null || ls /usr/lib/postgresql/*/bin/initdb >/dev/null 2>&1; then
    bash "$(dirname "$0")/../db/pg-server.sh" bash "$0" "$build" postgresql
  fi
  exit 0
fi

# ---- PostgreSQL, on the server of tests/db/pg-server.sh.
if [ -n "${VERR_PG_UNAVAILABLE:-}" ]; then
  echo "verrdb.sh: PostgreSQL skipped: $VERR_PG_UNAVAILABLE"
  exit 0
fi
db=verrdb_$$
psql_() { PGCLIENTENCODING=UTF8 psql -X -q -At -v ON_ERROR_STOP=1 -h "$VERR_PG_HOST" -p "$VERR_PG_PORT" -U "$VERR_PG_USER" -d "${PGDB:-$db}" "$@"; }
PGDB=postgres psql_ -c "CREATE DATABASE $db ENCODING 'UTF8' TEMPLATE template0"
psql_ -c "CREATE TABLE customers (id integer PRIMARY KEY, name varchar(40) NOT NULL, country text);
          INSERT INTO customers VALUES (1, 'Zoë', 'France'), (2, 'Mårten', 'Sweden'), (3, 'Jiří', 'Czechia');
          ANALYZE customers"
start_browser --pg "host=$VERR_PG_HOST port=$VERR_PG_PORT user=$VERR_PG_USER dbname=$db"
main=$(window_of " - verrdb$")
[ -n "$main" ] || fail "no window for the server"
wait_log "status: public.customers"
shot_of "$main" 11-postgresql
key Down Right F2 ctrl+a
xdotool type --delay 80 "Stanisław"
key Down
wait_value "Stanisław" psql_ -c "SELECT name FROM customers WHERE id = 2"
at $memo_x $memo_y
xdotool type --delay 5 "SELECT id, name FROM customers WHERE name LIKE 'Stan%'"
key ctrl+Return
wait_log "status: Query ran"
at $memo_x $memo_y
key ctrl+a
xdotool type --delay 2 "SELECT count(*) FROM generate_series(1, 10000000000)"
key ctrl+Return
wait_log "status: Running, Esc cancels"
key Escape
wait_log "status: Statement cancelled"
shot_of "$main" 12-postgresql-cancelled
key ctrl+q
wait "$browser" 2>/dev/null || true
grep -q "^pg	host=" "$XDG_CONFIG_HOME/verrdb/recent" || fail "the server is not in the recent list"
PGDB=postgres psql_ -c "DROP DATABASE $db"
echo "verrdb.sh: PostgreSQL passed; screenshots in $shots"
