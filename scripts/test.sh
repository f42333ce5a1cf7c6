#!/usr/bin/env bash
# The whole test suite on a fresh machine: installs what is missing, then
# builds and runs the normal, 32-bit and sanitizer test suites.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh
jobs=$(nproc)

run_suite() {
  local dir=$1; shift
  echo "== $dir: configure and build" >&2
  cmake -S . -B "$dir" -DCMAKE_BUILD_TYPE=Release "$@" >/dev/null
  cmake --build "$dir" -j"$jobs" >/dev/null
  echo "== $dir: tests" >&2
  (cd "$dir" && ctest --output-on-failure -j"$jobs") | tee "$dir/ctest.log"
  suites+=("$dir")
}
suites=()

run_suite build
# Kernels without 32-bit support run the 32-bit tests under user-mode emulation.
m32_runner=()
probe=$(mktemp -d)
printf 'int main(){return 0;}' > "$probe/p.c"
if gcc -m32 "$probe/p.c" -o "$probe/p" && ! "$probe/p" 2>/dev/null; then
  m32_runner=(-DCMAKE_CROSSCOMPILING_EMULATOR=qemu-i386)
fi
rm -rf "$probe"

run_suite build-m32 "${m32_runner[@]}" -DXOL_HOST_ONLY=ON -DXOL_BENCH=OFF \
  -DCMAKE_C_FLAGS=-m32 -DCMAKE_CXX_FLAGS=-m32 -DCMAKE_EXE_LINKER_FLAGS=-m32 \
  -DCMAKE_SHARED_LINKER_FLAGS=-m32 -DCMAKE_MODULE_LINKER_FLAGS=-m32
run_suite build-asan -DXOL_SANITIZE=ON -DXOL_BENCH=OFF -DCMAKE_BUILD_TYPE=RelWithDebInfo
bash scripts/test_without_avx2.sh build
# A short fuzz run of plugMain for every built plug-in, about a minute in all.
bash scripts/fuzz.sh

# The closing count. Every test that did not run is listed, so that a skip
# is seen rather than passed over.
passed=0 skipped=0
tally() {
  local label=$1 ran=$2 names=$3 count
  count=$(printf '%s' "$names" | grep -c . || true)
  if [ "$count" -gt 0 ]; then
    echo "== $label: $count test(s) skipped:"
    printf '%s\n' "$names"
  fi
  passed=$((passed + ran - count))
  skipped=$((skipped + count))
}
for dir in "${suites[@]}"; do
  total=$(sed -n 's/.*tests failed out of \([0-9]*\).*/\1/p' "$dir/ctest.log" | tail -n 1)
  tally "$dir" "${total:-0}" "$(sed -n '/^The following tests did not run:/,$p' "$dir/ctest.log" | grep -E '^\s+[0-9]+ - ' || true)"
done
# The run without AVX2 writes a summary of its own.
without_avx2=build/without-avx2.summary
tally "without AVX2" "$(awk '$1 == "ran" { n += $2 } END { print n + 0 }' "$without_avx2")" \
  "$(sed -n 's/^skipped /  /p' "$without_avx2")"
echo "all suites: $passed passed, 0 failed, $skipped skipped"
