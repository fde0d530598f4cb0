#!/usr/bin/env bash
# Times the database browser as its user sees it, side by side with DB Browser for SQLite
# (Debian's sqlitebrowser) on the same files, and with psql on a throw-away PostgreSQL server:
# from start to the first painted rows, going to the last row (Ctrl+End), 100 page downs, and
# the peak memory (VmHWM), on the sample database and on a table of 10^7 rows. The programs
# take turns, each run on a fresh configuration, and each figure is the median of the runs.
#
# Everything is observed from outside, on a virtual display (Xvfb, openbox): a figure is the
# time from the start or the key to the first screenshot of the rows that the grid then keeps
# (bench/lib/screen.sh). verrdb's own trace (VERRDB_TRACE) is printed beside it as a check.
#
#   bench/verrdb.sh [--short] [--runs N] [--no-pg] [BUILD_DIR]
#
# --short: 10^4 rows instead of 10^7, not the sample, and one run each, failing where verrdb
# is slower than the peer by more than 3 times (and more than the screenshots' resolution),
# for CI. Where the peer cannot be run, that is said and its figures are skipped; that is
# never a failure. VERR_BENCH_PEER names another peer program (sqlitebrowser by default).
set -uo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
short=0 runs=5 pg=1 inner=
while [ $# -gt 0 ]; do
  case "$1" in
    --short) short=1 runs=1; shift ;;
    --runs) runs=$2; shift 2 ;;
    --no-pg) pg=0; shift ;;
    --pg-inner) inner=pg; shift ;;  # this script again, beside the server of tests/db/pg-server.sh
    *) break ;;
  esac
done
if [ -n "${1:-}" ]; then build=$(cd "$1" && pwd); else bash scripts/build.sh release >/dev/null; build=$root/build/release; fi
# quiet: how long the rows must stay as they are to count as painted (ms), and settle for the
# steps that are not timed.
big=10000000 quiet=800 settle=500
[ $short = 1 ] && big=10000 quiet=500 settle=300
out=$build/bench-verrdb
shots=$out/shots
mkdir -p "$shots"
say() { echo "verrdb.sh: $*"; }
die() { echo "verrdb.sh: $*" >&2; exit 1; }

verrdb=
for candidate in "$build/app/verrdb/verrdb" "$build/verrdb/verrdb" "$build/app/verrdb"; do
  [ -x "$candidate" ] && [ -f "$candidate" ] && { verrdb=$candidate; break; }
done
[ -n "$verrdb" ] || verrdb=$(find "$build" -name verrdb -type f -perm -u+x 2>/dev/null | head -n 1)
[ -n "$verrdb" ] || die "no verrdb in $build"
for tool in Xvfb openbox xdotool xwd xwdtopnm pamcut ppmtopgm pgmhist pnmtopng md5sum sqlite3; do
  command -v "$tool" >/dev/null || die "$tool is missing (scripts/setup.sh installs it)"
done
peer=$(command -v "${VERR_BENCH_PEER:-sqlitebrowser}" || true)
[ -n "$peer" ] || say "${VERR_BENCH_PEER:-sqlitebrowser} is not installed: its figures are skipped (scripts/setup.sh installs it)"

# --- the display ------------------------------------------------------------------------------

