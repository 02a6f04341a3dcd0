#!/usr/bin/env bash
# Installs a built tree into a temporary prefix and checks that labdesk lands there as a desktop
# program: the binary, a valid launcher, valid AppStream metadata and its icons, and nothing else.
# Usage: install_test.sh <cmake> <build dir>
set -euo pipefail

cmake_command=$1
build_dir=$2
app_id=io.github.labdesk.Labdesk

failures=0
fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}

for tool in desktop-file-validate appstreamcli; do
  command -v "$tool" >/dev/null || {
    echo "FAIL: $tool is missing (scripts/install-deps.sh installs it)" >&2
    exit 1
  }
done

prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT

"$cmake_command" --install "$build_dir" --prefix "$prefix" >/dev/null

# Exactly these files, so a stray library, header or test binary in the package is caught.
expected="bin/labdesk
bin/labdesk-course
share/applications/labdesk.desktop
share/icons/hicolor/256x256/apps/labdesk.png
share/icons/hicolor/scalable/apps/labdesk.svg
share/metainfo/$app_id.metainfo.xml"
installed=$(cd "$prefix" && find . -type f -o -type l | sed 's|^\./||' | LC_ALL=C sort)
if [ "$installed" != "$expected" ]; then
  fail "installed files differ from the expected list"
  diff <(echo "$expected") <(echo "$installed") >&2 || true
fi

[ -x "$prefix/bin/labdesk" ] || fail "bin/labdesk is not executable"

desktop_file=$prefix/share/applications/labdesk.desktop
if [ -f "$desktop_file" ]; then
  desktop-file-validate "$desktop_file" || fail "desktop-file-validate rejects the launcher"
  # The launcher must start the installed binary and name the installed icon.
  grep -qx 'Exec=labdesk' "$desktop_file" || fail "the launcher does not run labdesk"
  grep -qx 'Icon=labdesk' "$desktop_file" || fail "the launcher does not name the labdesk icon"
fi

metainfo=$prefix/share/metainfo/$app_id.metainfo.xml
if [ -f "$metainfo" ]; then
  appstreamcli validate --no-net "$metainfo" || fail "appstreamcli rejects the metainfo"
  grep -q "<id>$app_id</id>" "$metainfo" || fail "the metainfo id is not $app_id"
  grep -q '<launchable type="desktop-id">labdesk.desktop</launchable>' "$metainfo" ||
    fail "the metainfo does not point at labdesk.desktop"
fi

# A PNG keeps its width and height as two big-endian 32-bit numbers at byte 16.
png=$prefix/share/icons/hicolor/256x256/apps/labdesk.png
if [ -f "$png" ]; then
  signature=$(od -An -tx1 -N8 "$png" | tr -d ' \n')
  size=$(od -An -tu1 -j16 -N8 "$png" |
    awk '{ printf "%dx%d", $1*16777216+$2*65536+$3*256+$4, $5*16777216+$6*65536+$7*256+$8 }')
  [ "$signature" = 89504e470d0a1a0a ] || fail "labdesk.png is not a PNG file"
  [ "$size" = 256x256 ] || fail "labdesk.png is $size, not 256x256"
fi
svg=$prefix/share/icons/hicolor/scalable/apps/labdesk.svg
if [ -f "$svg" ]; then
  grep -q '<svg' "$svg" || fail "labdesk.svg holds no SVG drawing"
fi

# With no display at all the installed program says so plainly and fails, instead of hanging
# or crashing inside the toolkit.
if [ -x "$prefix/bin/labdesk" ]; then
  set +e
  output=$(env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM XDG_DATA_HOME="$prefix/data" \
    timeout 60 "$prefix/bin/labdesk" 2>&1 </dev/null)
  status=$?
  set -e
  [ "$status" -eq 1 ] || fail "labdesk without a display exited with $status, not 1: $output"
  [ -n "$output" ] || fail "labdesk without a display printed nothing"
  [ "$(printf '%s\n' "$output" | wc -l)" -eq 1 ] ||
    fail "labdesk without a display printed more than one line: $output"
fi

if [ "$failures" -ne 0 ]; then
  echo "install test: $failures check(s) failed" >&2
  exit 1
fi
echo "install test: labdesk installs with a valid launcher, metadata and icons"
