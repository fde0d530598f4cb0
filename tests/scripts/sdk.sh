#!/usr/bin/env bash
# The kit for programs on the installed platform, used as its users would: installs the build
# into a fresh prefix, checks what lies there (the public headers and no private one, the
# libraries with their versions, the CMake package and the pkg-config files), builds the
# README's program with CMake and with pkg-config exactly as the README shows it, and runs
# it offscreen on the sample database: sdk.sh BUILD_DIR
set -euo pipefail
. "$(dirname "$0")/lib/start.sh"
time_limit 300 "$@"
build=$(cd "${1:-build/release}" && pwd)
root=$(cd "$(dirname "$0")/../.." && pwd)
start_work
need_tools cmake ninja pkg-config g++ readelf
need_files "$build/samples/database/sample.db"

prefix=$work/prefix
cmake --install "$build" --prefix "$prefix" >"$work/install.log" 2>&1 || fail "cmake --install: $(tail -3 "$work/install.log")"
for header in Forms.h SQLiteDB.h DBGrids.h VerrGrid.h Verr400.h SysUtils.h; do
  [ -f "$prefix/include/verrtools/$header" ] || fail "no $header installed"
done
private=$(find "$prefix/include" -name '*Qt.h' -o -name '*Internal.h' -o -name '*Native.h' | head -3)
[ -z "$private" ] || fail "private headers installed: $private"
for library in vcl40 VCLDB40 VerR400; do
  [ -L "$prefix/lib/lib$library.so" ] || fail "no lib$library.so"
  soname=$(readelf -d "$prefix/lib/lib$library.so" | sed -n 's/.*Library soname: \[\(.*\)\]/\1/p')
  [ "$soname" = "lib$library.so.1" ] || fail "lib$library.so has the SONAME '$soname'"
  [ -f "$prefix/lib/pkgconfig/$library.pc" ] || fail "no $library.pc"
done
[ -f "$prefix/lib/cmake/Verrtools/VerrtoolsConfig.cmake" ] || fail "no CMake package"
echo "$script: installed the headers, the libraries libvcl40.so.1, libVCLDB40.so.1, libVerR400.so.1, the CMake package and the pkg-config files"

# The README's program and its CMakeLists.txt: the first cpp and cmake blocks of its section.
program=$work/people
mkdir -p "$program"
block() {  # block LANGUAGE: the first block of that language after the section's heading
  awk -v lang="$1" '
    /^## Programs on the installed platform/ { section = 1; next }
    section && /^## / { exit }
    section && !done && $0 == "```" lang { inside = 1; next }
    inside && /^```/ { inside = 0; done = 1; next }
    inside { print }' "$root/README.md"
}
block cpp >"$program/people.cpp"
block cmake >"$program/CMakeLists.txt"
[ -s "$program/people.cpp" ] && [ -s "$program/CMakeLists.txt" ] || fail "no program in the README's section"

# runs NAME PROGRAM: offscreen on the sample database it is still showing its window after
# three seconds; on a database without the table it ends, saying so.
runs() {
  local status=0
  QT_QPA_PLATFORM=offscreen timeout 3 "$2" "$build/samples/database/sample.db" >"$work/$1.out" 2>"$work/$1.err" || status=$?
  [ "$status" -eq 124 ] || fail "$1 ended with status $status on the sample database: $(cat "$work/$1.err")"
  : >"$work/empty.db"
  status=0
  # It ends by an exception it does not catch: the shell's word on the abort is not ours.
  { QT_QPA_PLATFORM=offscreen timeout 3 "$2" "$work/empty.db" >"$work/$1.out" 2>"$work/$1.err"; } 2>/dev/null || status=$?
  [ "$status" -ne 124 ] && grep -q 'no such table: people' "$work/$1.err" ||
    fail "$1 did not refuse a database without the table (status $status)"
}

cmake -S "$program" -B "$program/build" -G Ninja -DCMAKE_PREFIX_PATH="$prefix" >"$work/cmake.log" 2>&1 ||
  fail "configuring the program: $(tail -5 "$work/cmake.log")"
cmake --build "$program/build" >>"$work/cmake.log" 2>&1 || fail "building the program: $(tail -5 "$work/cmake.log")"
runs cmake-built "$program/build/people"
echo "$script: the README's program built with find_package(Verrtools) shows the sample database offscreen"

# shellcheck disable=SC2046
g++ -o "$program/people-pc" "$program/people.cpp" $(PKG_CONFIG_PATH="$prefix/lib/pkgconfig" pkg-config --cflags --libs VerR400) \
  -Wl,-rpath,"$prefix/lib" 2>"$work/gcc.log" || fail "building with pkg-config: $(tail -5 "$work/gcc.log")"
runs pkg-config-built "$program/people-pc"
echo "$script: built with pkg-config, the same"
