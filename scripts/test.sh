#!/usr/bin/env bash
# Installs what is missing, builds Quorvane and runs the whole test suite,
# under an X server of its own so that no display is needed: once in the
# normal build, once in a clang build with AddressSanitizer and
# UndefinedBehaviorSanitizer, then the fuzzers, each for a bounded time.
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=$(nproc)

if [[ "${1:-}" != "--inside-xvfb" ]]; then
    bash scripts/setup.sh test
    cmake -S . -B build/test -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQUORVANE_WERROR=ON
    cmake --build build/test -j "$jobs"
    cmake -S . -B build/asan -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQUORVANE_WERROR=ON \
          -DCMAKE_CXX_COMPILER=clang++ -DQUORVANE_SANITIZE=ON
    cmake --build build/asan -j "$jobs"
    cmake -S . -B build/fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQUORVANE_WERROR=ON \
          -DCMAKE_CXX_COMPILER=clang++ -DQUORVANE_BUILD_FUZZ=ON -DQUORVANE_BUILD_TESTS=OFF
    cmake --build build/fuzz -j "$jobs" --target quorvane_fuzzers
    # Never on the display of whoever runs it, even when one is set: the
    # end-to-end test rebinds keys and types into whatever has the focus.
    # The server is never reset: a reset, when one test's last window goes,
    # refuses the next test's program that connects at that moment.
    exec xvfb-run -a -s "-screen 0 1280x1024x24 -noreset" bash "$0" --inside-xvfb
fi

ctest --test-dir build/test --output-on-failure -j "$jobs"

# Any report of either sanitizer fails the test that made it; leaks that
# system libraries keep for the life of the process are suppressed by name.
export ASAN_OPTIONS="halt_on_error=1:detect_leaks=1:detect_stack_use_after_return=1:strict_init_order=1:check_initialization_order=1"
export UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1"
export LSAN_OPTIONS="suppressions=$PWD/tests/lsan.supp:print_suppressions=0"
ctest --test-dir build/asan --output-on-failure -j "$jobs"

# The fuzzers run side by side; each stops after its bounded time.
ctest --test-dir build/fuzz --output-on-failure -j "$jobs"
