#!/usr/bin/env bash
# Sets Quorvane up (see setup.sh) and starts the editor on the Lua example
# project, or on the file or project file given as the argument.
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/setup.sh
# The program works in its own folder, so the path it opens must be absolute.
if [ $# -gt 0 ]; then
    target=$(realpath -- "$1")
else
    target="$PWD/examples/lua-demo/lua-demo.luaproj"
fi
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
    echo "No display found. To run Quorvane on a virtual screen:"
    echo "    xvfb-run -a ./build/quorvane \"$target\""
    exit 1
fi
exec ./build/quorvane "$target"
