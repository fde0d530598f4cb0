#!/usr/bin/env bash
# Converts every Pascal file of the Free Pascal source tree (.pas, .pp, .inc), one process
# each and in parallel, and compares the files that fail, with their messages, against the
# list of expected failures: fpc_tree.sh BUILD_DIR
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=$(cd "${1:-build/release}" && pwd)
tree=/usr/share/fpcsrc
expected_list=$here/../data/fpc-tree-failures.txt
[ -d "$tree" ] || { echo "fpc_tree: $tree is missing (scripts/setup.sh installs fpc-source-3.2.2)" >&2; exit 1; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$tree"
find . -type f \( -name '*.pas' -o -name '*.pp' -o -name '*.inc' \) -printf '%P\0' | LC_ALL=C sort -z >"$work/files"
count=$(tr -cd '\0' <"$work/files" | wc -c)

# Each message is one write to the pipe, so the lines of the parallel processes never mix.
xargs -0 -P "$(nproc)" -n 1 "$build/app/codeprism" -o - <"$work/files" 2>&1 >/dev/null |
  sed 's/^codeprism: //' | LC_ALL=C sort >"$work/actual" || true
grep -v '^#' "$expected_list" | sed 's/ | .*//' | LC_ALL=C sort >"$work/expected"

if ! diff -u "$work/expected" "$work/actual" >"$work/diff"; then
  echo "fpc_tree: the failures differ from $expected_list (- expected, + actual):"
  tail -n +3 "$work/diff"
  exit 1
fi
echo "fpc_tree: $count files, $(wc -l <"$work/actual") expected failures, all others converted"
