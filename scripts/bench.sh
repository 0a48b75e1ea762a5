#!/usr/bin/env bash
# Installs what is missing, builds the benchmark program in an optimised build
# and runs it under an X server of its own, as scripts/test.sh runs the tests,
# so that start-up, loading and typing are measured to the frame that the
# server shows. It prints every benchmark, then the medians of the repetitions
# and their ratios to the baselines of the same run beside their targets.
# Arguments go to the program (Google Benchmark's own, such as
# --benchmark_filter=start-up).
set -euo pipefail
cd "$(dirname "$0")/.."

if [[ "${1:-}" != "--inside-xvfb" ]]; then
    bash scripts/setup.sh bench
    cmake -S . -B build/bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DQUORVANE_BUILD_BENCH=ON \
          -DQUORVANE_BUILD_TESTS=OFF
    cmake --build build/bench -j "$(nproc)" --target quorvane_bench
    exec xvfb-run -a -s "-screen 0 1280x1024x24 -noreset" bash "$0" --inside-xvfb "$@"
fi
shift

# Each benchmark runs at least five times, the repetitions of all of them
# shuffled together, so that one slow moment of the machine falls on no
# benchmark alone; the medians make the ratios.
QT_QPA_PLATFORM=xcb exec build/bench/bench/quorvane_bench \
    --benchmark_repetitions=5 --benchmark_enable_random_interleaving=true "$@"
