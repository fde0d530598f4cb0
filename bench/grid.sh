#!/usr/bin/env bash
# Benchmarks browsing a table by name in the multi-line grid at 10^3 and 10^6 rows, on SQLite
# (the databases of bench/dataset.sh, made here when missing) and on PostgreSQL (a throw-away
# server of tests/db/pg-server.sh, its tables made there): open, 100 page downs with a paint
# after each, Last; at 1 and 3 lines per row, plain and with the rows fitted to their memos.
# Then on SQLite the grid beside Qt's table view over its SQL query model, opening and paging
# down the table and a query sorted by a column without an index, and sorting by a click on
# a title, then paging the sorted records (PostgreSQL stores no order yet: SQLite only).
# Reports the medians and their ratios, and fails when a size ratio passes 1.5 or the grid
# takes longer than Qt:
# bench/grid.sh [--short] [BUILD_DIR]
set -euo pipefail
cd "$(dirname "$0")/.."
# --short: 10^3 against 10^5 rows, three repetitions, failing past 3 (twice the aim) or past
# 1.5 times Qt's time, for CI.
short=0; [ "${1:-}" = --short ] && { short=1; shift; }
if [ -n "${1:-}" ]; then build=$1; else bash scripts/build.sh release >/dev/null; build=build/release; fi
large=1000000 reps=5 limit=1.5 time=0.5 peer=1
[ $short = 1 ] && large=100000 reps=3 limit=3 time=0.05 peer=1.5
export VERR_BENCH_ROWS=$large
data=$build/bench-data/db
mkdir -p "$data"
[ -s "$data/rows-$large.db" ] || "$build/bench/bench_dataset" --make "$data"
report() {
  awk -F, -v engine="$1" -v large=$large -v limit=$limit -v peer=$peer '
  /_median"?,/ {
    name = $1; gsub(/"/, "", name); sub(/_median$/, "", name)
    split(name, part, "/"); op = part[1]; sub(/^BM_/, "", op)
    rows = part[2]; sub(/rows:/, "", rows)
    if (op == "Browse") {
      lines = part[3]; sub(/lines:/, "", lines); fit = part[4]; sub(/fit:/, "", fit)
      key = lines (fit == 1 ? ", fitted" : "")
      time[key, rows] = $3; if (!(key in seen)) { seen[key] = 1; order[++n] = key }
    } else {
      kind = part[3]; sub(/kind:/, "", kind); pages[op, kind, rows] = $3; peers++
    }
  }
  END {
    printf "%-10s %-15s %10s %10s %7s\n", "engine", "lines per row", "10^3", large, "ratio"
    bad = 0
    for (i = 1; i <= n; i++) {
      l = order[i]; a = time[l, 1000]; b = time[l, large]
      printf "%-10s %-15s %8.2fms %8.2fms %7.2f\n", engine, l, a, b, b / a
      if (!(b / a <= limit)) bad = 1
    }
    if (peers) {
      printf "\n%-36s %10s %10s %9s\n", "open and 100 page downs", "grid", "Qt", "grid/Qt"
      for (k = 0; k <= 1; k++)
        for (r = 0; r <= 1; r++) {
          rows = r ? large : 1000; g = pages["Pages", k, rows]; q = pages["QtPages", k, rows]
          printf "%-36s %8.1fms %8.1fms %9.2f\n", (k ? "query sorted by name, " : "table, ") rows " rows", g, q, g / q
          if (!(g / q <= peer)) bad = 1
        }
    }
    if (n == 0) { print "grid.sh: no figures"; exit 1 }
    if (bad) { print "grid.sh: a size ratio passes " limit " or the grid takes more than " peer " of Qt'"'"'s time"; exit 1 }
  }'
}
# The title sort: the three clicks (ascending, descending, the table's order) and the sorted
# paging; the paging should cost at 10^6 rows what it costs at 10^3. The clicks store the
# order, one pass of the sorted table, and are reported only.
report_sort() {
  awk -F, -v large=$large -v limit=$limit '
  /_median"?,/ {
    name = $1; gsub(/"/, "", name); sub(/_median$/, "", name)
    split(name, part, "/"); rows = part[2]; sub(/rows:/, "", rows); phase = part[3]; sub(/phase:/, "", phase)
    time[phase, rows] = $3; n++
  }
  END {
    if (n == 0) { print "grid.sh: no figures of the title sort"; exit 1 }
    printf "\n%-36s %10s %10s %7s\n", "title sort on SQLite", "10^3", large, "ratio"
    split("three clicks on the name title|100 page downs sorted, Last", what, "|")
    for (p = 0; p <= 1; p++)
      printf "%-36s %8.2fms %8.2fms %7.2f\n", what[p + 1], time[p, 1000], time[p, large], time[p, large] / time[p, 1000]
    if (!(time[1, large] / time[1, 1000] <= limit)) { print "grid.sh: the sorted paging ratio passes " limit; exit 1 }
  }'
}
status=0
QT_QPA_PLATFORM=offscreen "$build/bench/bench_grid" --data "$data" --benchmark_filter='^BM_(Browse|Pages|QtPages)/' \
  --benchmark_repetitions=$reps --benchmark_min_time=$time \
  --benchmark_report_aggregates_only=true --benchmark_format=csv 2>/dev/null | report SQLite || status=1
QT_QPA_PLATFORM=offscreen "$build/bench/bench_grid" --data "$data" --benchmark_filter=TitleSort \
  --benchmark_repetitions=$reps --benchmark_min_time=$time \
  --benchmark_report_aggregates_only=true --benchmark_format=csv 2>/dev/null | report_sort || status=1
bench=$(cd "$build" && pwd)/bench/bench_grid
QT_QPA_PLATFORM=offscreen bash tests/db/pg-server.sh "$bench" --pg --make --benchmark_filter=Browse \
  --benchmark_repetitions=$reps --benchmark_min_time=$time --benchmark_report_aggregates_only=true \
  --benchmark_format=csv 2>/dev/null | report PostgreSQL || status=1
exit $status
