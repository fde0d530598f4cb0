#!/usr/bin/env bash
# Benchmarks reading through the data layer against the floor on SQLite (the databases of
# bench/dataset.sh, made here when missing, with a view added): a Next() loop against a plain
# sqlite3_step loop over the same 10^5 rows (aim: at most 2 times), and a query sorted by a
# column without an index and a view browsed at 10^3 and 10^6 rows, 10^7 with --huge: Open, a
# page down near the start, Last, a page up near the end (aim: the largest size at most 1.5
# times the smallest). bench/browse.sh [--short|--huge] [BUILD_DIR]
set -euo pipefail
cd "$(dirname "$0")/.."
# --short: 10^3 against 10^5 rows and three repetitions, failing where the loop passes 4 times
# the floor or a browse (not the Open, which stores the order: one sort) passes 3 times the
# small size's (twice the aims), for CI.
short=0
case "${1:-}" in
  --short) short=1; shift ;;
  --huge) export VERR_BENCH_HUGE=1; shift ;;
esac
if [ -n "${1:-}" ]; then build=$1; else bash scripts/build.sh release >/dev/null; build=build/release; fi
large=1000000 reps=5 time=0.5 loops=0 sizes=0
[ $short = 1 ] && large=100000 reps=3 time=0.05 loops=4 sizes=3
export VERR_BENCH_ROWS=$large
data=$build/bench-data/db
mkdir -p "$data"
[ -s "$data/rows-$large.db" ] || "$build/bench/bench_dataset" --make "$data"
if [ -n "${VERR_BENCH_HUGE:-}" ] && ! [ -s "$data/rows-10000000.db" ]; then
  VERR_BENCH_ROWS=10000000 "$build/bench/bench_dataset" --make "$data"
fi
"$build/bench/bench_browse" --make "$data"
"$build/bench/bench_browse" --data "$data" --benchmark_repetitions=$reps --benchmark_min_time=$time \
  --benchmark_report_aggregates_only=true --benchmark_format=csv 2>/dev/null | awk -F, -v large=$large -v loops=$loops -v sizes=$sizes '
  /_median"?,/ {
    name = $1; gsub(/"/, "", name); sub(/_median$/, "", name)
    split(name, part, "/"); op = part[1]; sub(/^BM_/, "", op)
    rows = part[2]; sub(/rows:/, "", rows); kind = part[3]; sub(/kind:/, "", kind)
    t = $3; if ($5 ~ /ms/) t *= 1000; else if ($5 ~ /ns/) t /= 1000
    if (op == "NextLoop" || op == "StepLoop") loop[op] = t
    else {
      key = op " " (kind == 1 ? "sorted" : "view"); time[key, rows] = t
      if (!(key in seen)) { seen[key] = 1; order[++n] = key }
      if (rows + 0 > biggest + 0) biggest = rows
    }
  }
  END {
    if (!loop["StepLoop"] || !n) { print "browse.sh: no figures"; exit 1 }
    printf "Next() loop %.2f us a row, sqlite3_step loop %.2f us a row: %.1f times (aim: at most 2)\n",
      loop["NextLoop"] / 100000, loop["StepLoop"] / 100000, loop["NextLoop"] / loop["StepLoop"]
    bad = loops > 0 && !(loop["NextLoop"] / loop["StepLoop"] <= loops)
    printf "%-22s %12s %12s %12s %9s\n", "operation", "10^3", large, (biggest > large ? biggest : ""), "ratio"
    for (i = 1; i <= n; i++) {
      k = order[i]; a = time[k, 1000]; b = time[k, large]; c = time[k, biggest]
      printf "%-22s %10.1fus %10.1fus %10s %9.2f\n", k, a, b, (biggest > large ? sprintf("%.1fus", c) : ""), c / a
      # A view is read by position still: reported, not required.
      if (sizes > 0 && k !~ /^Open/ && k !~ /^FirstLast/ && !(c / a <= sizes)) bad = 1
    }
    print "(aim: at most 1.5 between the largest size and the smallest; Open sorts once, and a view is stored"
    print " at its first far move, FirstLast: both grow with the rows)"
    if (bad) { print "browse.sh: a ratio passes its margin"; exit 1 }
  }'
