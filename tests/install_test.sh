#!/usr/bin/env bash
# Installs a built tree into a temporary prefix and checks that labdesk lands there as a desktop
# program and a clean Debian package: the binaries and their command lines, a valid launcher,
# valid AppStream metadata, icons, manual pages, the copyright file and the changelog, and
# nothing else; then packs the tree and has lintian check the package.
# Usage: install_test.sh <cmake> <cpack> <build dir> <source dir> <version>
set -euo pipefail

cmake_command=$1
cpack_command=$2
build_dir=$3
source_dir=$4
version=$5
app_id=io.github.labdesk.Labdesk
grade_id=io.github.labdesk.Grade

failures=0
fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}

for tool in desktop-file-validate appstreamcli lintian man; do
  command -v "$tool" >/dev/null || {
    echo "FAIL: $tool is missing (scripts/install-deps.sh installs it)" >&2
    exit 1
  }
done

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
prefix=$work/prefix

"$cmake_command" --install "$build_dir" --prefix "$prefix" >/dev/null

# Exactly these files, so a stray library, header or test binary in the package is caught.
expected="bin/labdesk
bin/labdesk-course
bin/labdesk-grade
share/applications/$grade_id.desktop
share/applications/$app_id.desktop
share/doc/labdesk/changelog.gz
share/doc/labdesk/copyright
share/icons/hicolor/128x128/apps/labdesk.png
share/icons/hicolor/16x16/apps/labdesk.png
share/icons/hicolor/22x22/apps/labdesk.png
share/icons/hicolor/24x24/apps/labdesk.png
share/icons/hicolor/256x256/apps/labdesk.png
share/icons/hicolor/32x32/apps/labdesk.png
share/icons/hicolor/48x48/apps/labdesk.png
share/icons/hicolor/64x64/apps/labdesk.png
share/icons/hicolor/scalable/apps/labdesk.svg
share/man/man1/labdesk-course.1.gz
share/man/man1/labdesk-grade.1.gz
share/man/man1/labdesk.1.gz
share/metainfo/$grade_id.metainfo.xml
share/metainfo/$app_id.metainfo.xml"
installed=$(cd "$prefix" && find . -type f -o -type l | sed 's|^\./||' | LC_ALL=C sort)
if [ "$installed" != "$expected" ]; then
  fail "installed files differ from the expected list"
  diff <(echo "$expected") <(echo "$installed") >&2 || true
fi

