#!/usr/bin/env bash
# Benchmarks browsing a table by name in the multi-line grid at 10^3 and 10^6 rows, on SQLite
# (the databases of bench/dataset.sh, made here when missing) and on PostgreSQL (a throw-away
# server of tests/db/pg-server.sh, its tables made there): open, 100 page downs with a paint
# after each, Last; at 1 and 3 lines per row, plain and with the rows fitted to their memos.
# Reports the medians at both sizes and their ratio, and fails when a ratio passes 1.5:
# bench/grid.sh [BUILD_DIR]
set -euo pipefail
cd "$(dirname "$0")/.."
if [ -n "${1:-}" ]; then build=$1; else bash scripts/build.sh release >/dev/null; build=build/release; fi
data=$build/bench-data/db
mkdir -p "$data"
[ -s "$data/rows-1000000.db" ] || "$build/bench/bench_dataset" --make "$data"
report() {
  awk -F, -v engine="$1" '
  /_median"?,/ {
    name = $1; gsub(/"/, "", name); sub(/_median$/, "", name)
    split(name, part, "/"); rows = part[2]; sub(/rows:/, "", rows); lines = part[3]; sub(/lines:/, "", lines)
    fit = part[4]; sub(/fit:/, "", fit)
    key = lines (fit == 1 ? ", fitted" : "")
    time[key, rows] = $3; if (!(key in seen)) { seen[key] = 1; order[++n] = key }
  }
  END {
    printf "%-10s %-15s %10s %10s %7s\n", "engine", "lines per row", "10^3", "10^6", "ratio"
    bad = 0
    for (i = 1; i <= n; i++) {
      l = order[i]; a = time[l, 1000]; b = time[l, 1000000]
      printf "%-10s %-15s %8.2fms %8.2fms %7.2f\n", engine, l, a, b, b / a
      if (b / a > 1.5) bad = 1
    }
    if (bad) { print "grid.sh: a ratio passes 1.5"; exit 1 }
  }'
}
status=0
QT_QPA_PLATFORM=offscreen "$build/bench/bench_grid" --data "$data" --benchmark_repetitions=5 \
  --benchmark_report_aggregates_only=true --benchmark_format=csv 2>/dev/null | report SQLite || status=1
bench=$(cd "$build" && pwd)/bench/bench_grid
QT_QPA_PLATFORM=offscreen bash tests/db/pg-server.sh "$bench" --pg --make --benchmark_repetitions=5 \
  --benchmark_report_aggregates_only=true --benchmark_format=csv 2>/dev/null | report PostgreSQL || status=1
exit $status
