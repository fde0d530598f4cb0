#!/usr/bin/env bash
# Sets everything up and runs every test: the unit tests in a release and a sanitizer
# build, the end-to-end scripts, and a short fuzzing run.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
jobs=$(nproc)

bash scripts/build.sh release
ctest --test-dir build/release --output-on-failure -j "$jobs"

bash scripts/build.sh asan
ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
  ctest --test-dir build/asan --output-on-failure -j "$jobs"

for script in tests/scripts/*.sh; do
  [ -e "$script" ] || continue
  echo "== $script"
  bash "$script" build/release
done

bash scripts/build.sh fuzz
bash fuzz/run.sh build/fuzz 20
