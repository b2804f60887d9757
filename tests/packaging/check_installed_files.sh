#!/usr/bin/env bash
# Installs the build into a temporary root and checks what a desktop reads from it: the launcher,
# the AppStream metadata, the icon at every size, the program itself and nothing of the cloud server (its own package).
set -euo pipefail
build=${1:?usage: check_installed_files.sh BUILD_DIR}

for tool in desktop-file-validate appstreamcli; do
  if ! command -v "$tool" >/dev/null; then
    echo "SKIP: $tool is missing (scripts/setup installs it)"
    exit 77
  fi
done

root=$(mktemp -d)
trap 'rm -rf "$root"' EXIT
cmake --install "$build" --component desktop --prefix "$root/usr" >/dev/null
share=$root/usr/share
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

desktop=$share/applications/com.norvy.app.desktop
metainfo=$share/metainfo/com.norvy.app.metainfo.xml
desktop-file-validate "$desktop" || fail "desktop-file-validate rejected the launcher"
appstreamcli validate --no-net "$metainfo" || fail "appstreamcli rejected the metadata"
# The tree as a whole: the metadata's launcher and icon are found where it says.
appstreamcli validate-tree --no-net "$root" || fail "appstreamcli rejected the installed tree"

[ -x "$root/usr/bin/norvy" ] || fail "the program is not installed as usr/bin/norvy"
exec_line=$(sed -n 's/^Exec=//p' "$desktop")
[ "$exec_line" = norvy ] || fail "the launcher starts '$exec_line', not the installed program"
icon=$(sed -n 's/^Icon=//p' "$desktop")
[ -f "$share/icons/hicolor/scalable/apps/$icon.svg" ] || fail "no scalable icon named $icon"
grep -q "<launchable type=\"desktop-id\">$(basename "$desktop")</launchable>" "$metainfo" \
  || fail "the metadata does not launch $(basename "$desktop")"

# A PNG's width and height are the big-endian words at bytes 16 and 20 of its header.
png_size() { od -An -tu1 -j16 -N8 "$1" | awk '{ printf "%dx%d", $1*16777216+$2*65536+$3*256+$4, $5*16777216+$6*65536+$7*256+$8 }'; }
for size in 16 22 24 32 48 64 128 256 512; do
  png=$share/icons/hicolor/${size}x${size}/apps/$icon.png
  if [ ! -f "$png" ]; then
    fail "no ${size}x${size} icon"
  elif [ "$(head -c 8 "$png" | od -An -tx1 | tr -d ' \n')" != 89504e470d0a1a0a ]; then
    fail "the ${size}x${size} icon is not a PNG"
  elif [ "$(png_size "$png")" != "${size}x${size}" ]; then
    fail "the ${size}x${size} icon measures $(png_size "$png")"
  fi
done

if find "$root" -name "*norvy-cloud*" | grep -q .; then
  fail "the cloud server is installed with the program"
fi

[ "$failures" -eq 0 ] || exit 1
echo "installed files: launcher, metadata, program and icons all valid"
