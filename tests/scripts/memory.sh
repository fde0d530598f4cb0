#!/usr/bin/env bash
# What crafted forms cost: a form of millions of tiny values converts within a few times its
# size, running out of memory is an error and never an abort, and an endless input stops at
# the size limit. Release builds only (a sanitizer build cannot run under ulimit -v).
# Usage: memory.sh BUILD_DIR
set -uo pipefail
. "$(dirname "$0")/lib/checks.sh"
build=$(cd "${1:-build/release}" && pwd)
codeprism=$build/app/codeprism
formconv=$build/tools/formconv
[ -x "$codeprism" ] && [ -x "$formconv" ] || { echo "memory.sh: build first" >&2; exit 1; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"


# 4 MiB of nil values in one list, and as many bytes of small integers, as binary forms and
# as a .dfm file.
python3 - <<'PY'
n = 4 << 20
head = b'TPF0\x06TForm1\x05Form1\x01L\x01'
for name, values in (('nils', b'\x0d' * n), ('ints', b'\x02\x01' * (n // 2))):
    data = head + values + b'\x00\x00\x00'
    open(name + '.bin', 'wb').write(data)
    open(name + '.dfm', 'wb').write(b'\xff\x0a\x00TFORM1\x00\x30\x10' + len(data).to_bytes(4, 'little') + data)
PY

# 250 MB of address space: the libraries, about three times the input for the model, and
# the text and the page made from it.
for form in nils ints; do
  result=$( (ulimit -v 250000
    "$formconv" --to binary -o copy.bin $form.bin; echo -n "$? "
    cmp -s copy.bin $form.bin && echo -n "same "
    "$formconv" -o text.txt $form.bin; echo -n "$? "
    "$codeprism" -f -o page.HTM $form.dfm; echo -n "$?") 2>&1)
  check "4 MiB of $form within 250 MB" "0 same 0 0" "$result"
done

# formconv holds the form and its model, about twice the form, and writes the text in
# pieces: 10 MB of address space is too little for 4 MiB.
result=$( (ulimit -v 10000; "$formconv" -o text.txt nils.bin; echo "status $?") 2>&1 | tr '\n' ' ')
check "out of memory is an error" "formconv: nils.bin: Out of memory status 1 " "$result"
result=$( (ulimit -v 40000; "$codeprism" -f -o page.HTM nils.dfm; echo "status $?") 2>&1 | tr '\n' ' ')
check "out of memory is an error in codeprism" "codeprism: nils.dfm: Out of memory status 1 " "$result"

result=$( (timeout 60 "$formconv" /dev/zero; echo "status $?") 2>&1 | tr "\n" " ")
check "an endless input stops at the size limit" "formconv: /dev/zero: Form file larger than 256 MiB status 1 " "$result"
ln -s /dev/zero zero.dfm
result=$( (timeout 60 "$codeprism" -o - zero.dfm; echo "status $?") 2>&1 | tr "\n" " ")
check "an endless form file is refused at its first byte" "codeprism: zero.dfm: Invalid stream format status 1 " "$result"

checks_done
