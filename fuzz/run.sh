#!/usr/bin/env bash
# Runs every fuzz target of a fuzz build for a few seconds each: run.sh BUILD_DIR SECONDS
set -euo pipefail
build=${1:-build/fuzz}
seconds=${2:-20}
shopt -s nullglob
for target in "$build"/fuzz/fuzz_*; do
  [ -x "$target" ] || continue
  name=$(basename "$target")
  corpus=$(mktemp -d)
  seeds=$(dirname "$0")/corpus/${name#fuzz_}
  [ -d "$seeds" ] && cp "$seeds"/* "$corpus"/ 2>/dev/null || true
  echo "== $name for ${seconds}s"
  "$target" -max_total_time="$seconds" -max_len=16384 "$corpus" 2>&1 | tail -n 3
  rm -rf "$corpus"
done
