#!/usr/bin/env bash
# Takes docs/grade-by-question.png and docs/grade-conflict.png: collects a class of four made from
# the fixture send file into a course record of its own, marks two answers with labdesk-course,
# then marks a third in labdesk-grade in a virtual display while another grader marks it too, and
# saves the window before and after. Nothing of your own course records or settings is touched.
# Usage: scripts/grade-screenshots.sh [labdesk-grade] [labdesk-course] (default build/bin/...)
set -euo pipefail
cd "$(dirname "$0")/.."
# shellcheck source=scripts/screenshot-tools.sh
source scripts/screenshot-tools.sh

grade=${1:-build/bin/labdesk-grade}
course=${2:-build/bin/labdesk-course}

if [ -z "${LABDESK_SCREENSHOT_INNER:-}" ]; then
  needScreenshotTools grade-screenshots.sh
  for program in "$grade" "$course"; do
    [ -x "$program" ] || {
      echo "no program at $program: run 'make build' first" >&2
      exit 1
    }
  done
  export LABDESK_SCREENSHOT_INNER=1
  exec xvfb-run -a -s "-screen 0 1280x800x24 -dpi 96" "$0" "$grade" "$course"
fi

work=$(mktemp -d)
grade_pid=
cleanup() {
  if [ -n "$grade_pid" ]; then kill "$grade_pid" 2>/dev/null || true; fi
  rm -rf "$work"
}
trap cleanup EXIT

# Four students, each with the fixture's answers under their own name, initials and measure.
mkdir -p "$work/hand-ins"
printf 'name,initials\r\n' >"$work/roster.csv"
for student in "Ann Lee:AL:1.2" "Bo Chen:BC:1.4" "Cy Diaz:CD:1.1" "Di Eve:DE:1.3"; do
  IFS=: read -r name initials stretch <<<"$student"
  LC_ALL=C sed -e "s/Ann Lee/$name/" -e "s/^Initials:  AL/Initials:  $initials/" \
    -e "s/about 1\.2 cm/about $stretch cm/" tests/fixtures/session/send_1207Ann_Lee.txt \
    >"$work/hand-ins/send_1207${name// /_}.txt"
  printf '%s,%s\r\n' "$name" "$initials" >>"$work/roster.csv"
done
record=$work/course.sqlite
"$course" collect --db "$record" --roster "$work/roster.csv" "$work/hand-ins" >/dev/null 2>&1
mark() { "$course" mark --db "$record" --assignment 1 "$@" >/dev/null 2>&1; }
mark --question 1 --student "Ann Lee" --points 4 --out-of 5 --comment "Show the units." \
  --keep-comment --grader ann
mark --question 1 --student "Bo Chen" --points 5 --comment "Label your axes." --keep-comment \
  --grader ann

mkdir -m 700 "$work/runtime"
grade=$(realpath "$grade")
(cd "$work" && exec env XDG_CONFIG_HOME="$work/config" XDG_RUNTIME_DIR="$work/runtime" \
  "$grade" --grader ann course.sqlite) &
grade_pid=$!

window=
for _ in $(seq 100); do
  window=$(xdotool search --onlyvisible --name '^labdesk grading$' 2>/dev/null | head -n 1 || true)
  [ -n "$window" ] && break
  sleep 0.1
done
[ -n "$window" ] || {
  echo "no window titled 'labdesk grading' appeared" >&2
  exit 1
}
xdotool windowactivate --sync "$window" 2>/dev/null || xdotool windowfocus --sync "$window"
sleep 1

shoot() { # shoot <file>: the window, with any message box over it
  local shot=$work/shot.png
  eval "$(xdotool getwindowgeometry --shell "$window")"
  import -window root "$shot"
  mkdir -p docs
  convert "$shot" -crop "${WIDTH}x${HEIGHT}+${X}+${Y}" +repage -strip "$1"
  echo "saved $1 (${WIDTH}x${HEIGHT})"
}

# Cy's answer to question 1: three points and the bank's first comment.
xdotool key Next Next
sleep 0.3
xdotool type 3
xdotool key alt+1
sleep 0.5
shoot docs/grade-by-question.png

# Tim marks Cy meanwhile; Enter here is refused, and Tim's mark shown.
"$course" mark --db "$record" --assignment 1 --question 1 --student "Cy Diaz" --points 2 \
  --comment "Where is the graph?" --grader tim >/dev/null 2>&1
xdotool key Return
sleep 1
shoot docs/grade-conflict.png
