#!/usr/bin/env bash
# Benchmarks the converter on real code that nobody here wrote: about 32 MiB of the Free
# Pascal tree's .pas and .pp files joined, line ends made CR LF (built here, never committed).
# Reports MB/s of input, peak memory against the page's size, and the time of 500 of the
# tree's files converted one process each: bench/convert.sh [--short] [BUILD_DIR]
set -euo pipefail
cd "$(dirname "$0")/.."
# --short: 4 MiB, three repetitions, 100 files once, failing where the page comes at less
# than 0.12 of the read loop's speed (half of what it reaches) or the peak passes its limit:
# what CI runs, so that the benchmark cannot rot.
short=0; [ "${1:-}" = --short ] && { short=1; shift; }
if [ -n "${1:-}" ]; then build=$1; else bash scripts/build.sh release >/dev/null; build=build/release; fi
mib=32 reps=5 files=500 runs=3 time=0.5
[ $short = 1 ] && mib=4 reps=3 files=100 runs=1 time=0.1
codeprism=$build/app/codeprism
tree=/usr/share/fpcsrc
work=$build/bench-data
mkdir -p "$work"

# Files in name order, without those that fail on their own; a file holding a zero byte
# would end the tokens of everything joined after it.
find "$tree" -type f \( -name '*.pas' -o -name '*.pp' \) | LC_ALL=C sort >"$work/files"
grep -v '^#' tests/data/fpc-tree-failures.txt | sed "s/: .*//; s|^|$tree/|" >"$work/failing"
grep -vxF -f "$work/failing" "$work/files" >"$work/usable"

input=$work/fpc$mib.pas
perl -e '
  my ($out, $limit, $total) = ($ARGV[0], $ARGV[2] << 20, 0);
  open(my $o, ">:raw", $out) or die "$out: $!";
  open(my $list, "<", $ARGV[1]) or die;
  while (my $name = <$list>) {
    chomp $name;
    open(my $f, "<:raw", $name) or die "$name: $!";
    local $/; my $text = <$f>;
    next if $text =~ /\0/;
    $text =~ s/\r?\n/\r\n/g;
    print $o $text; $total += length $text;
    last if $total >= $limit;
  }' "$input" "$work/usable" "$mib"
input_bytes=$(stat -c %s "$input")
"$codeprism" --force -o "$work/fpc$mib.HTM" "$input"
echo "input: $input_bytes bytes of $tree, CR LF"

echo "== the whole conversion, in one process (MB_per_s: decimal megabytes of input a second)"
"$build/bench/bench_convert" --input="$input" --benchmark_repetitions=$reps --benchmark_min_time=$time \
  --benchmark_report_aggregates_only=true \
  --benchmark_filter='ConvertTo.*|ReadLoop|Tokenize' 2>/dev/null | grep -E 'median|Benchmark|---' | tee "$work/medians"
# The conversion into a new page against reading the input in 4 KiB blocks searched with
# memchr, from the same run: the ratio of their speeds, which drifts less than either.
awk -v short=$short '$1 ~ /^ConvertToNewFile.*median$/ { convert = $2 } $1 ~ /^ReadLoop.*median$/ { loop = $2 }
  END {
    if (!(convert > 0)) { print "convert.sh: no figures"; exit 1 }
    printf "ratio: a new page at %.2f of the read loop'"'"'s speed\n", loop / convert
    if (short && loop / convert < 0.12) { print "convert.sh: below 0.12"; exit 1 }
  }' "$work/medians"

echo "== peak memory of one codeprism process"
best_kib=
for _ in 1 2 3; do
  kib=$(/usr/bin/time -f '%M' "$codeprism" --force -o "$work/fpc$mib.HTM" "$input" 2>&1 >/dev/null | tail -1)
  [ -z "$best_kib" ] || [ "$kib" -lt "$best_kib" ] && best_kib=$kib
done
page_bytes=$(stat -c %s "$work/fpc$mib.HTM")
awk -v peak="$best_kib" -v page="$page_bytes" -v short=$short 'BEGIN {
  mib = 1048576; limit = page / mib + 16
  printf "peak %.1f MiB, page %.1f MiB, limit (page + 16 MiB) %.1f MiB: %s\n",
         peak * 1024 / mib, page / mib, limit, (peak * 1024 / mib <= limit) ? "within" : "OVER"
  if (short && peak * 1024 / mib > limit) exit 1 }'

echo "== $files files, one process each, one after another"
rm -rf "$work/500" && mkdir -p "$work/500"
total=$(wc -l <"$work/usable")
awk -v n="$total" -v files=$files 'NR % int(n / files) == 0 && ++k <= files' "$work/usable" | {
  i=0
  while IFS= read -r name; do i=$((i + 1)); cp "$name" "$work/500/$i-$(basename "$name")"; done
}
find "$work/500" -type f -printf '%p\0' | LC_ALL=C sort -z >"$work/500.list"
echo "$(tr -cd '\0' <"$work/500.list" | wc -c) files, $(du -sb "$work/500" | cut -f1) bytes"
for run in $(seq $runs); do
  start=$(date +%s%N)
  xargs -0 -n 1 "$codeprism" --force <"$work/500.list"
  end=$(date +%s%N)
  awk -v ns=$((end - start)) -v run=$run 'BEGIN { printf "run %d: %.3f s\n", run, ns / 1e9 }'
done
