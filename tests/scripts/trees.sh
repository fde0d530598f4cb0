#!/usr/bin/env bash
# The pages of whole trees as a browser reads them: converts the Free Pascal and Lazarus trees
# with --verbatim and checks in headless Chromium that the text of every page (its DOM, the
# browser's own parse) is the source's, decoded as the page declares; a binary form's page
# shows its text form instead and is left out. Then follows every link and line anchor of the
# Free Pascal tree's cross-referenced pages, and parses class-based pages as HTML5.
# trees.sh BUILD_DIR
set -euo pipefail
build=$(cd "${1:-build/release}" && pwd)
codeprism=$build/app/codeprism
work=$(mktemp -d)
server=
cleanup() { [ -z "$server" ] || kill "$server" 2>/dev/null || true; rm -rf "$work"; }
trap cleanup EXIT
fail() { echo "trees.sh: $*" >&2; exit 1; }
command -v chromium >/dev/null || fail "chromium is missing (scripts/setup.sh installs it)"
trees=()
[ -d /usr/share/fpcsrc ] && trees+=(fpc=/usr/share/fpcsrc)
for dir in /usr/share/lazarus /usr/lib/lazarus; do [ -d "$dir" ] && trees+=(lazarus=$dir) && break; done
[ ${#trees[@]} = 2 ] || fail "the Free Pascal or the Lazarus tree is missing (scripts/setup.sh installs both)"

mkdir -p "$work/www"
for entry in "${trees[@]}"; do
  name=${entry%%=*} tree=${entry#*=}
  ln -s "$tree" "$work/www/$name-src"
  "$codeprism" --verbatim -r -d "$work/www/$name" "$tree" 2>"$work/$name.log" || true
  # Pairs of page and source, both below www; binary forms (their first byte 255 or TPF0) aside.
  (cd "$work/www/$name" && find . -name '*.HTM' -printf '%P\n') | LC_ALL=C sort >"$work/$name.pages"
  python3 - "$tree" "$work/$name.pages" "$name" >>"$work/pairs" <<'PY'
import os, sys
tree, pages, name = sys.argv[1:]
by_page = {}
for root, _, files in os.walk(tree):
    for f in files:
        rel = os.path.relpath(os.path.join(root, f), tree)
        stem, ext = os.path.splitext(rel)
        by_page[stem + '_' + ext[1:4] + '.HTM'] = rel
for page in open(pages).read().split('\n'):
    if not page: continue
    source = by_page[page]
    with open(os.path.join(tree, source), 'rb') as f: head = f.read(4)
    if head[:1] == b'\xff' or head == b'TPF0': continue
    print(f'{name}/{page}\t{name}-src/{source}')
PY
done
count=$(wc -l <"$work/pairs")
[ "$count" -gt 13000 ] || fail "only $count pages to check"

# Each page and source fetched as bytes and decoded as the page is (no character set declared:
# windows-1252);
# the browser turns line ends into line feeds, and the page shows a zero byte as its symbol.
cat >"$work/www/check.js" <<'JS'
async function bytes(url) { return new Uint8Array(await (await fetch(url)).arrayBuffer()); }
(async function () {
  var decoder = new TextDecoder('windows-1252'), parser = new DOMParser(), bad = [], checked = 0;
  for (var pair of PAIRS) {
    var page = parser.parseFromString(decoder.decode(await bytes(pair[0])), 'text/html');
    var want = decoder.decode(await bytes(pair[1])).replace(/\r\n?/g, '\n').replace(/\0/g, '\u2400');
    var pre = page.querySelector('pre');
    if (!pre || pre.textContent !== want) bad.push(pair[0]);
    ++checked;
  }
  document.title = 'checked ' + checked + ', differ ' + bad.length + ': ' + bad.slice(0, 20).join(' ');
})();
JS
cd "$work/www"
port=$(python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
python3 -m http.server --bind 127.0.0.1 "$port" >/dev/null 2>&1 &
server=$!
for _ in $(seq 50); do python3 -c "import urllib.request; urllib.request.urlopen('http://127.0.0.1:$port/')" 2>/dev/null && break; sleep 0.1; done
flags=(--headless --disable-gpu --no-first-run --user-data-dir="$work/profile")
[ "$(id -u)" -ne 0 ] || flags+=(--no-sandbox)
# In batches, several browsers at a time.
split -l 1500 -d "$work/pairs" "$work/batch."
for batch in "$work"/batch.*; do
  n=${batch##*.}
  { echo '<!DOCTYPE html><html><head><title>-</title></head><body><script>var PAIRS = ['
    sed 's/\t/", "/; s/^/["/; s/$/"],/' "$batch"
    echo '];</script><script src="check.js"></script></body></html>'; } >"check$n.html"
  (timeout 900 chromium "${flags[@]}" --user-data-dir="$work/profile$n" --virtual-time-budget=3600000 --dump-dom "http://127.0.0.1:$port/check$n.html" \
     2>/dev/null | grep -o '<title>[^<]*</title>' >"$work/result$n" || true) &
  while [ "$(jobs -r | wc -l)" -ge 5 ]; do sleep 0.2; done
done
wait $(jobs -p | grep -v "^$server$") 2>/dev/null || true
checked=0
for result in "$work"/result*; do
  line=$(sed 's/<title>//; s/<\/title>//' "$result")
  case "$line" in
    "checked "*", differ 0: ") checked=$((checked + $(echo "$line" | sed 's/checked \([0-9]*\).*/\1/'))) ;;
    *) fail "verbatim pages whose text is not their source's (batch ${result##*result}): ${line:-no result}" ;;
  esac
done
[ "$checked" = "$count" ] || fail "$checked of $count pages checked"
echo "trees.sh: $count verbatim pages of both trees read in Chromium, each one's text its source's"

# Cross-references of the Free Pascal tree: every link of a page leads to a page that exists
# (a unit whose source fails to convert has no page, and no link), and every line it names is
# anchored there.
"$codeprism" --xref --index -r -d "$work/xref" /usr/share/fpcsrc 2>"$work/xref.log" || true
grep -q 'units named in uses clauses' "$work/xref.log" || fail "--xref: no cross-references: $(tail -3 "$work/xref.log")"
/usr/bin/python3 - "$work/xref" <<'PY' || fail "--xref: links or anchors that lead nowhere"
import os, re, sys, urllib.parse
root = sys.argv[1]
links = anchors = bad = 0
ids = {}
def ids_of(path):
    if path not in ids:
        ids[path] = set(re.findall(rb'ID="([^"]*)"', open(path, 'rb').read()))
    return ids[path]
for folder, _, files in os.walk(root):
    for name in files:
        if not name.endswith('.HTM'): continue
        page = os.path.join(folder, name)
        text = open(page, 'rb').read()
        for href in re.findall(rb'HREF="([^"]*)"', text):
            href = href.decode('latin-1')
            target, _, anchor = href.partition('#')
            path = os.path.normpath(os.path.join(folder, urllib.parse.unquote(target))) if target else page
            links += 1
            if not os.path.isfile(path) or (anchor and anchor.encode() not in ids_of(path)):
                bad += 1
                if bad <= 5: print('trees.sh:', page, href)
            anchors += bool(anchor)
print(f'trees.sh: --xref on the Free Pascal tree: {links} links of pages, {anchors} to lines, {bad} leading nowhere')
sys.exit(bad > 0 or links < 30000)
PY
grep 'units named in uses clauses' "$work/xref.log" | sed 's/^codeprism/trees.sh: --xref/'

# The class-based pages are HTML5: every 10th source of the Free Pascal tree, with each option
# that adds markup, through an HTML5 parser that reports parse errors (the original's page has three).
mkdir -p "$work/css"
(cd /usr/share/fpcsrc && find . -type f \( -name '*.pas' -o -name '*.pp' -o -name '*.inc' \) | LC_ALL=C sort |
  awk 'NR % 10 == 0') >"$work/css.list"
(cd /usr/share/fpcsrc && xargs -d '\n' "$codeprism" -r -d "$work/css" --css --line-numbers --directives \
  --charset=windows-1252 <"$work/css.list") 2>/dev/null || true
/usr/bin/python3 - "$work/css" <<'PY' || fail "class-based pages with HTML5 parse errors"
import html5lib, os, sys
pages = [os.path.join(r, f) for r, _, fs in os.walk(sys.argv[1]) for f in fs if f.endswith('.HTM')]
bad = 0
for page in pages:
    parser = html5lib.HTMLParser()
    parser.parse(open(page, 'rb').read())
    if parser.errors:
        bad += 1
        if bad <= 5: print(page, parser.errors[:3])
print(f'trees.sh: {len(pages)} class-based pages parsed as HTML5, {bad} with errors')
sys.exit(bad > 0 or len(pages) < 800)
PY
