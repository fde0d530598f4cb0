#!/usr/bin/env bash
# Every benchmark of bench/ in its short mode: each must still build its data, run, and keep
# its ratio within a generous margin, so that none can rot unnoticed. The full figures are
# the scripts' own business (bench/*.sh BUILD_DIR). Usage: bench.sh BUILD_DIR
set -uo pipefail
. "$(dirname "$0")/lib/checks.sh"
build=$(cd "${1:-build/release}" && pwd)
cd "$(dirname "$0")/../.."
for script in bench/*.sh; do
  name=$(basename "$script")
  start=$(date +%s)
  if bash "$script" --short "$build" >"$build/bench-$name.log" 2>&1; then status=0; else status=$?; fi
  echo "== $name --short: status $status in $(( $(date +%s) - start )) s"
  [ "$status" = 0 ] || tail -n 20 "$build/bench-$name.log" >&2
  check "$name --short runs and holds its ratio" 0 "$status"
done
checks_done
