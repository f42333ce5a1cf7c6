#!/usr/bin/env bash
# Fuzzes plugMain of every plug-in in plugins/plugin_names.txt that is built:
# builds the plug-ins and the fuzz target with clang, libFuzzer, ASan and
# UBSan in build-fuzz/, then runs the target once per plug-in, sharing
# XOL_FUZZ_SECONDS (default 60) between them. It starts from the corpus in
# tests/fuzz/corpus/ and leaves it as it is; a failing input is kept as
# build-fuzz/artifacts/<Name>-crash-*. XOL_FUZZ_PLUGINS="A B" picks plug-ins
# of the list. Further arguments go to libFuzzer, e.g. for a long run of a
# million call sequences per plug-in in two processes:
#   XOL_FUZZ_SECONDS=100000 bash scripts/fuzz.sh -runs=500000 -jobs=2 -workers=2
set -euo pipefail
cd "$(dirname "$0")/.."

total=${XOL_FUZZ_SECONDS:-60}
echo "== build-fuzz: configure and build" >&2
cmake -S . -B build-fuzz -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ -DXOL_FUZZ=ON \
  -DXOL_TESTS=OFF -DXOL_BENCH=OFF -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build-fuzz -j"$(nproc)" --target xol_plugmain_fuzz >/dev/null

names=()
for name in ${XOL_FUZZ_PLUGINS:-$(grep -E '^[A-Za-z]' plugins/plugin_names.txt)}; do
  if [ -f "build-fuzz/plugins/$name.so" ]; then names+=("$name"); else echo "== fuzz: $name is not built, skipped" >&2; fi
done
[ ${#names[@]} -gt 0 ] || { echo "no plug-in to fuzz" >&2; exit 1; }
seconds=$(( total / ${#names[@]} ))
[ "$seconds" -ge 1 ] || seconds=1

root=$(pwd)
mkdir -p build-fuzz/artifacts
status=0
for name in "${names[@]}"; do
  echo "== fuzz: $name, $seconds s" >&2
  work=$(mktemp -d)
  # libFuzzer's -jobs write their logs (fuzz-<n>.log) to the current folder.
  logs="$root/build-fuzz/logs/$name"
  rm -rf "$logs" && mkdir -p "$logs"
  # -close_fd_mask=2: the plug-ins' error reports would flood the log;
  # sanitizer and libFuzzer reports still show.
  set +e
  (cd "$logs" && XOL_FUZZ_PLUGIN="$root/build-fuzz/plugins/$name.so" "$root/build-fuzz/tests/fuzz/xol_plugmain_fuzz" \
      -close_fd_mask=2 -max_total_time="$seconds" -print_final_stats=1 \
      -artifact_prefix="$root/build-fuzz/artifacts/$name-" "$@" "$work" "$root/tests/fuzz/corpus") 2>&1 |
    grep -Ev '^#[0-9]+.*(NEW|REDUCE|pulse)|NEW_FUNC|^"|dictionary' >&2
  result=${PIPESTATUS[0]}
  set -e
  [ "$result" -eq 0 ] || { echo "== fuzz: $name FAILED" >&2; status=1; }
  rm -rf "$work"
done
exit $status
