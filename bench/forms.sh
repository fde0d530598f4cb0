#!/usr/bin/env bash
# What crafted and large form files cost formconv and codeprism: peak memory (resident) and
# time of one process each, on forms made here (nothing committed) under the build folder,
# and the peak against the input's size for large forms of buttons and of pictures, which
# must stay within 3 times: bench/forms.sh [--short] [BUILD_DIR]
set -euo pipefail
cd "$(dirname "$0")/.."
# --short: only the large forms, at half their size, for CI.
short=0; [ "${1:-}" = --short ] && { short=1; shift; }
if [ -n "${1:-}" ]; then build=$1; else bash scripts/build.sh release >/dev/null; build=build/release; fi
build=$(cd "$build" && pwd)
formconv=$build/tools/formconv
codeprism=$build/app/codeprism
work=$build/bench-forms
rm -rf "$work" && mkdir -p "$work"
cd "$work"

python3 - "$short" <<'PY'
import os, random, struct, sys
short = sys.argv[1] == '1'
scale = 2 if short else 1
head = b'TPF0\x06TForm1\x05Form1'
def form(name, data):
    open(name + '.bin', 'wb').write(data)
    open(name + '.dfm', 'wb').write(b'\xff\x0a\x00TFORM1\x00\x30\x10' + len(data).to_bytes(4, 'little') + data)
def values(name, body):
    form(name, head + b'\x01L\x01' + body + b'\x00\x00\x00')
def buttons(name, size):
    with open(name, 'w', newline='') as out:
        out.write('object Form1: TForm1\r\n')
        written, i = 0, 0
        while written < size:
            s = "  object Button%d: TButton\r\n    Caption = 'Some caption text here'\r\n    Left = %d\r\n  end\r\n" % (i, i)
            out.write(s)
            written += len(s)
            i += 1
        out.write('end\r\n')
def pictures(name, size):
    data = bytes(random.getrandbits(8) for _ in range(4096)).hex().upper()
    with open(name, 'w', newline='') as out:
        out.write('object Form1: TForm1\r\n')
        written, i = 0, 0
        while written < size:
            s = "  object Image%d: TImage\r\n    Picture.Data = {\r\n" % i
            s += ''.join("      " + data[j:j + 64] + "\r\n" for j in range(0, len(data), 64))
            s += "    }\r\n  end\r\n"
            out.write(s)
            written += len(s)
            i += 1
        out.write('end\r\n')
# The large forms: a 50 MB text form of buttons with captions, and text forms that make
# about 20 MB of binary form data of buttons and of pictures.
buttons('text-50MB.txt', 50_000_000 // scale)
buttons('buttons.txt', 30_000_000 // scale)
pictures('pictures.txt', 45_000_000 // scale)
if short:
    sys.exit(0)
values('nil-20MiB', b'\x0d' * (20 << 20))
values('int-20MiB', b'\x02\x01' * (10 << 20))
values('nil-4.9M', b'\x0d' * 4900000)
values('int-4.9M', b'\x02\x01' * 4900000)
# Values at the depth limit, each on a line indented 200 spaces.
form('deep-4.9M', head + b'\x01L' + b'\x01' * 99 + b'\x0d' * 4900000 + b'\x00' * 99 + b'\x00\x00')
# Objects without names or properties, and collection items.
form('objects-2.4M', head + b'\x00' + b'\x01A\x00\x00\x00' * 2400000 + b'\x00')
values('floats-100k', b''.join(b'\x05' + struct.pack('<QH', random.getrandbits(64) | 1 << 63, 0x7ffe)
                               for _ in range(100000)))
form('binary-200MB', head + b'\x01B\x0a' + struct.pack('<I', 200 << 20) + b'\x41' * (200 << 20) + b'\x00\x00')
PY
ln -sf /dev/zero zero.dfm

measure() {  # measure LABEL COMMAND...
  local status=0
  /usr/bin/time -o "$work/time" -f '%M %e' "${@:2}" >/dev/null 2>"$work/err" || status=$?
  awk -v label="$1" -v r="$(tail -n 1 "$work/time")" -v status="$status" -v err="$(head -c 60 "$work/err")" 'BEGIN {
    split(r, f, " "); printf "%-44s %8.1f MiB %7.2f s  status %d %s\n", label, f[1] / 1024, f[2], status, err }'
}

"$formconv" --to binary -o buttons.bin buttons.txt
"$formconv" --to binary -o pictures.bin pictures.txt
cp buttons.bin buttons.dfm
cp pictures.bin pictures.dfm

# Peak memory against the input's size, at most 3.
bad=0
ratio() {  # ratio LABEL INPUT COMMAND...
  /usr/bin/time -o "$work/time" -f '%M %e' "${@:3}" >/dev/null 2>"$work/err" || { cat "$work/err"; bad=1; return; }
  read -r kib seconds <"$work/time"
  awk -v label="$1" -v kib="$kib" -v s="$seconds" -v size="$(stat -c %s "$2")" 'BEGIN {
    r = kib * 1024 / size
    # Apart from printf, whose ">" some awks read as writing to a file.
    over = ""; if (r > 3) over = "  OVER 3"
    printf "%-44s %8.1f MiB %7.2f s  %5.2f x the input (%.1f MiB)%s\n", label, kib / 1024, s, r, size / 1048576, over }'
  awk -v kib="$kib" -v size="$(stat -c %s "$2")" 'BEGIN { exit !(kib * 1024 / size > 3) }' && bad=1
  return 0
}
printf '%-44s %12s %9s\n' "large forms" "peak" "time"
ratio "text form of buttons, formconv to binary" text-50MB.txt "$formconv" --to binary -o out.bin text-50MB.txt
ratio "text form of buttons, formconv to text" text-50MB.txt "$formconv" -o out.txt text-50MB.txt
ratio "binary form of buttons, formconv to text" buttons.bin "$formconv" -o out.txt buttons.bin
ratio "binary form of pictures, formconv to text" pictures.bin "$formconv" -o out.txt pictures.bin
ratio "binary form of buttons as .dfm, codeprism" buttons.bin "$codeprism" -f -o out.HTM buttons.dfm
ratio "binary form of pictures as .dfm, codeprism" pictures.bin "$codeprism" -f -o out.HTM pictures.dfm
rm -f out.bin out.txt out.HTM
[ $bad = 0 ] || { echo "forms.sh: a peak passes 3 times its input"; exit 1; }
[ $short = 1 ] && exit 0

printf '%-44s %12s %9s\n' "input and program" "peak" "time"
for name in nil-20MiB int-20MiB nil-4.9M int-4.9M deep-4.9M objects-2.4M floats-100k binary-200MB; do
  size=$(stat -c %s "$name.bin")
  measure "$name ($((size / 1048576)) MiB) formconv to text" "$formconv" -o out.txt "$name.bin"
  [ -s out.txt ] && echo "    text $(( $(stat -c %s out.txt) / 1048576 )) MiB" && rm -f out.txt
  measure "$name as .dfm, codeprism" "$codeprism" -f -o out.HTM "$name.dfm"
  rm -f out.HTM
done
measure "/dev/zero, formconv" "$formconv" /dev/zero
measure "/dev/zero as .dfm, codeprism" "$codeprism" -o - zero.dfm
