#!/usr/bin/env bash
# Takes docs/window.png: starts labdesk in a virtual display, answers the four input boxes, shows
# the first question, types a response and saves the window as a picture. Records go to a
# temporary folder, never to your own labdesk files.
# Usage: scripts/screenshot.sh [path to labdesk] (default build/bin/labdesk)
set -euo pipefail
cd "$(dirname "$0")/.."
# shellcheck source=scripts/screenshot-tools.sh
source scripts/screenshot-tools.sh

program=${1:-build/bin/labdesk}
output=docs/window.png

if [ -z "${LABDESK_SCREENSHOT_INNER:-}" ]; then
  needScreenshotTools screenshot.sh
  [ -x "$program" ] || {
    echo "no program at $program: run 'make build' first" >&2
    exit 1
  }
  export LABDESK_SCREENSHOT_INNER=1
  exec xvfb-run -a -s "-screen 0 1024x768x24 -dpi 96" "$0" "$program"
fi

data_home=$(mktemp -d)
shot=$(mktemp --suffix=.png)
labdesk_pid=
cleanup() {
  if [ -n "$labdesk_pid" ]; then kill "$labdesk_pid" 2>/dev/null || true; fi
  rm -rf "$data_home" "$shot"
}
trap cleanup EXIT

# Waits until a visible window with exactly this title shows up and prints its id.
wait_for_window() {
  local title=$1 id
  for _ in $(seq 100); do
    id=$(xdotool search --onlyvisible --name "^$title\$" 2>/dev/null | tail -n 1 || true)
    if [ -n "$id" ]; then
      echo "$id"
      return 0
    fi
    sleep 0.1
  done
  echo "no window titled '$title' appeared" >&2
  return 1
}

# Answers one input box: types the text into its field and presses Enter.
answer_input_box() {
  local dialog
  dialog=$(wait_for_window labdesk)
  xdotool windowactivate --sync "$dialog" 2>/dev/null || xdotool windowfocus --sync "$dialog"
  sleep 0.3
  xdotool type --delay 20 "$1"
  xdotool key Return
  # The next box is a new window: wait until this one is gone.
  while xdotool getwindowname "$dialog" >/dev/null 2>&1 &&
    xdotool search --onlyvisible --name '^labdesk$' 2>/dev/null | grep -qx "$dialog"; do
    sleep 0.1
  done
}

mkdir -m 700 "$data_home/runtime"
XDG_DATA_HOME=$data_home XDG_RUNTIME_DIR=$data_home/runtime "$program" &
labdesk_pid=$!

answer_input_box 1
answer_input_box "Ann Lee"
answer_input_box ABL
answer_input_box 1

window=$(wait_for_window Form1)
xdotool windowactivate --sync "$window" 2>/dev/null || xdotool windowfocus --sync "$window"
sleep 0.5

# Places in window pixels, from the layout in twips at 15 twips a pixel.
click_at() {
  xdotool mousemove --window "$window" "$1" "$2" click 1
  sleep 0.3
}
click_at 48 24   # "Next Question / Answer"
click_at 540 200 # the answer box
xdotool key ctrl+a
xdotool type --delay 10 "The band stretched by about 0.6 cm for every 4 cm of water depth, so the \
length grows in a straight line with the depth."
xdotool mousemove --window "$window" 700 700 # keep the pointer off the controls
sleep 0.5

eval "$(xdotool getwindowgeometry --shell "$window")"
import -window root "$shot"
mkdir -p docs
convert "$shot" -crop "${WIDTH}x${HEIGHT}+${X}+${Y}" +repage -strip "$output"
echo "saved $output (${WIDTH}x${HEIGHT})"
