# Sourced by the screenshot scripts: stops with what to install when a tool they need is missing.
# Usage: needScreenshotTools SCRIPT_NAME
needScreenshotTools() {
  local missing=() tool
  for tool in xvfb-run xdotool import convert; do
    command -v "$tool" >/dev/null || missing+=("$tool")
  done
  if [ ${#missing[@]} -ne 0 ]; then
    echo "$1 needs ${missing[*]}: apt-get install xvfb xauth xdotool imagemagick" >&2
    exit 1
  fi
}