work=$(mktemp -d)
pids=()
cleanup() {
  for ((i = ${#pids[@]} - 1; i >= 0; i--)); do kill "${pids[i]}" 2>/dev/null || true; done
  for pid in "${pids[@]}"; do wait "$pid" 2>/dev/null || true; done
  rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 130' INT TERM HUP
screen_dir=$work
. "$root/bench/lib/screen.sh"

start_display() {
  Xvfb -displayfd 3 -screen 0 1280x800x24 -nolisten tcp 3>"$work/display" 2>"$work/xvfb.log" &
  pids+=($!)
  for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.1; done
  [ -s "$work/display" ] || die "Xvfb did not start: $(cat "$work/xvfb.log")"
  export DISPLAY=:$(cat "$work/display")
  # Every main window fills the screen without a frame, so that both programs show as many
  # rows and the watched areas are fixed.
  cat >"$work/rc.xml" <<'XML'
<?xml version="1.0" encoding="UTF-8"?>
<openbox_config xmlns="http://openbox.org/3.4/rc">
  <applications>
    <application class="*" type="normal"><maximized>yes</maximized><decor>no</decor></application>
  </applications>
</openbox_config>
XML
  openbox --config-file "$work/rc.xml" >"$work/openbox.log" 2>&1 &
  pids+=($!)
  sleep 0.5
}
[ -n "${DISPLAY:-}" ] && [ -n "$inner" ] || start_display

# --- one program's session ----------------------------------------------------------------------
#
# session PROGRAM LABEL FILE-OR-CONNINFO TABLE: starts it on a fresh configuration, times the first
# rows, Ctrl+End, Ctrl+Home (untimed) and 100 page downs, reads VmHWM and ends it. Each figure goes
# to $out/results as "LABEL PROGRAM FIGURE VALUE" (VALUE "-" where it did not settle).
results=$out/results

record() { echo "$1 $2 $3 $4" >>"$results"; }

# What each program needs: how it is started, where its rows are, where a click lands on its
# first row, and how much text its rows show at least.
setup_program() {
  case "$1" in
    peer)
      # sqlitebrowser -t TABLE never shows its browse tab in Debian's 3.12.2: it waits, in a
      # dialog it never paints, for its own row loader to let go of the database. So the file is
      # opened alone and the browse tab chosen (Alt+2) as soon as the window maps; it shows the
      # file's first table by name.
      area=(10 190 714 540) click=(83 201)
      ;;
    verrdb)
      # The grid between the tables and the record view, below the query box; the click lands
      # on the first row's key.
      area=(${VERRDB_AREA:-256 164 680 590}) click=(${VERRDB_CLICK:-300 171})
      ;;
  esac
}

launch() {  # launch PROGRAM TARGET TABLE KIND: starts it in the background (pid)
  local program=$1 target=$2 table=$3 kind=$4
  local home=$work/home-$program
  rm -rf "$home" "$work/trace"
  mkdir -p "$home/.config" "$home/run"
  chmod 700 "$home/run"
  case "$program" in
    peer)
      HOME=$home XDG_CONFIG_HOME=$home/.config XDG_RUNTIME_DIR=$home/run "$peer" "$target" >"$work/program.log" 2>&1 &
      pid=$!
      ( timeout 60 xdotool search --sync --onlyvisible --pid "$pid" >/dev/null 2>&1 && xdotool key alt+2 ) &
      ;;
    verrdb)
      local args=("$target")
      [ "$kind" = pg ] && args=(--pg "$target")
      HOME=$home XDG_CONFIG_HOME=$home/.config XDG_RUNTIME_DIR=$home/run VERRDB_TRACE=$work/trace \
        "$verrdb" "${args[@]}" >"$work/program.log" 2>&1 &
      pid=$!
      ;;
  esac
}

# The last figure of that kind in verrdb's trace, in ms since its start.
trace_last() { [ -f "$work/trace" ] && awk -v k="$1" '$1 == k { v = $2 } END { if (v != "") print v }' "$work/trace"; }
# The trace's clock starts in verrdb's main, some way into its start: before each timed key a
# Ctrl alone, which costs it nothing, sets the two clocks side by side (at calibrated_us here,
# calibrated_ms there), and trace_since KEY_US gives the ms from the key to verrdb's idle after it.
calibrate() {
  calibrated_us=$(now_us)
  xdotool key ctrl
  sleep 0.3
  calibrated_ms=$(trace_last idle || true)
}
trace_since() {
  local idle
  idle=$(trace_last idle) && [ -n "$idle" ] && [ -n "$calibrated_ms" ] || return 1
  awk -v i="$idle" -v c="$calibrated_ms" -v d="$((($1 - calibrated_us) / 1000))" 'BEGIN { printf "%d\n", i - c - d }'
}

session() {
  local program=$1 label=$2 target=$3 table=$4 kind=$5 run=$6
  setup_program "$program"
  ink=1500  # a screenful of rows' text; the sample has five rows
  [ "$label" = sample ] || [ "$label" = pg-sample ] && ink=300
  screen_area "${area[@]}"
  local t0 t painted last pages base hwm
  t0=$(now_us)
  launch "$program" "$target" "$table" "$kind"
  settle_pid=$pid
  painted=$(screen_settle "$t0" $quiet 180000 "$ink") || painted=-
  record "$label" "$program" start "$painted"
  [ "$program" = verrdb ] && record "$label" verrdb-trace start "$(trace_last painted-rows || true)"
  screen_shot "$shots/$label-$program-start.png"
  if [ "$painted" != - ]; then
    xdotool mousemove "${click[@]}" click 1
    screen_settle "$(now_us)" $settle 30000 >/dev/null
    base=$settled_hash
    calibrate
    t=$(now_us)
    xdotool key ctrl+End
    last=$(screen_settle "$t" $quiet 180000 0 "$base") || last=-
    record "$label" "$program" last "$last"
    [ "$program" = verrdb ] && record "$label" verrdb-trace last "$(trace_since "$t" || true)"
    screen_shot "$shots/$label-$program-last.png"
    base=$settled_hash
    xdotool key ctrl+Home
    screen_settle "$(now_us)" $settle 20000 0 "$base" >/dev/null
    base=$settled_hash
    calibrate
    t=$(now_us)
    xdotool key --delay 0 --repeat 100 Next
    pages=$(screen_settle "$t" $quiet 180000 0 "$base") || pages=-
    record "$label" "$program" pages "$pages"
    [ "$program" = verrdb ] && record "$label" verrdb-trace pages "$(trace_since "$t" || true)"
    screen_shot "$shots/$label-$program-pages.png"
  fi
  hwm=$(awk '/^VmHWM:/ { print int($2 / 1024) }' "/proc/$pid/status" 2>/dev/null)
  record "$label" "$program" memory "${hwm:--}"
  kill "$pid" 2>/dev/null
  wait "$pid" 2>/dev/null
  settle_pid=
  [ "$painted" != - ] || { say "$program did not show rows of $label:"; tail -n 5 "$work/program.log" | sed 's/^/  /'; }
}

