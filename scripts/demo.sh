#!/usr/bin/env bash
# Sets everything up and runs the main job: converts the sample source to a highlighted page.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
bash scripts/build.sh release
mkdir -p out
build/release/app/codeprism --force -o out/hello_pas.HTM samples/hello.pas
echo "wrote out/hello_pas.HTM"
