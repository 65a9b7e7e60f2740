#!/usr/bin/env bash
# Sets Quorvane up (see setup.sh) and starts the editor. Arguments are passed on
# to the program (a file or project file to open).
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/setup.sh
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
    echo "No display found. To run Quorvane without a screen, use a virtual one:"
    echo "    xvfb-run -a ./build/quorvane $*"
    exit 1
fi
exec ./build/quorvane "$@"
