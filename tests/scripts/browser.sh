#!/usr/bin/env bash
# Opens pages where their readers read them, in headless Chromium: the default page, a page
# with each option and the index of a converted tree. Checks in the rendered document the
# elements and classes that carry the styling (computed by the browser, so a stylesheet that
# lacks a rule shows), that the line numbers are generated and left out of a selection, the
# declared character set, and that the index's links resolve. Keeps a screenshot of each
# page beside the build: browser.sh BUILD_DIR
set -euo pipefail
build=$(cd "${1:-build/release}" && pwd)
root=$(cd "$(dirname "$0")/../.." && pwd)
codeprism=$build/app/codeprism
shots=$build/browser-shots
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "browser.sh: $*" >&2; exit 1; }
command -v chromium >/dev/null || fail "chromium is missing (scripts/setup.sh installs it)"
mkdir -p "$shots"
rm -f "$shots"/*.png

# The browser's sandbox cannot start as root; as any other user it stays on.
flags=(--headless --disable-gpu --no-first-run --user-data-dir="$work/profile" --hide-scrollbars)
[ "$(id -u)" -ne 0 ] || flags+=(--no-sandbox)
browse() { timeout 60 chromium "${flags[@]}" "$@" 2>>"$work/chromium.log"; }

# A source with every kind of token: directives, comments over several lines, literals,
# numbers, the reserved characters, and bytes of the code page's upper half.
src=$work/src
mkdir -p "$src/sub"
cp "$root/samples/hello.pas" "$src/hello.pas"
printf '{$mode objfpc}{$H+}\r\nunit Sample; // says x < y & z\r\n\r\ninterface\r\n\r\n(* a comment\r\n   over two lines *)\r\n{ and another\r\n  one }\r\nconst\r\n  Name = '"'"'Caf\xe9 <b>'"'"'; Euro = '"'"'\x80'"'"'; N = 42;\r\n  {$IFDEF DEBUG} Debug = True; {$ENDIF}\r\n\r\nimplementation\r\n\r\nbegin\r\n  if N >= 10 then ;\r\nend.\r\n' >"$src/sample.pas"
cp "$root/tests/data/crlf.pas" "$src/sub/layout.pas"

# Appended to a copy of each page: what the browser made of it, written into the document.
cat >"$work/probe.js" <<'JS'
<script>
(function () {
  var out = [];
  function style(selector, pseudo) {
    var e = document.querySelector(selector);
    return e ? getComputedStyle(e, pseudo || null) : null;
  }
  out.push('charset=' + document.characterSet);
  var kw = style('pre b, pre .kw'); out.push('keyword=' + (kw ? kw.fontWeight : 'none'));
  var cm = style('pre i, pre .cm'); out.push('comment=' + (cm ? cm.fontStyle + ' ' + cm.color : 'none'));
  var dir = style('pre font[color="#008080"], pre .dir'); out.push('directive=' + (dir ? dir.color + ' ' + dir.fontStyle : 'none'));
  var str = style('pre .str'); out.push('string=' + (str ? str.color : 'none'));
  var lines = document.querySelectorAll('pre a.ln');
  out.push('lines=' + lines.length);
  var inOrder = true;
  lines.forEach(function (a, i) { if (a.id !== 'L' + (i + 1) || a.getAttribute('href') !== '#L' + (i + 1)) inOrder = false; });
  out.push('anchors=' + (inOrder ? 'in order' : 'out of order'));
  if (lines.length) {
    var before = getComputedStyle(lines[0], '::before');
    out.push('number=' + before.content + ' ' + getComputedStyle(lines[0]).userSelect);
    var range = document.createRange(); range.selectNodeContents(document.querySelector('pre'));
    var selection = getSelection(); selection.removeAllRanges(); selection.addRange(range);
    out.push('copied=' + JSON.stringify(selection.toString().slice(0, 12)));
  }
  // Every class in the code block must be defined by a rule the page can read.
  var defined = {}, readable = true;
  for (var s = 0; s < document.styleSheets.length; ++s) {
    try { var rules = document.styleSheets[s].cssRules; } catch (e) { readable = false; continue; }
    for (var r = 0; r < rules.length; ++r) (rules[r].selectorText || '').replace(/\.([\w-]+)/g, function (m, c) { defined[c] = 1; });
  }
  var missing = {};
  document.querySelectorAll('pre [class]').forEach(function (e) { e.classList.forEach(function (c) { if (!defined[c]) missing[c] = 1; }); });
  out.push('undefined=' + (readable ? Object.keys(missing).sort().join(',') || 'none' : 'unreadable'));
  out.push('text=' + JSON.stringify((document.querySelector('pre') || document.body).textContent.slice(0, 400)));
  document.body.setAttribute('data-probe', out.join('\n'));
})();
</script>
JS

declare -A probe
# check NAME PAGE: the rendered document of PAGE, its probe, and a screenshot.
check() {
  local name=$1 page=$2
  cp "$page" "$work/$name.probe.html"
  cat "$work/probe.js" >>"$work/$name.probe.html"
  # The copy sits beside the page, so that a linked stylesheet resolves the same way.
  local copy=$(dirname "$page")/.$name.probe.html
  cp "$work/$name.probe.html" "$copy"
  browse --dump-dom "file://$copy" >"$work/$name.dom" || fail "$name: chromium failed: $(tail -3 "$work/chromium.log")"
  rm -f "$copy"
  probe[$name]=$(sed -n '/data-probe="/,/"/p' "$work/$name.dom" | sed 's/.*data-probe="//; s/".*//' |
    sed 's/&quot;/"/g; s/&lt;/</g; s/&gt;/>/g; s/&amp;/\&/g')
  browse --window-size=1000,760 --screenshot="$shots/$name.png" "file://$page" >/dev/null ||
    fail "$name: no screenshot"
  [ -s "$shots/$name.png" ] || fail "$name: empty screenshot"
}
expect() {  # expect NAME 'line of the probe'
  grep -qxF -- "$2" <<<"${probe[$1]}" || fail "$1: expected '$2' in the rendered page; it showed:
${probe[$1]}"
}

