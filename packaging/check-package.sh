#!/usr/bin/env bash
# Builds the Debian package from a configured and built build folder and checks
# it: the files it installs and where, its dependencies, its menu entry
# (desktop-file-validate) and its description for software centres
# (appstreamcli). Leaves nothing behind.
#
#   packaging/check-package.sh BUILD_DIR
set -euo pipefail
build=$(realpath "$1")
for tool in cpack dpkg-deb desktop-file-validate appstreamcli; do
    command -v "$tool" >/dev/null || { echo "missing tool: $tool (scripts/setup.sh installs it)"; exit 1; }
done
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*"; exit 1; }

if ! cpack -G DEB --config "$build/CPackConfig.cmake" -B "$work" >"$work/cpack.log" 2>&1; then
    cat "$work/cpack.log"
    fail "cpack could not build the package"
fi
debs=("$work"/quorvane_*.deb)
[ ${#debs[@]} -eq 1 ] && [ -f "${debs[0]}" ] || fail "expected one quorvane_*.deb, found: ${debs[*]}"
deb=${debs[0]}
echo "built $(basename "$deb"), $(stat -c %s "$deb") bytes"

# Every file in the package, without the leading "."; a link as "path -> target".
dpkg-deb --contents "$deb" | awk '{ $1=$2=$3=$4=$5=""; sub(/^ +\./, ""); print }' >"$work/files"
expect() { grep -qxF -- "$1" "$work/files" || fail "the package lacks $1"; }
expect "/usr/bin/quorvane -> /opt/quorvane/quorvane"
for path in quorvane libquorvane_project.so per-user.txt plugins/projects/Lua.so plugins/projects/Python.so \
    plugins/projects/runsupervisor templates/Lua.json templates/Python.json skins/Light/style.css \
    skins/Dark/style.css icons/projects/Lua.png; do
    expect "/opt/quorvane/$path"
done
expect "/opt/quorvane/configs/"
expect "/usr/share/applications/org.quorvane.Quorvane.desktop"
expect "/usr/share/metainfo/org.quorvane.Quorvane.metainfo.xml"
expect "/usr/share/mime/packages/quorvane.xml"
for size in 16 22 24 32 48 64 128 256; do
    expect "/usr/share/icons/hicolor/${size}x${size}/apps/quorvane.png"
done
# Nothing else: no tests, benchmarks or build files, nothing outside these places.
unexpected=$(grep -v -e '^/opt/\(quorvane/.*\)\?$' -e '^/usr/share/\(applications\|metainfo\|mime\|icons\)/' \
    -e '^/usr/bin/quorvane ' -e '^/usr/\(bin/\|share/\)\?$' -e '^/$' "$work/files" || true)
[ -z "$unexpected" ] || fail "unexpected entries: $unexpected"
! grep -q -e '/tst_' -e '/bench' -e 'CMakeFiles' -e '\.a$' "$work/files" || fail "build files in the package"

# The libraries the program links, and the interpreters its plug-ins run.
depends=$(dpkg-deb --field "$deb" Depends)
echo "Depends: $depends"
for package in libqt5widgets5 libqt5network5 libuchardet0 libstdc++6 lua5.4 python3; do
    grep -q "\b$package\b" <<<"$depends" || fail "Depends lacks $package"
done

dpkg-deb --extract "$deb" "$work/root"
desktop="$work/root/usr/share/applications/org.quorvane.Quorvane.desktop"
desktop-file-validate "$desktop" || fail "desktop-file-validate found faults"
exec_line=$(sed -n 's/^Exec=//p' "$desktop" | head -1)
[ "${exec_line%% *}" = quorvane ] || fail "the menu entry runs $exec_line, not the command the package installs"
grep -q '^MimeType=.*text/x-lua;' "$desktop" || fail "the menu entry does not offer to open Lua files"
appstreamcli validate --no-net "$work/root/usr/share/metainfo/org.quorvane.Quorvane.metainfo.xml" \
    || fail "appstreamcli found faults in the metainfo file"
# No scripts run at install or removal: removing leaves nothing behind.
scripts=$(dpkg-deb --ctrl-tarfile "$deb" | tar -t | grep -e 'inst$' -e 'rm$' || true)
[ -z "$scripts" ] || fail "maintainer scripts in the package: $scripts"
# No file or folder that others could change.
writable=$(find "$work/root" -perm /022 ! -type l)
[ -z "$writable" ] || fail "writable by group or others: $writable"
echo "package checked"
