#!/usr/bin/env bash
# What crafted and large form files cost formconv and codeprism: peak memory (resident) and
# time of one process each, on forms made here (nothing committed) under the build folder.
# bench/forms.sh [BUILD_DIR]
set -euo pipefail
cd "$(dirname "$0")/.."
if [ -n "${1:-}" ]; then build=$1; else bash scripts/build.sh release >/dev/null; build=build/release; fi
build=$(cd "$build" && pwd)
formconv=$build/tools/formconv
codeprism=$build/app/codeprism
work=$build/bench-forms
rm -rf "$work" && mkdir -p "$work"
cd "$work"

python3 - <<'PY'
import random, struct
head = b'TPF0\x06TForm1\x05Form1'
def form(name, data):
    open(name + '.bin', 'wb').write(data)
    open(name + '.dfm', 'wb').write(b'\xff\x0a\x00TFORM1\x00\x30\x10' + len(data).to_bytes(4, 'little') + data)
def values(name, body):
    form(name, head + b'\x01L\x01' + body + b'\x00\x00\x00')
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
# A 50 MB text form of buttons with captions.
with open('text-50MB.txt', 'w', newline='') as out:
    out.write('object Form1: TForm1\r\n')
    size, i = 0, 0
    while size < 50_000_000:
        s = "  object Button%d: TButton\r\n    Caption = 'Some caption text here'\r\n    Left = %d\r\n  end\r\n" % (i, i)
        out.write(s)
        size += len(s)
        i += 1
    out.write('end\r\n')
PY
ln -sf /dev/zero zero.dfm

measure() {  # measure LABEL COMMAND...
  local status=0
  /usr/bin/time -o "$work/time" -f '%M %e' "${@:2}" >/dev/null 2>"$work/err" || status=$?
  awk -v label="$1" -v r="$(tail -n 1 "$work/time")" -v status="$status" -v err="$(head -c 60 "$work/err")" 'BEGIN {
    split(r, f, " "); printf "%-44s %8.1f MiB %7.2f s  status %d %s\n", label, f[1] / 1024, f[2], status, err }'
}

printf '%-44s %12s %9s\n' "input and program" "peak" "time"
for name in nil-20MiB int-20MiB nil-4.9M int-4.9M deep-4.9M objects-2.4M floats-100k binary-200MB; do
  size=$(stat -c %s "$name.bin")
  measure "$name ($((size / 1048576)) MiB) formconv to text" "$formconv" -o out.txt "$name.bin"
  [ -s out.txt ] && echo "    text $(( $(stat -c %s out.txt) / 1048576 )) MiB" && rm -f out.txt
  measure "$name as .dfm, codeprism" "$codeprism" -f -o out.HTM "$name.dfm"
  rm -f out.HTM
done
measure "text-50MB formconv to binary" "$formconv" --to binary -o out.bin text-50MB.txt
measure "text-50MB formconv to text" "$formconv" -o out.txt text-50MB.txt
measure "/dev/zero, formconv" "$formconv" /dev/zero
measure "/dev/zero as .dfm, codeprism" "$codeprism" -o - zero.dfm
