#!/usr/bin/env bash
# Builds the Debian package twice from nothing, as `make package` does, at two different times,
# and checks that the two packages are the same bytes: a date taken from the clock or from the
# build's files, or anything else that differs between builds, shows as a difference.
# Usage: scripts/check-reproducible.sh   (from anywhere; builds in build-reproducible/)
set -euo pipefail
cd "$(dirname "$0")/.."
dir=build-reproducible
work=$(mktemp -d)
trap 'rm -rf "$work" "$dir"' EXIT

for round in 1 2; do
  rm -rf "$dir"
  # The two builds must not fall within the same second.
  [ "$round" -eq 1 ] || sleep 2
  if ! make package PACKAGE_DIR="$dir" >"$work/build-$round.log" 2>&1; then
    echo "make package failed in build $round:" >&2
    tail -n 30 "$work/build-$round.log" >&2
    exit 1
  fi
  debs=("$dir"/labdesk_*.deb)
  [ "${#debs[@]}" -eq 1 ] && [ -f "${debs[0]}" ] || {
    echo "build $round made no single labdesk_*.deb in $dir" >&2
    exit 1
  }
  cp "${debs[0]}" "$work/$round.deb"
  echo "build $round: $(sha256sum <"$work/$round.deb" | cut -d' ' -f1)  $(basename "${debs[0]}")"
done

if cmp -s "$work/1.deb" "$work/2.deb"; then
  echo "reproducible: both builds gave the same package"
  exit 0
fi
echo "NOT reproducible: the two packages differ" >&2
if command -v diffoscope >/dev/null; then
  diffoscope "$work/1.deb" "$work/2.deb" >&2 || true
else
  for round in 1 2; do
    mkdir "$work/$round"
    dpkg-deb -R "$work/$round.deb" "$work/$round"
    dpkg-deb --fsys-tarfile "$work/$round.deb" | tar -tv --full-time >"$work/$round.list"
  done
  diff -r "$work/1" "$work/2" >&2 || true
  diff "$work/1.list" "$work/2.list" >&2 || true
fi
exit 1
