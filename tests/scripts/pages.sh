#!/usr/bin/env bash
# What interruptions, full disks and rival writers do to a page that codeprism and formconv
# replace: the old page stays whole and nothing else is left. Usage: pages.sh BUILD_DIR
set -uo pipefail
. "$(dirname "$0")/lib/checks.sh"
build=$(cd "${1:-build/release}" && pwd)
codeprism=$build/app/codeprism
formconv=$build/tools/formconv
[ -x "$codeprism" ] && [ -x "$formconv" ] || { echo "pages.sh: build first" >&2; exit 1; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"


# A conversion held still by a source that is a pipe, then stopped by a signal.
mkdir held
# A shell started with SIGINT ignored (in the background of another, or under nohup) hands
# that on to what it starts, which keeps it so: the INT case has nothing to stop it there.
signals="INT TERM KILL"
if (( 0x$(awk '/^SigIgn:/ { print $2 }' /proc/$$/status) & 2 )); then
  echo "pages.sh: skipping the SIGINT case: this shell was started with SIGINT ignored"
  signals="TERM KILL"
fi
for signal in $signals; do
  printf old > held/page.HTM
  mkfifo held/src.pas
  exec 3<>held/src.pas
  # With job control a program started in the background keeps SIGINT as it is.
  set -m
  "$codeprism" -f -o held/page.HTM held/src.pas 2>/dev/null &
  pid=$!
  set +m
  printf 'begin\r\n' >&3
  sleep 0.3
  kill -s "$signal" "$pid"
  wait "$pid" 2>/dev/null
  exec 3>&-
  rm held/src.pas
  check "SIG$signal while converting leaves the old page and nothing else" "page.HTM old" \
    "$(ls -A held | tr '\n' ' ')$(cat held/page.HTM)"
done

# In place: a folder of a private file system that takes no new file (no inode is left).
if ! unshare -Urm true 2>/dev/null; then
  echo "pages.sh: skipping the in-place cases: user namespaces are not available"
else
  for i in $(seq 2000); do printf 'x := %d;\r\n' "$i"; done > big.pas
  printf 'begin end.' > small.pas
  "$codeprism" -o - big.pas > big.HTM
  "$codeprism" -o - small.pas > small.HTM
  { printf 'object Form1: TForm1\r\n'; for i in $(seq 3000); do printf '  Caption%d = 1\r\n' "$i"; done
    printf 'end\r\n'; } > form.txt
  printf 'object A: TA\r\nend\r\n' > small.txt
  "$formconv" --to binary -o form.bin form.txt
  export codeprism formconv
  result=$(unshare -Urm bash -c '
    set -u
    mount -t tmpfs -o size=256k,nr_inodes=4 none "$PWD/held" || exit 3
    cd held
    printf old > page.HTM
    : > filler.0
    for i in 1 2 3 4 5 6; do { : > filler.$i; } 2>/dev/null || break; done
    dd if=/dev/zero of=filler.0 bs=4k 2>/dev/null
    "$codeprism" -f -o page.HTM ../big.pas 2>&1
    echo "status $? $(cat page.HTM)"
    rm filler.0
    (ulimit -f 8; "$codeprism" -f -o page.HTM ../big.pas 2>&1; echo "status $? $(cat page.HTM)")
    "$codeprism" -f -o page.HTM ../big.pas && cmp -s page.HTM ../big.HTM && echo "in place"
    mixed=0
    for i in $(seq 40); do
      "$codeprism" -f -o page.HTM ../big.pas & "$codeprism" -f -o page.HTM ../small.pas & wait
      cmp -s page.HTM ../big.HTM || cmp -s page.HTM ../small.HTM || mixed=$((mixed + 1))
    done
    echo "mixed $mixed"
    dd if=/dev/zero of=filler.0 bs=4k 2>/dev/null
    "$formconv" -o page.HTM ../form.bin 2>&1
    echo "status $? $(head -c 6 page.HTM)"
    rm filler.0
    mixed=0
    for i in $(seq 20); do
      "$formconv" -o page.HTM ../form.bin & "$formconv" -o page.HTM ../small.txt & wait
      cmp -s page.HTM ../form.txt || cmp -s page.HTM ../small.txt || mixed=$((mixed + 1))
    done
    echo "formconv mixed $mixed"
    ls -A | tr "\n" " "
  ' 2>&1)
  if [ "$(printf '%s\n' "$result" | head -n 1)" == "mount: "* ] || [ -z "$result" ]; then
    echo "pages.sh: skipping the in-place cases: no tmpfs in a user namespace"
  else
    check "in place, full disk" \
      "codeprism: page.HTM: Stream write error: No space left on device|status 1 old" \
      "$(printf '%s\n' "$result" | sed -n '1,2p' | paste -sd '|')"
    check "in place, past the file-size limit" \
      "codeprism: page.HTM: Stream write error: File too large|status 1 old" \
      "$(printf '%s\n' "$result" | sed -n '3,4p' | paste -sd '|')"
    check "in place, written when there is room" "in place" "$(printf '%s\n' "$result" | sed -n 5p)"
    check "two writers at once leave one whole page" "mixed 0" "$(printf '%s\n' "$result" | sed -n 6p)"
    check "formconv in place, full disk" \
      "formconv: page.HTM: Stream write error: No space left on device|status 1 <HTML>" \
      "$(printf '%s\n' "$result" | sed -n '7,8p' | paste -sd '|')"
    check "two formconv writers at once leave one whole form" "formconv mixed 0" "$(printf '%s\n' "$result" | sed -n 9p)"
    check "nothing else is left" "filler.1 page.HTM " "$(printf '%s\n' "$result" | sed -n 10p)"
  fi
fi

# A link planted by another user in a sticky folder that everyone may write steers nothing.
if [ "$(id -u)" -ne 0 ] || ! command -v setpriv >/dev/null; then
  echo "pages.sh: skipping the planted link: needs root and setpriv for a second user"
else
  mkdir -p shared && chmod 1777 shared && chmod 755 .
  printf 'begin end.' > unit.pas
  printf mine > victim.txt
  setpriv --reuid=65534 --regid=65534 --clear-groups ln -s "$PWD/victim.txt" shared/unit_pas.HTM
  check "a planted link is not followed" \
    "codeprism: shared/unit_pas.HTM: Cannot create file shared/unit_pas.HTM: Permission denied|mine" \
    "$("$codeprism" -f -o shared/unit_pas.HTM unit.pas 2>&1)|$(cat victim.txt)"
  ln -s "$PWD/mine.HTM" shared/own.HTM
  "$codeprism" -f -o shared/own.HTM unit.pas
  check "our own link there is followed" "<HTML><HEAD>" "$(head -c 12 mine.HTM)"
fi

checks_done
