#!/usr/bin/env bash
# Benchmarks a whole tree: the Free Pascal sources (/usr/share/fpcsrc, 9,197 files) converted
# with codeprism -r -d, against the same sources converted by xargs -P running one codeprism
# process for each batch of files (pages beside a copy of the sources): as a user runs it,
# find making the list as xargs goes, and with the list made beforehand; and the same tree
# with --xref. Prints the median of seven runs of each, the ratios of the pairs, the machine's
# processors and its load: bench/tree.sh [--short] [BUILD_DIR]. TREE=folder times another tree
# (TREE=/usr/lib/lazarus/2.2.6: the Lazarus sources and forms).
set -euo pipefail
cd "$(dirname "$0")/.."
# --short: three runs of each, failing where xargs takes less than 0.6 of codeprism's time or
# --xref more than 3 times the plain run's (the aims are about 1 and 1.5): what CI runs, so
# that the benchmark cannot rot.
short=0; [ "${1:-}" = --short ] && { short=1; shift; }
if [ -n "${1:-}" ]; then build=$1; else bash scripts/build.sh release >/dev/null; build=build/release; fi
runs=7
[ $short = 1 ] && runs=3
codeprism=$(cd "$(dirname "$build/app/codeprism")" && pwd)/codeprism
tree=${TREE:-/usr/share/fpcsrc}
work=$(cd "$build" && pwd)/bench-tree
rm -rf "$work" && mkdir -p "$work"
processors=$(nproc)
batch=${BATCH:-100}

# What -r takes, in any case.
sources=(\( -iname '*.pas' -o -iname '*.dpr' -o -iname '*.dpk' -o -iname '*.dfm' -o -iname '*.pp' -o -iname '*.inc'
  -o -iname '*.lpr' -o -iname '*.lfm' \))
# The sources alone, copied so that the baseline's pages can go beside them.
mkdir -p "$work/copy"
(cd "$tree" && find . -type f "${sources[@]}" -printf '%P\0' |
  xargs -0 cp --parents -t "$work/copy")
(cd "$work/copy" && find . -type f -printf '%P\0' | LC_ALL=C sort -z) >"$work/list"
files=$(tr -cd '\0' <"$work/list" | wc -c)
bytes=$(find "$work/copy" -type f -printf '%s\n' | awk '{ s += $1 } END { print s }')
echo "input: $tree, $files files, $bytes bytes; $processors processors, load $(cut -d' ' -f1-3 /proc/loadavg)"
rm -f "$work"/*.runs

median() { sort -n | awk '{ t[NR] = $1 } END { printf "%.3f s (runs %.3f to %.3f)", t[int((NR + 1) / 2)], t[1], t[NR] }'; }
seconds() { local start end; start=$(date +%s%N); "$@"; end=$(date +%s%N); echo "$(( (end - start) / 1000000 ))e-3"; }

tree_run() { "$codeprism" -f -r -d "$work/out" "$tree" 2>/dev/null || true; }
xref_run() { "$codeprism" -f --xref -r -d "$work/xref" "$tree" 2>"$work/xref.log" || true; }
xargs_run() {
  (cd "$work/copy" && xargs -0 -P "$processors" -n "$batch" "$codeprism" -f <"$work/list" 2>/dev/null) || true
}
find_xargs_run() {
  (cd "$work/copy" && find . -type f "${sources[@]}" -print0 |
    xargs -0 -P "$processors" -n "$batch" "$codeprism" -f 2>/dev/null) || true
}
tree_run; xargs_run; find_xargs_run; xref_run  # warm the caches and make the folders
# Each run makes its pages anew: the pages of the run before are removed and the system's
# writing of them finished first (untimed), so that every run finds the disk as the others do;
# replacing pages that are still being written back, or already are, costs the system more or
# less from run to run. The runs take turns, so that a change in the machine's load falls on
# all alike.
fresh() {
  rm -rf "$work/out" "$work/xref"
  find "$work/copy" -name '*.HTM' -delete
  sync
}
for _ in $(seq $runs); do
  fresh; seconds tree_run >>"$work/tree.runs"
  fresh; seconds xargs_run >>"$work/xargs.runs"
  fresh; seconds find_xargs_run >>"$work/find-xargs.runs"
  fresh; seconds xref_run >>"$work/xref.runs"
done
echo "codeprism -r -d (one process, $processors threads): $(median <"$work/tree.runs")"
echo "find | xargs -P $processors -n $batch codeprism (a process a batch): $(median <"$work/find-xargs.runs")"
paste "$work/tree.runs" "$work/find-xargs.runs" | awk '{ printf "%.4f\n", $2 / $1 }' | sort -n |
  awk '{ r[NR] = $1 } END { printf "find | xargs time / codeprism time, median of the pairs: %.2f\n", r[int((NR + 1) / 2)] }'
echo "xargs -P $processors -n $batch codeprism, the list made beforehand: $(median <"$work/xargs.runs")"
paste "$work/tree.runs" "$work/xargs.runs" | awk '{ printf "%.4f\n", $2 / $1 }' | sort -n |
  awk -v short=$short '{ r[NR] = $1 } END { m = r[int((NR + 1) / 2)]
    printf "xargs time / codeprism time, median of the pairs: %.2f\n", m
    if (short && !(m >= 0.6)) { print "tree.sh: below 0.6"; exit 1 } }'
echo "codeprism --xref -r -d: $(median <"$work/xref.runs")"
paste "$work/xref.runs" "$work/tree.runs" | awk '{ printf "%.4f\n", $1 / $2 }' | sort -n |
  awk -v short=$short '{ r[NR] = $1 } END { m = r[int((NR + 1) / 2)]
    printf "--xref time / plain tree time, median of the pairs: %.2f (aim: at most 1.5)\n", m
    if (short && !(m <= 3)) { print "tree.sh: --xref past 3"; exit 1 } }'
grep 'units named in uses clauses' "$work/xref.log" | sed 's/^codeprism: /--xref: /'
echo "load after: $(cut -d' ' -f1-3 /proc/loadavg)"