# sessions LABEL TARGET TABLE KIND: every run, the two programs in turns (the first of a run
# alternates), the peer only where it can be run.
sessions() {
  local run first second
  for ((run = 1; run <= runs; run++)); do
    first=verrdb second=peer
    [ $((run % 2)) = 0 ] && first=peer second=verrdb
    for program in $first $second; do
      [ "$program" = peer ] && { [ -n "$peer" ] && [ "$4" != pg ] || continue; }
      session "$program" "$1" "$2" "$3" "$4" "$run"
    done
  done
}

median() {  # median LABEL PROGRAM FIGURE: of the runs that settled, "-" if none did
  awk -v l="$1" -v p="$2" -v f="$3" '$1 == l && $2 == p && $3 == f && $4 != "-" && $4 != "" { print $4 }' "$results" |
    sort -n | awk '{ v[NR] = $1 } END { if (NR == 0) print "-"; else if (NR % 2) print v[(NR + 1) / 2]; else print int((v[NR / 2] + v[NR / 2 + 1]) / 2) }'
}

# --- PostgreSQL, beside the server ------------------------------------------------------------

pg_sessions() {
  if [ -n "${VERR_PG_UNAVAILABLE:-}" ]; then say "no PostgreSQL server ($VERR_PG_UNAVAILABLE): its figures are skipped"; return 0; fi
  local base="host=$VERR_PG_HOST port=$VERR_PG_PORT user=$VERR_PG_USER"
  local psql=(psql -X -q -v ON_ERROR_STOP=1)
  # One table a database, so that both programs show it first: the sample's customers, and the
  # large table as bench/dataset.sh makes it, with its primary key only.
  "${psql[@]}" -d "$base dbname=postgres" -c "CREATE DATABASE verrsample" -c "CREATE DATABASE verrbig" || die "cannot make the databases"
  "${psql[@]}" -d "$base dbname=verrsample" -c "CREATE TABLE customers (id integer PRIMARY KEY, name text, surname text, email text, country text, notes text)" || die "cannot make the sample"
  sqlite3 -csv "$sample" "SELECT id, name, surname, email, country, notes FROM customers" |
    "${psql[@]}" -d "$base dbname=verrsample" -c "\\copy customers FROM STDIN WITH (FORMAT csv)" || die "cannot copy the sample"
  "${psql[@]}" -d "$base dbname=verrbig" >/dev/null <<SQL || die "cannot make the large table"
CREATE TABLE big (id integer PRIMARY KEY, code text NOT NULL, scattered text NOT NULL, name varchar(40), score double precision, born date, notes text);
INSERT INTO big SELECT i, 'C' || lpad(i::text, 9, '0'), 'S' || lpad(((i::bigint * 7919) % $big)::text, 9, '0'), 'Name ' || i,
  i * 0.25, date '2000-01-01' + (i % 9000), 'A note about record ' || i FROM generate_series(1, $big) AS i;
VACUUM ANALYZE big;
SQL
  local run label db table
  local labels=(pg-sample "pg-$big")
  [ $short = 1 ] && labels=("pg-$big")
  for label in "${labels[@]}"; do
    db=verrsample table=customers
    [ "$label" = pg-sample ] || db=verrbig table=big
    sessions "$label" "$base dbname=$db" "$table" pg
    for ((run = 1; run <= runs; run++)); do psql_figures "$label" "$base dbname=$db" "$table"; done
  done
}

