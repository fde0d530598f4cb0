#!/usr/bin/env bash
# Benchmarks browsing a PostgreSQL table at 10^3 and 10^6 rows on a throw-away server (the
# tables are made there, never committed): Open, Last and 100 page steps, each operation's
# median at both sizes and their ratio: bench/pg-dataset.sh [BUILD_DIR]
set -euo pipefail
cd "$(dirname "$0")/.."
if [ -n "${1:-}" ]; then build=$1; else bash scripts/build.sh release >/dev/null; build=build/release; fi
bench=$(cd "$build" && pwd)/bench/bench_pg_dataset
bash tests/db/pg-server.sh "$bench" --make --benchmark_repetitions=5 --benchmark_report_aggregates_only=true \
  --benchmark_format=csv 2>/dev/null | awk -F, '
  /_median"?,/ {
    name = $1; gsub(/"/, "", name); sub(/_median$/, "", name)
    split(name, part, "/"); op = part[1]; sub(/^BM_/, "", op)
    rows = part[2]; sub(/rows:/, "", rows)
    time[op, rows] = $3; fetched[op] = $(NF - 1); statements[op] = $NF
    if (!(op in seen)) { seen[op] = 1; order[++n] = op }
  }
  END {
    printf "%-10s %12s %12s %7s %11s %9s\n", "operation", "10^3", "10^6", "ratio", "statements", "rows"
    for (i = 1; i <= n; i++) {
      k = order[i]; a = time[k, 1000]; b = time[k, 1000000]
      printf "%-10s %10.1f%s %10.1f%s %7.2f %11s %9s\n", k, a, "us", b, "us", b / a, statements[k], fetched[k]
    }
  }'
