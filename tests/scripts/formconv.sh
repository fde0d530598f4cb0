#!/usr/bin/env bash
# The formconv command line: conversions through files, pipes and standard output, exit
# statuses and messages. Usage: formconv.sh BUILD_DIR
set -uo pipefail
. "$(dirname "$0")/lib/checks.sh"
build=${1:-build/release}
formconv=$(cd "$build" && pwd)/tools/formconv
[ -x "$formconv" ] || { echo "formconv.sh: no $formconv; build first" >&2; exit 1; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"

run() {  # run ARGS...: sets status, out (stdout) and err (stderr)
  "$formconv" "$@" > out.bin 2> err.txt
  status=$?
  out=$(od -An -v -tx1 out.bin | tr -s ' \n' ' ')
  err=$(cat err.txt)
}

printf 'object Form1: TForm1\n  Left = 200\n  Caption = '\''Hi'\''\nend\n' > form.txt
resource=' ff 0a 00 54 46 4f 52 4d 31 00 30 10 27 00 00 00 54 50 46 30 06 54 46 6f 72 6d 31 05 46 6f 72 6d 31 04 4c 65 66 74 03 c8 00 07 43 61 70 74 69 6f 6e 06 02 48 69 00 00 '
text=$(printf 'object Form1: TForm1\r\n  Left = 200\r\n  Caption = '\''Hi'\''\r\nend\r\n' | od -An -v -tx1 | tr -s ' \n' ' ')

run --to resource form.txt
check "text to resource on standard output" "0 $resource" "$status $out"
run -t resource - < form.txt
check "standard input" "0 $resource" "$status $out"
run --to=resource -o form.dfm form.txt
check "to a file" "0 $resource" "$status $(od -An -v -tx1 form.dfm | tr -s ' \n' ' ')"
run form.dfm
check "resource to text, the default" "0 $text" "$status $out"
run --to binary -o - form.dfm
check "resource to bare binary" "0 ${resource:48}" "$status $out"
cp form.dfm inplace.dfm
run --to text -o inplace.dfm inplace.dfm
check "in place" "0 $text" "$status $(od -An -v -tx1 inplace.dfm | tr -s ' \n' ' ')"
"$formconv" --to binary form.txt | "$formconv" - > piped.txt
check "through a pipe" "$text" "$(od -An -v -tx1 piped.txt | tr -s ' \n' ' ')"

run --help
check "help" "0 Usage: formconv [--to FORM] [-o OUT] IN" "$status $(head -n 1 out.bin)"
run --version
check "version" "0" "$status"
[[ $(cat out.bin) == "formconv (Verrtools) "* ]] && passed=$((passed + 1)) || { failed=$((failed + 1)); echo "formconv.sh: version line: $(cat out.bin)" >&2; }

run
check "no input" "2 formconv: missing input file" "$status $(head -n 1 err.txt)"
run --to xml form.txt
check "unknown form" "2 formconv: unknown form 'xml' (use text, binary or resource)" "$status $(head -n 1 err.txt)"
run --frobnicate form.txt
check "unknown option" "2 Try 'formconv --help' for more information." "$status $(tail -n 1 err.txt)"
run form.txt other.txt
check "two inputs" "2 formconv: extra operand 'other.txt'" "$status $(head -n 1 err.txt)"

run missing.dfm
check "missing input" "1 formconv: missing.dfm: No such file or directory" "$status $err"
run .
check "a folder" "1 formconv: .: Is a directory" "$status $err"
printf '\377\012\000TFORM1' > broken.dfm
run broken.dfm
check "no resource header" "1 formconv: broken.dfm: Invalid stream format" "$status $err"
head -c 40 form.dfm > cut.dfm
run cut.dfm
check "cut short" "1 formconv: cut.dfm: Stream read error at offset 40" "$status $err"
printf 'object A: TA\n  X 1\nend\n' > bad.txt
run -o never.dfm --to resource bad.txt
check "syntax error" "1 formconv: bad.txt: '=' expected but '1' found on line 2 no" "$status $err $([ -e never.dfm ] && echo yes || echo no)"
run -o /nonexistent/x.txt form.txt
check "output not writable" "1 formconv: /nonexistent/x.txt: Cannot create file /nonexistent/x.txt: No such file or directory" "$status $err"

# Binary data is not written to a terminal; 'script' gives the command one.
if command -v script > /dev/null; then
  script -qec "$formconv --to binary form.txt" /dev/null < /dev/null > tty.txt 2>&1
  check "no binary to a terminal" "1" "$?"
  grep -q "binary data is not written to a terminal" tty.txt && passed=$((passed + 1)) || { failed=$((failed + 1)); cat tty.txt >&2; }
fi

checks_done