out=$work/pages
mkdir -p "$out"
"$codeprism" -f -o "$out/default.HTM" "$src/sample.pas"
"$codeprism" -f -o "$out/directives.HTM" --directives "$src/sample.pas"
"$codeprism" -f -o "$out/lines.HTM" --line-numbers "$src/sample.pas"
"$codeprism" -f -o "$out/css.HTM" --css --directives --line-numbers "$src/sample.pas"
mkdir -p "$out/style"
"$codeprism" -f -o "$out/linked.HTM" --css="$out/style/codeprism.css" --directives "$src/sample.pas"
"$codeprism" -f -o "$out/charset.HTM" --charset=windows-1252 "$src/sample.pas"
"$codeprism" -f -o "$out/utf8.HTM" --utf8 "$src/sample.pas"
"$codeprism" -r -d "$work/tree" --index --css=codeprism.css --line-numbers "$src" 2>"$work/tree.log" ||
  fail "the tree did not convert: $(cat "$work/tree.log")"

check default "$out/default.HTM"
expect default 'keyword=700'
expect default 'comment=italic rgb(0, 0, 128)'
expect default 'directive=none'
expect default 'lines=0'
expect default 'text="{$mode objfpc}{$H+}\nunit Sample; // says x < y & z\n\ninterface\n\n(* a comment\n   over two lines *)\n{ and another\n  one }\nconst\n  Name = '"'"'Café <b>'"'"'; Euro = '"'"'€'"'"'; N = 42;\n  {$IFDEF DEBUG} Debug = True; {$ENDIF}\n\nimplementation\n\nbegin\n  if N >= 10 then ;\nend."'

check directives "$out/directives.HTM"
expect directives 'directive=rgb(0, 128, 128) normal'
expect directives 'comment=italic rgb(0, 0, 128)'

check lines "$out/lines.HTM"
expect lines 'lines=18'
expect lines 'anchors=in order'
expect lines 'number=counter(ln) none'
expect lines 'copied="{$mode objfp"'

check css "$out/css.HTM"
expect css 'keyword=700'
expect css 'comment=italic rgb(0, 0, 128)'
expect css 'directive=rgb(0, 128, 128) normal'
expect css 'string=rgb(128, 0, 0)'
expect css 'lines=18'
expect css 'undefined=none'
[ "$(grep -c '<FONT' "$out/css.HTM")" = 0 ] || fail "css: font tags in a class-based page"

check linked "$out/linked.HTM"
[ -s "$out/style/codeprism.css" ] || fail "linked: the stylesheet was not written"
expect linked 'keyword=700'
expect linked 'directive=rgb(0, 128, 128) normal'
for class in $(grep -o 'CLASS="[a-z]*"' "$out/linked.HTM" | sort -u | sed 's/CLASS="//; s/"//'); do
  grep -q "^\.$class {" "$out/style/codeprism.css" || fail "linked: the stylesheet does not define .$class"
done

check charset "$out/charset.HTM"
expect charset 'charset=windows-1252'

check utf8 "$out/utf8.HTM"
expect utf8 'charset=UTF-8'
grep -qF 'Tomas Verrè' "$out/utf8.HTM" || fail "utf8: the generator line is not UTF-8"
[ "${probe[utf8]#*text=}" = "${probe[default]#*text=}" ] || fail "utf8: the text reads otherwise than the original page's"

check index "$work/tree/index.html"
expect index 'charset=UTF-8'
links=0
while IFS= read -r href; do
  target=$work/tree/$(printf '%b' "${href//%/\\x}")
  [ -f "$target" ] || fail "index: the link $href leads nowhere"
  links=$((links + 1))
done < <(grep -o '<a href="[^"#]*"' "$work/index.dom" | sed 's/<a href="//; s/"$//')
[ "$links" = 3 ] || fail "index: $links links, not 3"
check tree-page "$work/tree/sub/layout_pas.HTM"
expect tree-page 'undefined=unreadable'  # a linked sheet of a file page: read through the styles below
expect tree-page 'keyword=700'
expect tree-page 'anchors=in order'

echo "browser.sh: $(ls "$shots" | wc -l) pages rendered and checked; screenshots in $shots"
