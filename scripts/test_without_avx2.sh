#!/usr/bin/env bash
# A short part of the suite on an emulated processor without AVX2 (Nehalem,
# under qemu-user): the load-time choice must fall to the baseline forms,
# they must give the bytes of the wide ones that the native run uses, and no
# AVX2 instruction may run. Usage: scripts/test_without_avx2.sh [build dir]
# Writes what ran and what skipped to <build dir>/without-avx2.summary, one
# "ran <count>" or "skipped <test>" per line, for the closing count.
set -euo pipefail
cd "$(dirname "$0")/.."
dir=${1:-build}
emulate=(qemu-x86_64 -cpu Nehalem)
if ! command -v qemu-x86_64 >/dev/null; then
  echo "qemu-x86_64 is missing (scripts/install-deps.sh installs it)" >&2
  exit 1
fi

targets=(plugin_frame_digests robustness_wide_vector_choice_test morph_render_test morph_map_rebuild_test
         spheres_frame_test)
cmake --build "$dir" -j"$(nproc)" --target "${targets[@]}" >/dev/null

start=$SECONDS
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
status=0
summary="$dir/without-avx2.summary"
: > "$summary"

# Every plug-in's frames through plugMain, native against emulated.
"$dir/tests/robustness/plugin_frame_digests" > "$work/native.txt"
code=0
"${emulate[@]}" "$dir/tests/robustness/plugin_frame_digests" > "$work/emulated.txt" 2> "$work/emulated.err" || code=$?
if [ "$code" -ne 0 ]; then
  echo "FAILED: the plug-ins' frames on the emulated processor, exit status $code, after:" >&2
  tail -1 "$work/emulated.txt" >&2
  cat "$work/emulated.err" >&2
  status=1
elif ! diff "$work/native.txt" "$work/emulated.txt" > "$work/diff.txt"; then
  echo "FAILED: frames differ from the native run:" >&2
  head -20 "$work/diff.txt" >&2
  status=1
else
  frames=$(wc -l < "$work/native.txt")
  plugins=$(cut -d' ' -f1 "$work/native.txt" | sort -u | wc -l)
  echo "same bytes natively and without AVX2: $frames frames, $((frames / plugins)) of each of the $plugins plug-ins"
  echo "ran 1" >> "$summary"
fi

# The choice itself, and the tests that compare the vector widths (on this
# processor they run the baseline forms against their references). A step
# whose every test skipped has checked nothing, so it fails.
run_emulated() {
  local binary=$1 filter=$2
  local log="$work/$(basename "$binary").log"
  local code=0
  XOL_EXPECT_AVX2=0 "${emulate[@]}" "$dir/$binary" --gtest_filter="$filter" > "$log" 2>&1 || code=$?
  if [ "$code" -ne 0 ]; then
    # 132: stopped by an illegal instruction.
    echo "FAILED: $binary ($filter) without AVX2, exit status $code:" >&2
    grep -E "^\[  FAILED  \] [A-Za-z]|signal" "$log" | sort -u | head -20 >&2 || true
    status=1
    return
  fi
  local ran skipped
  ran=$(sed -n 's/^\[==========\] \([0-9]*\) tests\{0,1\} from .* ran\..*/\1/p' "$log")
  skipped=$(sed -n 's/^\[  SKIPPED \] \([0-9]*\) tests\{0,1\}, listed below:/\1/p' "$log")
  if [ "${ran:-0}" -eq 0 ]; then
    echo "FAILED: $binary ran no test matching $filter" >&2
    status=1
    return
  fi
  if [ "${skipped:-0}" -ge "$ran" ]; then
    echo "FAILED: $binary ($filter) skipped every test without AVX2" >&2
    status=1
    return
  fi
  echo "without AVX2: $binary ($filter): ${ran} ran, ${skipped:-0} skipped"
  echo "ran $ran" >> "$summary"
  local name
  for name in $(sed -n 's/^\[  SKIPPED \] \([A-Za-z0-9_.]*\)$/\1/p' "$log"); do
    echo "  skipped: $name"
    echo "skipped $name" >> "$summary"
  done
}
run_emulated tests/robustness/robustness_wide_vector_choice_test 'WideVectorChoice.*'
run_emulated tests/morph/morph_render_test '*'
run_emulated tests/morph/morph_map_rebuild_test 'PullMapRebuild.PullSumsBitForBit'
run_emulated tests/spheres/spheres_frame_test 'SpheresFrame.*'

echo "the run without AVX2 took $((SECONDS - start)) s"
exit $status