# The command line is answered without a display; anything else is refused with the usage.
no_display=(env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM XDG_DATA_HOME="$prefix/data")
run() { # run <name> <arguments...>: sets status, out and err
  local name=$1
  shift
  set +e
  "${no_display[@]}" timeout 60 "$prefix/bin/$name" "$@" >"$work/out" 2>"$work/err" </dev/null
  status=$?
  set -e
  out=$(cat "$work/out")
  err=$(cat "$work/err")
}
if [ -x "$prefix/bin/labdesk" ]; then
  for option in --help -h; do
    run labdesk "$option"
    [ "$status" -eq 0 ] || fail "labdesk $option exited with $status, not 0: $err"
    grep -q '^Usage: .*labdesk \[options\]$' <<<"$out" || fail "labdesk $option shows no usage"
    grep -qF -- '--version' <<<"$out" || fail "labdesk $option does not list --version"
    grep -qF -- '--record-folder' <<<"$out" || fail "labdesk $option does not list --record-folder"
    grep -qF "$prefix/data/labdesk/drives/z/izerevad" <<<"$out" ||
      fail "labdesk $option does not say where the record files are"
    [ -z "$err" ] || fail "labdesk $option wrote to standard error: $err"
  done
  # The home working folder, where a student at home finds the send file to hand in.
  record_folder=$prefix/data/labdesk/drives/z/izerevad
  run labdesk --record-folder
  [ "$status" -eq 0 ] && [ "$out" = "$record_folder" ] && [ -z "$err" ] ||
    fail "labdesk --record-folder gave status $status and '$out$err', not 0 and '$record_folder'"
  # The launcher's action opens it with xdg-open, here a stand-in that says what it was given,
  # and makes it first; without xdg-open the folder is named on standard error.
  mkdir -p "$work/opener" "$work/no-opener"
  printf '#!/bin/sh\necho "$@" >"%s"\n' "$work/opened" >"$work/opener/xdg-open"
  chmod +x "$work/opener/xdg-open"
  open_folder() { # open_folder <PATH>: sets status and err
    set +e
    "${no_display[@]}" PATH="$1" "$(command -v timeout)" 60 "$prefix/bin/labdesk" \
      --open-record-folder >/dev/null 2>"$work/err" </dev/null
    status=$?
    set -e
    err=$(cat "$work/err")
  }
  open_folder "$work/opener:$PATH"
  for _ in $(seq 100); do [ -s "$work/opened" ] && break || sleep 0.1; done
  [ "$status" -eq 0 ] && [ "$(cat "$work/opened" 2>/dev/null)" = "$record_folder" ] &&
    [ -d "$record_folder" ] ||
    fail "labdesk --open-record-folder gave status $status and did not open $record_folder: $err"
  open_folder "$work/no-opener"
  [ "$status" -eq 1 ] && grep -qF "$record_folder" <<<"$err" ||
    fail "labdesk --open-record-folder without xdg-open gave status $status and '$err'"
  for option in --version -v; do
    run labdesk "$option"
    [ "$status" -eq 0 ] && [ "$out" = "labdesk $version" ] ||
      fail "labdesk $option gave status $status and '$out', not 0 and 'labdesk $version'"
  done
  for arguments in --no-such-option -x "a-file" "--platform"; do
    run labdesk $arguments
    [ "$status" -eq 2 ] || fail "labdesk $arguments exited with $status, not 2"
    [ -z "$out" ] || fail "labdesk $arguments wrote to standard output: $out"
    grep -q '^Usage: ' <<<"$err" || fail "labdesk $arguments shows no usage on standard error"
  done
  # With no display at all the program says so plainly and fails, instead of hanging or
  # crashing inside the toolkit.
  run labdesk
  [ "$status" -eq 1 ] || fail "labdesk without a display exited with $status, not 1: $err"
  [ -z "$out" ] && [ "$(wc -l <"$work/err")" -eq 1 ] ||
    fail "labdesk without a display did not print one line on standard error: $out$err"
fi
if [ -x "$prefix/bin/labdesk-course" ]; then
  run labdesk-course --version
  [ "$status" -eq 0 ] && [ "$out" = "labdesk-course $version" ] ||
    fail "labdesk-course --version gave status $status and '$out'"
fi
if [ -x "$prefix/bin/labdesk-grade" ]; then
  run labdesk-grade --version
  [ "$status" -eq 0 ] && [ "$out" = "labdesk-grade $version" ] ||
    fail "labdesk-grade --version gave status $status and '$out'"
  run labdesk-grade --help
  [ "$status" -eq 0 ] && grep -q '^Usage: .*labdesk-grade \[options\] \[RECORD\]$' <<<"$out" ||
    fail "labdesk-grade --help gave status $status and no usage: $out$err"
  long=$(awk 'length($0) > 79' <<<"$out")
  [ -z "$long" ] || fail "labdesk-grade --help has lines over 79 columns: $long"
  run labdesk-grade one.sqlite two.sqlite
  [ "$status" -eq 2 ] && grep -q '^Usage: ' <<<"$err" ||
    fail "labdesk-grade with two records exited with $status, not 2, or showed no usage"
  run labdesk-grade course.sqlite
  [ "$status" -eq 1 ] && [ "$(wc -l <"$work/err")" -eq 1 ] ||
    fail "labdesk-grade without a display exited with $status, not 1 with one line: $err"
fi

desktop_file=$prefix/share/applications/$app_id.desktop
if [ -f "$desktop_file" ]; then
  report=$(desktop-file-validate "$desktop_file" 2>&1) && [ -z "$report" ] ||
    fail "desktop-file-validate finds fault with the launcher: $report"
  # The launcher must start the installed binary, name the installed icon and match the
  # window's class (WM_CLASS "labdesk"), so that the desktop ties the window to it; its action
  # opens the home record folder.
  for line in Exec=labdesk TryExec=labdesk Icon=labdesk StartupWMClass=labdesk \
    Actions=open-record-folder\; '[Desktop Action open-record-folder]' 'Name=Open my record files' \
    'Exec=labdesk --open-record-folder'; do
    grep -qxF "$line" "$desktop_file" || fail "the launcher lacks the line $line"
  done
fi

