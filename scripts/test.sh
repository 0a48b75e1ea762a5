#!/usr/bin/env bash
# Installs what is missing, builds Quorvane and runs the whole test suite,
# under an X server of its own so that no display is needed.
set -euo pipefail
cd "$(dirname "$0")/.."

if [[ "${1:-}" != "--inside-xvfb" ]]; then
    bash scripts/setup.sh test
    cmake -S . -B build/test -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQUORVANE_WERROR=ON
    cmake --build build/test -j "$(nproc)"
    if [[ -z "${DISPLAY:-}" ]]; then
        exec xvfb-run -a -s "-screen 0 1280x1024x24" bash "$0" --inside-xvfb
    fi
fi

ctest --test-dir build/test --output-on-failure -j "$(nproc)"
