#!/usr/bin/env bash
# Benchmarks the data layer on SQLite: a table, a query ordered by a unique key that follows
# the file's order and one ordered by a key scattered over it, at 10^3 and 10^6 rows (made
# here, never committed). Reports each operation's median time at both sizes and their
# ratio, what it asked of the engine, and the heap: bench/dataset.sh [--short] [BUILD_DIR]
set -euo pipefail
cd "$(dirname "$0")/.."
# --short: 10^3 against 10^5 rows, three repetitions, and a failure where a ratio passes 3
# (twice the aim): what CI runs, so that the benchmark cannot rot.
short=0; [ "${1:-}" = --short ] && { short=1; shift; }
if [ -n "${1:-}" ]; then build=$1; else bash scripts/build.sh release >/dev/null; build=build/release; fi
bench=$build/bench/bench_dataset
large=1000000 reps=5 limit=0 time=0.5
[ $short = 1 ] && large=100000 reps=3 limit=3 time=0.05
export VERR_BENCH_ROWS=$large
data=$build/bench-data/db
mkdir -p "$data"
[ -s "$data/rows-$large.db" ] || "$bench" --make "$data"

echo "== each operation at 10^3 and $large rows (kind 0 the table, 1 ordered by code, 2 by scattered)"
"$bench" --data "$data" --benchmark_repetitions=$reps --benchmark_min_time=$time --benchmark_report_aggregates_only=true \
  --benchmark_format=csv 2>/dev/null | awk -F, -v large=$large -v limit=$limit '
  /_median"?,/ {
    name = $1; gsub(/"/, "", name); sub(/_median$/, "", name)
    split(name, part, "/"); op = part[1]; sub(/^BM_/, "", op)
    rows = part[2]; sub(/rows:/, "", rows); kind = part[3]; sub(/kind:/, "", kind)
    key = op " " kind; time[key, rows] = $3; unit = $5
    fetched[key] = $(NF - 1); statements[key] = $NF
    if (!(key in seen)) { seen[key] = 1; order[++n] = key }
  }
  END {
    printf "%-16s %12s %12s %7s %11s %9s\n", "operation kind", "10^3", large, "ratio", "statements", "rows"
    bad = 0
    for (i = 1; i <= n; i++) {
      k = order[i]; a = time[k, 1000]; b = time[k, large]
      printf "%-16s %10.1f%s %10.1f%s %7.2f %11s %9s\n", k, a / 1000, "us", b / 1000, "us", b / a, statements[k], fetched[k]
      if (limit > 0 && !(b / a <= limit)) bad = 1
    }
    if (n == 0) { print "dataset.sh: no figures"; exit 1 }
    if (bad) { print "dataset.sh: a ratio passes " limit; exit 1 }
  }'

[ $short = 1 ] && exit 0
echo "== the heap (the operations three times on each kind; SQLite's page cache fixed at 2000 KiB)"
for rows in 1000 $large; do
  printf '%-8s ' "$rows"
  /usr/bin/time -f 'peak resident %M KiB' "$bench" --heap "$data/rows-$rows.db" 2>&1 | tr '\n' ' '
  echo
done

echo "== a record with a blob of 600 MiB, read and written anew (the engine holds one copy itself)"
for op in read write; do
  printf '%-6s ' "$op"
  /usr/bin/time -f 'peak resident %M KiB' "$bench" --blob "$data/blob.db" 600 "$op" 2>&1 | tail -1
done
rm -f "$data/blob.db"