grade_desktop=$prefix/share/applications/$grade_id.desktop
if [ -f "$grade_desktop" ]; then
  report=$(desktop-file-validate "$grade_desktop" 2>&1) && [ -z "$report" ] ||
    fail "desktop-file-validate finds fault with the grading launcher: $report"
  for line in 'Name=labdesk grading' Exec=labdesk-grade TryExec=labdesk-grade Icon=labdesk \
    StartupWMClass=labdesk-grade 'Categories=Education;'; do
    grep -qxF "$line" "$grade_desktop" || fail "the grading launcher lacks the line $line"
  done
fi

# The AppStream data of each program, with its screenshots.
for id in $app_id $grade_id; do
  metainfo=$prefix/share/metainfo/$id.metainfo.xml
  screenshots="grade-by-question.png grade-conflict.png"
  [ "$id" = "$app_id" ] && screenshots=window.png
  if [ -f "$metainfo" ]; then
    # The only remark left is on the capital letter that the application id carries by design.
    report=$(appstreamcli validate --pedantic --no-net --no-color "$metainfo" 2>&1) ||
      fail "appstreamcli rejects the metainfo: $report"
    remarks=$(grep -E '^[EWIP]: ' <<<"$report" | grep -v 'cid-contains-uppercase-letter' || true)
    [ -z "$remarks" ] || fail "appstreamcli --pedantic remarks on the metainfo: $remarks"
    for element in "<id>$id</id>" \
      "<launchable type=\"desktop-id\">$id.desktop</launchable>" \
      "<project_license>GPL-3.0-or-later</project_license>" \
      "<metadata_license>CC0-1.0</metadata_license>" \
      '<url type="homepage">' "<release version=\"$version\""; do
      grep -qF "$element" "$metainfo" || fail "the metainfo $id lacks $element"
    done
    for screenshot in $screenshots; do
      grep -qF "/docs/$screenshot</image>" "$metainfo" || fail "the metainfo $id lacks $screenshot"
      [ -f "$source_dir/docs/$screenshot" ] || fail "the screenshot docs/$screenshot is missing"
    done
  fi
done

# Each size the desktop asks for, as a PNG of that size. A PNG keeps its width and height as two
# big-endian 32-bit numbers at byte 16.
for folder in 16x16 22x22 24x24 32x32 48x48 64x64 128x128 256x256; do
  png=$prefix/share/icons/hicolor/$folder/apps/labdesk.png
  [ -f "$png" ] || continue
  signature=$(od -An -tx1 -N8 "$png" | tr -d ' \n')
  size=$(od -An -tu1 -j16 -N8 "$png" |
    awk '{ printf "%dx%d", $1*16777216+$2*65536+$3*256+$4, $5*16777216+$6*65536+$7*256+$8 }')
  [ "$signature" = 89504e470d0a1a0a ] || fail "$folder/apps/labdesk.png is not a PNG file"
  [ "$size" = "$folder" ] || fail "$folder/apps/labdesk.png is $size, not $folder"
done
svg=$prefix/share/icons/hicolor/scalable/apps/labdesk.svg
if [ -f "$svg" ]; then
  grep -q '<svg' "$svg" || fail "labdesk.svg holds no SVG drawing"
fi

# Manual pages: roff that man renders without a warning, with their NAME lines.
for page in labdesk labdesk-course labdesk-grade; do
  file=$prefix/share/man/man1/$page.1.gz
  [ -f "$file" ] || continue
  warnings=$(MANWIDTH=80 man --warnings -l "$file" 2>&1 >/dev/null)
  [ -z "$warnings" ] || fail "man warns about $page(1): $warnings"
  MANWIDTH=80 man -l "$file" 2>/dev/null | grep -q "^ *$page - " || fail "$page(1) has no NAME line"
  # Every section of the source is on the page: a page cut short by a fault in its source is not.
  rendered=$(MANWIDTH=80 man -l "$file" 2>/dev/null)
  while read -r heading; do
    grep -qx "$heading" <<<"$rendered" || fail "$page(1) lacks its section $heading"
  done < <(sed -n 's/^# //p' "$source_dir/data/man/$page.1.scd")
done
man_page=$(MANWIDTH=200 man -l "$prefix/share/man/man1/labdesk.1.gz" 2>/dev/null || true)
for option in --help --version --record-folder --open-record-folder XDG_STATE_HOME; do
  grep -qF -- "$option" <<<"$man_page" || fail "labdesk(1) does not describe $option"
done

