#!/usr/bin/env bash
# Installs what Quorvane needs on Debian 12 (only what is missing), then
# configures and builds it in ./build. Quick when nothing changed.
set -euo pipefail
cd "$(dirname "$0")/.."

packages=(g++ make cmake ccache pkg-config qtbase5-dev qtbase5-dev-tools libuchardet-dev lua5.4 python3 xvfb xauth xdotool fonts-dejavu-core
    # Building and checking the Debian package.
    dpkg-dev file desktop-file-utils appstream)
missing=()
for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
    echo "Installing: ${missing[*]}"
    sudo=""
    [ "$(id -u)" -eq 0 ] || sudo="sudo"
    $sudo apt-get update -qq
    DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

launcher=()
command -v ccache >/dev/null && launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQUORVANE_WARNINGS_AS_ERRORS=ON "${launcher[@]}" >/dev/null
cmake --build build -j"$(nproc)"
