#!/usr/bin/env bash
# Builds the plug-ins and the benchmark, runs it with 8 threads and with 2,
# and writes bench/RESULTS.md. Extra arguments go to the benchmark (for
# example --benchmark_filter=XolSwirler1). Takes about ten minutes on 8
# idle cores, far longer on a busy machine (half an hour at a load of 40).
set -euo pipefail
cd "$(dirname "$0")/.."

# The peers the plug-ins are compared with.
bash scripts/install-deps.sh frei0r-plugins frei0r-plugins-dev
cmake -S . -B build -DCMAKE_BUILD_TYPE=Release -DXOL_BENCH=ON >/dev/null
cmake --build build -j"$(nproc)" --target bench_plugins >/dev/null

# Every case with 8 threads: frames through codes 16, 14 and 3, creation in
# fresh processes (which set their own thread count), the frame copies and
# the peers. With 2, the 32-bit frames through code 16 and the cases under
# load, beside the peers and the frame copies.
run() {
  local threads=$1; shift
  echo "== benchmark with $threads threads" >&2
  OMP_NUM_THREADS=$threads build/bench/bench_plugins --benchmark_min_time=0.2 \
    --benchmark_format=json --benchmark_out="build/bench-$threads.json" --benchmark_out_format=json "$@" >/dev/null
}
run 8 "$@"
run 2 --benchmark_filter='code16/32bit|peer/|memcpy/' "$@"
runs=("8=build/bench-8.json" "2=build/bench-2.json")
echo "benchmark took $SECONDS s" >&2
python3 scripts/bench_report.py bench/RESULTS.md "${runs[@]}"
echo "wrote bench/RESULTS.md" >&2