# The copyright file in the machine-readable format, every licence it names spelled out, and the
# changelog's newest entry for this version naming the configured maintainer.
maintainer=$(sed -n 's/^CPACK_DEBIAN_PACKAGE_MAINTAINER:[A-Z]*=//p' "$build_dir/CMakeCache.txt")
maintainer=${maintainer:-$(sed -n 's/^LABDESK_MAINTAINER:[A-Z]*=//p' "$build_dir/CMakeCache.txt")}
copyright=$prefix/share/doc/labdesk/copyright
if [ -f "$copyright" ]; then
  head -n1 "$copyright" | grep -qx 'Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/' ||
    fail "the copyright file is not in the machine-readable format"
  grep -qxF "Upstream-Contact: https://github.com/labdesk/labdesk/issues" "$copyright" ||
    fail "the copyright file's Upstream-Contact does not name the project"
  for licence in $(sed -n 's/^Files: .*//; s/^License: //p' "$copyright" | sort -u); do
    [ "$(grep -c "^License: $licence\$" "$copyright")" -ge 2 ] ||
      fail "the copyright file names the licence $licence without its text"
  done
  ! grep -q '@[A-Z_]*@' "$copyright" || fail "the copyright file holds an unfilled @NAME@"
fi
changelog=$prefix/share/doc/labdesk/changelog.gz
if [ -f "$changelog" ]; then
  [ "$(od -An -tu1 -j4 -N4 "$changelog" | tr -s ' ')" = " 0 0 0 0" ] ||
    fail "changelog.gz carries a time stamp, so the package differs at every build"
  gzip -dc "$changelog" | head -n1 | grep -qF "labdesk ($version) " ||
    fail "the changelog's newest entry is not for $version"
  gzip -dc "$changelog" | grep -m1 '^ -- ' | grep -qF " -- $maintainer  " ||
    fail "the changelog's newest entry is not signed by $maintainer"
fi

# The package as CPack packs it, checked by lintian: no error and no warning.
if [ -f "$build_dir/CPackConfig.cmake" ]; then
  if "$cpack_command" -G DEB --config "$build_dir/CPackConfig.cmake" -B "$work/package" \
    >"$work/cpack.log" 2>&1; then
    deb=$(find "$work/package" -maxdepth 1 -name 'labdesk_*.deb' | head -n1)
    depends=$(dpkg-deb -f "$deb" Depends)
    grep -qw fonts-liberation2 <<<"$depends" || fail "the package does not depend on fonts-liberation2"
    [ "$(dpkg-deb -f "$deb" Maintainer)" = "$maintainer" ] ||
      fail "the package's maintainer is not $maintainer"
    lintian --fail-on error,warning "$deb" >"$work/lintian.log" 2>&1 ||
      fail "lintian finds errors or warnings in the package: $(cat "$work/lintian.log")"
    # Packed again it is the same bytes: every file is dated by the build's one date (the
    # changelog's newest entry's), not by the clock, and so is each manual page.
    epoch=$(cat "$build_dir/source_date_epoch")
    stamp=$(date -u -d "@$epoch" '+%Y-%m-%d %H:%M:%S')
    others=$(dpkg-deb --fsys-tarfile "$deb" | tar -tv --full-time --utc | grep -vF " $stamp ./" || true)
    [ -z "$others" ] || fail "files in the package are not dated $stamp: $others"
    mkdir "$work/unpacked"
    dpkg-deb -x "$deb" "$work/unpacked"
    for page in labdesk labdesk-course labdesk-grade; do
      gzip -dc "$work/unpacked/usr/share/man/man1/$page.1.gz" |
        grep -q "^\.TH \"$page\" \"1\" \"$(date -u -d "@$epoch" +%Y-%m-%d)\"" ||
        fail "$page(1) is not dated by the changelog's newest entry"
    done
    # The stripped programs keep no compiler's name and version.
    for program in labdesk labdesk-course labdesk-grade; do
      ! readelf -S "$work/unpacked/usr/bin/$program" | grep -qF '.comment' ||
        fail "the packaged $program keeps its .comment section"
    done
  else
    fail "cpack could not pack the build: $(cat "$work/cpack.log")"
  fi
fi

if [ "$failures" -ne 0 ]; then
  echo "install test: $failures check(s) failed" >&2
  exit 1
fi
echo "install test: labdesk installs and packs cleanly, with a valid launcher, metadata, icons," \
  "manual pages, copyright file and changelog"
