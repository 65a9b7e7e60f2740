#!/usr/bin/env bash
# Sets Quorvane up (see setup.sh) and builds its Debian package in ./build,
# to be installed with: sudo apt install ./build/quorvane_*.deb
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/setup.sh
(cd build && cpack -G DEB)
ls build/quorvane_*.deb
