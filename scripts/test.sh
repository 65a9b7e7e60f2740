#!/usr/bin/env bash
# Sets Quorvane up (see setup.sh) and runs the whole test suite, headless,
# twice: on the normal build in ./build, then on a Debug build with
# AddressSanitizer and UndefinedBehaviorSanitizer in ./build-sanitize, so that
# memory faults and Debug-only breakage fail the run as well.
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/setup.sh
(cd build && QT_QPA_PLATFORM=offscreen ctest --output-on-failure -j"$(nproc)" --timeout 600)

launcher=()
command -v ccache >/dev/null && launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
cmake -S . -B build-sanitize -DCMAKE_BUILD_TYPE=Debug -DQUORVANE_WARNINGS_AS_ERRORS=ON -DQUORVANE_SANITIZE=ON \
    "${launcher[@]}" >/dev/null
cmake --build build-sanitize -j"$(nproc)"
(cd build-sanitize && QT_QPA_PLATFORM=offscreen ctest --output-on-failure -j"$(nproc)" --timeout 1200)
