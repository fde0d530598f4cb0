#!/usr/bin/env bash
# Benchmarks browsing a PostgreSQL table at 10^3 and 10^6 rows on a throw-away server (the
# tables are made there, never committed): Open, Last and 100 page steps, each operation's
# median at both sizes and their ratio, and the same table without a key:
# bench/pg-dataset.sh [--short] [BUILD_DIR]
set -euo pipefail
cd "$(dirname "$0")/.."
# --short: 10^3 against 10^5 rows, three repetitions, failing where a ratio passes 3 (twice
# the aim), for CI.
short=0; [ "${1:-}" = --short ] && { short=1; shift; }
if [ -n "${1:-}" ]; then build=$1; else bash scripts/build.sh release >/dev/null; build=build/release; fi
large=1000000 reps=5 limit=0 time=0.5
[ $short = 1 ] && large=100000 reps=3 limit=3 time=0.05
export VERR_BENCH_ROWS=$large
bench=$(cd "$build" && pwd)/bench/bench_pg_dataset
bash tests/db/pg-server.sh "$bench" --make --benchmark_repetitions=$reps --benchmark_min_time=$time --benchmark_report_aggregates_only=true \
  --benchmark_format=csv 2>/dev/null | awk -F, -v large=$large -v limit=$limit '
  /_median"?,/ {
    name = $1; gsub(/"/, "", name); sub(/_median$/, "", name)
    split(name, part, "/"); op = part[1]; sub(/^BM_/, "", op)
    rows = part[2]; sub(/rows:/, "", rows)
    time[op, rows] = $3; fetched[op] = $(NF - 1); statements[op] = $NF
    if (!(op in seen)) { seen[op] = 1; order[++n] = op }
  }
  END {
    printf "%-10s %12s %12s %7s %11s %9s\n", "operation", "10^3", large, "ratio", "statements", "rows"
    bad = 0
    for (i = 1; i <= n; i++) {
      k = order[i]; a = time[k, 1000]; b = time[k, large]
      printf "%-10s %10.1f%s %10.1f%s %7.2f %11s %9s\n", k, a, "us", b, "us", b / a, statements[k], fetched[k]
      # Opening what is kept in a held cursor, and its Last, cost a pass over its rows:
      # reported only.
      if (limit > 0 && !(k ~ /^(Keyless|Sorted)(Open|Last)$/) && !(b / a <= limit)) bad = 1
    }
    print "(Keyless: the table without a key; Sorted: a query ORDER BY a column without an index, keyed by id;"
    print " both held in a scroll cursor: their Open grows with the rows, their pages do not)"
    if (n == 0) { print "pg-dataset.sh: no figures"; exit 1 }
    if (bad) { print "pg-dataset.sh: a ratio passes " limit; exit 1 }
  }'