# psql with FETCH_COUNT, its output read as a terminal would: the time to its first row, and,
# printing the whole table, the time to the last and its peak memory.
psql_figures() {
  local label=$1 conn=$2 table=$3 t0 line hwm pid figures
  rm -f "$work/psql.fifo"; mkfifo "$work/psql.fifo"
  t0=$(now_us)
  psql -X -P pager=off -v FETCH_COUNT=100 -d "$conn" -c "SELECT * FROM $table" >"$work/psql.fifo" 2>/dev/null &
  pid=$!
  { read -r line; read -r line; read -r line; } <"$work/psql.fifo"  # the heading, its rule, the first row
  record "$label" psql start $((($(now_us) - t0) / 1000))
  kill "$pid" 2>/dev/null; wait "$pid" 2>/dev/null
  t0=$(now_us)
  figures=$(/usr/bin/time -f "%M" psql -X -P pager=off -v FETCH_COUNT=100 -d "$conn" -c "SELECT * FROM $table" 2>&1 >/dev/null | tail -n 1)
  record "$label" psql last $((($(now_us) - t0) / 1000))
  record "$label" psql memory $((figures / 1024))
}

sample=$build/samples/database/sample.db
[ -s "$sample" ] || die "no sample database in $build (the build makes it)"
if [ "$inner" = pg ]; then pg_sessions; exit $?; fi

# --- SQLite ------------------------------------------------------------------------------------

data=$build/bench-data/db
mkdir -p "$data"
# Made aside and moved in whole, so that a making cut short never passes for the table.
if [ "$(sqlite3 "$data/rows-$big.db" "SELECT max(id) FROM big" 2>/dev/null)" != "$big" ]; then
  say "making $data/rows-$big.db (once)"
  rm -rf "$data/making-$$"
  mkdir "$data/making-$$"
  VERR_BENCH_ROWS=$big "$build/bench/bench_dataset" --make "$data/making-$$" >/dev/null || die "cannot make the table"
  mv "$data/making-$$/rows-$big.db" "$data/rows-$big.db"
  rm -rf "$data/making-$$"
fi
: >"$results"
say "$runs run(s) of each, $(nproc) cores, load $(cut -d' ' -f1 /proc/loadavg)"
[ $short = 1 ] || sessions sample "$sample" customers sqlite
sessions "$big" "$data/rows-$big.db" big sqlite
if [ $pg = 1 ]; then
  args=(--pg-inner --runs "$runs")
  [ $short = 1 ] && args+=(--short)
  bash tests/db/pg-server.sh bash "$0" "${args[@]}" "$build" || die "the PostgreSQL part failed"
fi

# --- the figures -------------------------------------------------------------------------------

resolution=$(screen_resolution)
bad=0
report() {  # report LABEL PEER
  local label=$1 other=$2 figure v t p ratio
  grep -q "^$label " "$results" || return 0  # not measured in this run
  for figure in start last pages memory; do
    v=$(median "$label" verrdb $figure) t=$(median "$label" verrdb-trace $figure) p=$(median "$label" "$other" $figure)
    [ "$figure" = memory ] && t=
    ratio=-
    if [ "$v" != - ] && [ "$p" != - ] && [ "$p" -gt 0 ]; then ratio=$(awk -v a="$v" -v b="$p" 'BEGIN { printf "%.2f", a / b }'); fi
    [ "$other" = psql ] && [ "$figure" = pages ] && { p=n/a ratio=-; }
    printf "%-14s %-8s %10s %10s %10s %8s\n" "$label" "$figure" "$v" "${t:--}" "$p" "$ratio"
    [ "$v" = - ] && [ "$figure" != memory ] && bad=1
    # psql is a terminal's program: its figures are reported, not required.
    if [ $short = 1 ] && [ "$other" = peer ] && [ "$ratio" != - ] && [ "$figure" != memory ]; then
      awk -v r="$ratio" -v v="$v" -v p="$p" -v res="$resolution" 'BEGIN { exit !(r > 3 && v - p > 3 * res) }' && bad=1
    fi
  done
}
echo
echo "medians of $runs run(s); times in ms from the start or the key to the rows on the screen, memory VmHWM in MiB"
echo "(screenshots every $resolution ms or so; trace: verrdb's own VERRDB_TRACE figure)"
printf "%-14s %-8s %10s %10s %10s %8s\n" table figure verrdb trace peer ratio
[ -n "$peer" ] || echo "(sqlitebrowser is not installed: no peer figures)"
report sample peer
report "$big" peer
if grep -q '^pg-' "$results"; then
  echo "PostgreSQL, against psql -v FETCH_COUNT=100 ('last': psql printing the whole table)"
  report pg-sample psql
  report "pg-$big" psql
fi
small=$(median sample verrdb memory) large=$(median "$big" verrdb memory)
[ "$small" != - ] && [ "$large" != - ] && echo "verrdb's memory at $big rows against the sample: $(awk -v a="$large" -v b="$small" 'BEGIN { printf "%.2f", a / b }') times"
echo "(screenshots of the last run: $shots)"
[ $bad = 0 ] || die "a figure is missing or passes its margin"
