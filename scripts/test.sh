#!/usr/bin/env bash
# Sets Quorvane up (see setup.sh) and runs the whole test suite, headless.
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/setup.sh
cd build
QT_QPA_PLATFORM=offscreen ctest --output-on-failure -j"$(nproc)" --timeout 600
