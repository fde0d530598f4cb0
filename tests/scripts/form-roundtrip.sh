#!/usr/bin/env bash
# The round trip over real form descriptions: every .lfm text form of the lazarus-src
# package (opaque input data) goes text -> binary -> text -> binary -> text through
# formconv. The second pass must give the same binary and the same text as the first
# (nothing is lost, and the text is stable); then the first text is compared with the
# original and each difference is given its reason.
# Usage: form-roundtrip.sh BUILD_DIR
set -euo pipefail
build=${1:-build/release}
formconv=$build/tools/formconv
[ -x "$formconv" ] || { echo "form-roundtrip: no $formconv; build first" >&2; exit 1; }

roots=()
for dir in /usr/share/lazarus /usr/lib/lazarus; do [ -d "$dir" ] && roots+=("$dir"); done
[ ${#roots[@]} -gt 0 ] || { echo "form-roundtrip: lazarus-src is not installed (scripts/setup.sh installs it)" >&2; exit 1; }
mapfile -t files < <(find "${roots[@]}" -name '*.lfm' -type f | LC_ALL=C sort)
[ ${#files[@]} -gt 0 ] || { echo "form-roundtrip: no .lfm files found" >&2; exit 1; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# The layout differences that are the designer's choices against the classic ones: no
# trailing spaces after '<' and 'end', lists and binary data closed on their last line,
# a space before a child position, binary data of less than 32 bytes on the property's line.
cat > "$work/layout.awk" <<'AWK'
function joinshort(  h) {
  if (n > 1 && lines[n] ~ /^ *[0-9A-F]*}$/ && lines[n - 1] ~ /{$/) {
    h = lines[n]
    sub(/^ */, "", h)
    if (length(h) - 1 < 64) { lines[n - 1] = lines[n - 1] h; n-- }
  }
}
{
  line = $0
  if (line ~ /^ *end +$/ || line ~ /< +$/) sub(/ +$/, "", line)
  if (line ~ /^ *(object|inherited|inline) [^[]*[^ []\[[0-9-]+\]$/) sub(/\[/, " [", line)
  if (n > 0 && line ~ /^ *[)}]$/) {
    sub(/^ */, "", line)
    prev = lines[n]
    if (prev ~ /[({] *$/) sub(/ *$/, "", prev)
    lines[n] = prev line
    joinshort()
    next
  }
  lines[++n] = line
  joinshort()
}
END { for (i = 1; i <= n; i++) print lines[i] }
AWK

# Reads diff output (layout-normalised original against re-written text) and prints the
# reasons for its changes, one a line.
cat > "$work/reasons.awk" <<'AWK'
function flush() {
  if (!hunk) return
  found = 0
  if (old ~ /''/ && new ~ /#39/) { print "apostrophes written as #39"; found = 1 }
  if (new ~ /(' |#[0-9]+ )\+\n/) { print "strings longer than 64 characters cut into pieces"; found = 1 }
  if (old ~ /[\177-\377]/) { print "characters above 126 written as #codes"; found = 1 }
  if (old ~ /(^|\n)[ \t]*\n/ || old ~ /[^ \t][ \t]+\n/) { print "blank lines or trailing white space dropped"; found = 1 }
  if (!found) { print "other"; printf "%s---\n%s===\n", old, new > "/dev/stderr" }
  old = ""; new = ""; hunk = 0
}
/^[0-9]/ { flush(); hunk = 1; next }
/^< / { old = old substr($0, 3) "\n"; next }
/^> / { new = new substr($0, 3) "\n"; next }
END { flush() }
AWK

total=0 exact=0 layout=0 refused=0 unstable=0 unexpected=0
: > "$work/reasons"
for file in "${files[@]}"; do
  total=$((total + 1))
  if ! "$formconv" --to binary -o "$work/b1" "$file" 2> "$work/err"; then
    refused=$((refused + 1))
    message=$(sed 's/.*: //; s/ on line [0-9]*$//' "$work/err")
    echo "refused: $message" >> "$work/reasons"
    # Two forms in one file are the only refusal this corpus is known to call for.
    [ "$message" = "Text after the end of the form" ] || { unexpected=$((unexpected + 1)); cat "$work/err" >&2; }
    continue
  fi
  "$formconv" -o "$work/t1" "$work/b1"
  "$formconv" --to binary -o "$work/b2" "$work/t1"
  "$formconv" -o "$work/t2" "$work/b2"
  if ! cmp -s "$work/b1" "$work/b2" || ! cmp -s "$work/t1" "$work/t2"; then
    unstable=$((unstable + 1))
    echo "form-roundtrip: not stable: $file" >&2
    continue
  fi
  tr -d '\r' < "$work/t1" > "$work/t1.lf"
  tr -d '\r' < "$file" > "$work/t0.lf"
  if cmp -s "$work/t0.lf" "$work/t1.lf"; then
    exact=$((exact + 1))
    continue
  fi
  LC_ALL=C awk -f "$work/layout.awk" "$work/t0.lf" > "$work/t0.layout"
  if cmp -s "$work/t0.layout" "$work/t1.lf"; then
    layout=$((layout + 1))
    continue
  fi
  diff "$work/t0.layout" "$work/t1.lf" | LC_ALL=C awk -f "$work/reasons.awk" 2>> "$work/other" | sort -u >> "$work/reasons" || true
done

echo "form-roundtrip: $total form files"
echo "  $((total - refused - unstable)) go text -> binary -> text -> binary -> text with the same binary and text in both passes"
echo "  $exact come back byte for byte (CR LF and LF line ends taken as the same)"
echo "  $layout more come back once the layout is normalised (collection spaces, closing brackets, child positions)"
echo "  the others differ for these reasons (files, one file may have several):"
LC_ALL=C sort "$work/reasons" | uniq -c | sort -rn | sed 's/^/   /'
if [ -s "$work/other" ]; then
  echo "  differences without a known reason:"
  head -n 40 "$work/other" | sed 's/^/    /'
fi
if [ "$unstable" -ne 0 ] || [ "$unexpected" -ne 0 ]; then
  echo "$((total - unstable - unexpected)) passed, $((unstable + unexpected)) failed"
  exit 1
fi
