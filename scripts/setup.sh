#!/usr/bin/env bash
# Installs every Debian package that the project builds, tests and benchmarks with.
# Safe to run again: it only calls apt-get when something is missing.
set -euo pipefail

packages=(
  # build
  cmake ninja-build g++ pkg-config
  # tests, benchmarks, fuzzing
  googletest libgtest-dev libgmock-dev libbenchmark-dev clang libclang-rt-14-dev time
  # crafted form files for the memory test and the forms benchmark
  python3
  # the platform layer: Qt 6 for windows, painting, menus and the tray; SQLite and PostgreSQL
  # (the client library, and the server the tests start throw-away clusters of) for datasets
  qt6-base-dev qt6-qpa-plugins libsqlite3-dev libpq-dev postgresql
  # the peer that the grid benchmark measures against: Qt's own SQLite driver
  libqt6sql6-sqlite
  # the peer that the database browser's benchmark measures against
  sqlitebrowser
  # desktop integration and the tests that drive a real display and tray
  xdg-utils desktop-file-utils xvfb xauth xdotool trayer x11-utils fonts-liberation fonts-dejavu-core openbox
  # screenshots of the window under Xvfb; pages opened in a real browser; manual pages
  x11-apps netpbm chromium man-db
  # the command line that the database browser's test reads the files back with (and its
  # benchmark copies the sample with)
  sqlite3
  # an HTML5 parser that reports parse errors, for the class-based pages
  python3-html5lib
  # real inputs for the benchmark and the round-trip checks
  fpc-source-3.2.2 lazarus-src
)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

sudo=()
[ "$(id -u)" -eq 0 ] || sudo=(sudo)
echo "setup: installing ${missing[*]}"
# Another install may hold the package database for a while: wait for it rather than fail.
lock=(-o DPkg::Lock::Timeout=900)
"${sudo[@]}" apt-get "${lock[@]}" update -qq
DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get "${lock[@]}" install -y -qq --no-install-recommends "${missing[@]}"
