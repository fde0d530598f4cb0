#!/usr/bin/env bash
# A long fuzzing run, not for CI: each target of a fuzz build runs for SECONDS on a corpus
# kept under the build folder (so that later runs go on from it), then the inputs that reach
# code the committed corpus does not are merged into fuzz/corpus. Prints the runs of each.
# Usage: grow.sh BUILD_DIR SECONDS [TARGET...]   (TARGET: tokenizer, form_text, ...)
set -euo pipefail
build=$(cd "${1:-build/fuzz}" && pwd)
seconds=${2:-600}
shift 2 || true
here=$(cd "$(dirname "$0")" && pwd)
targets=("$@")
if [ ${#targets[@]} -eq 0 ]; then
  for target in "$build"/fuzz/fuzz_*; do [ -x "$target" ] && targets+=("$(basename "$target")"); done
fi
for name in "${targets[@]}"; do
  name=${name#fuzz_}
  target=$build/fuzz/fuzz_$name
  [ -x "$target" ] || { echo "grow.sh: no $target" >&2; exit 1; }
  grown=$build/fuzz-corpus/$name
  seeds=$here/corpus/$name
  mkdir -p "$grown" "$seeds"
  echo "== $name for ${seconds}s"
  "$target" -max_total_time="$seconds" -max_len=16384 -timeout=5 -print_final_stats=1 \
    -artifact_prefix="$build/fuzz-$name-" "$grown" "$seeds" 2>"$build/fuzz-$name.log" || {
    echo "grow.sh: $name stopped on a finding; see $build/fuzz-$name.log" >&2
    exit 1
  }
  grep -E 'stat::number_of_executed_units|stat::average_exec_per_sec' "$build/fuzz-$name.log"
  before=$(ls "$seeds" | wc -l)
  "$target" -merge=1 -max_len=16384 "$seeds" "$grown" >/dev/null 2>&1
  echo "corpus: $before files, now $(ls "$seeds" | wc -l)"
done
