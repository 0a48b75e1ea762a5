#!/usr/bin/env bash
# Installs what is missing, builds the benchmark program in an optimised build
# and runs it on the offscreen platform. It prints every benchmark, then the
# ratios to the baselines of the same run beside their targets. Arguments go to
# the program (Google Benchmark's own, such as --benchmark_filter=startup).
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/setup.sh test
cmake -S . -B build/bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DQUORVANE_BUILD_BENCH=ON \
      -DQUORVANE_BUILD_TESTS=OFF
cmake --build build/bench -j "$(nproc)" --target quorvane_bench
# Each benchmark runs three times and the medians make the ratios, so that one
# slow moment of the machine does not decide them.
QT_QPA_PLATFORM=offscreen exec build/bench/bench/quorvane_bench \
    --benchmark_repetitions=3 --benchmark_report_aggregates_only=true "$@"
