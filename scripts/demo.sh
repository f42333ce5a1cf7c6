#!/usr/bin/env bash
# The demo on a fresh machine: installs what is missing, builds the plug-ins
# and xolfx only (no tests, no benchmarks), and renders every plug-in into
# out/sheet.png and out/index.html. One line per stage; the build's own output
# goes to build/demo.log and is shown only when something fails.
set -euo pipefail
cd "$(dirname "$0")/.."

log=build/demo.log
stage() { echo "== $*" >&2; }
quietly() {
  if ! "$@" >>"$log" 2>&1; then
    tail -n 30 "$log" >&2
    echo "== failed; the whole output is in $log" >&2
    exit 1
  fi
}

stage "installing what is missing"
bash scripts/install-deps.sh
mkdir -p build
: >"$log"
stage "configuring build/"
quietly cmake -S . -B build -DCMAKE_BUILD_TYPE=Release
stage "building the plug-ins and xolfx"
quietly cmake --build build -j"${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc)}" --target xol_plugins xolfx
stage "rendering every plug-in into out/"
build/tools/xolfx sheet --out out
