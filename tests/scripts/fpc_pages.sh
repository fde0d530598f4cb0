#!/usr/bin/env bash
# Shows that the default page of every Pascal file of the Free Pascal tree is byte for byte
# the page of the earlier build recorded in tests/data/fpc-tree-pages.txt: converts the whole
# tree with -r -d and compares the checksums. fpc_pages.sh BUILD_DIR
# With --record, writes the list anew from BUILD_DIR's pages, one conversion a file.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
record=0
if [ "${1:-}" = --record ]; then record=1; shift; fi
build=$(cd "${1:-build/release}" && pwd)
codeprism=$build/app/codeprism
tree=/usr/share/fpcsrc
list=$here/../data/fpc-tree-pages.txt
[ -d "$tree" ] || { echo "fpc_pages: $tree is missing (scripts/setup.sh installs fpc-source-3.2.2)" >&2; exit 1; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

if [ $record = 1 ]; then
  export codeprism
  (cd "$tree" && find . -type f \( -name '*.pas' -o -name '*.pp' -o -name '*.inc' \) -printf '%P\0' |
    xargs -0 -P "$(nproc)" -n 200 bash -c 'for f; do
      s=$(sha256sum <"$f" | cut -c1-16)
      if "$codeprism" -o - "$f" >/tmp/fpc_pages.$$ 2>/dev/null; then p=$(sha256sum </tmp/fpc_pages.$$ | cut -c1-16); else p=failed; fi
      echo "$p $s $f"; done; rm -f /tmp/fpc_pages.$$' _) | LC_ALL=C sort -k3 >"$work/list"
  { grep '^#' "$list"; cat "$work/list"; } >"$work/new" && mv "$work/new" "$list"
  echo "fpc_pages: recorded $(wc -l <"$work/list") pages"
  exit 0
fi

"$codeprism" -r -d "$work/out" "$tree" 2>"$work/err" || true
# The checksums of today's sources and pages, each line "checksum path" with the source's path.
(cd "$tree" && grep -v '^#' "$list" | cut -d' ' -f3 | tr '\n' '\0' | xargs -0 -P "$(nproc)" -n 500 sha256sum) |
  awk '{ print substr($1, 1, 16), $2 }' >"$work/sources"
(cd "$work/out" && find . -name '*.HTM' -printf '%P\0' | xargs -0 -P "$(nproc)" -n 500 sha256sum) |
  awk '{ print substr($1, 1, 16), $2 }' >"$work/pages"
awk -v err="$work/err" '
  FILENAME == ARGV[1] { source[$2] = $1; next }
  FILENAME == ARGV[2] { page[$2] = $1; next }
  /^#/ { next }
  {
    path = $3; name = path; sub(/\.[^.\/]*$/, "", name); ext = substr(path, length(name) + 2)
    made = name "_" substr(ext, 1, 3) ".HTM"
    if (source[path] != $2) { skipped++; next }
    checked++
    if ($1 == "failed") { if (made in page) { print "fpc_pages: " path " converts now, but failed before"; changed++ } }
    else if (!(made in page)) { print "fpc_pages: " path ": no page"; changed++ }
    else if (page[made] != $1) { print "fpc_pages: " path ": the page differs from the recorded one"; changed++ }
  }
  END {
    printf "fpc_pages: %d default pages compared with the recorded ones, %d differ, %d sources changed by the package\n",
           checked, changed, skipped
    exit changed > 0
  }' "$work/sources" "$work/pages" "$list"
