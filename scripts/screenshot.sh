#!/usr/bin/env bash
# Starts the real program on a virtual X display, waits for its window, photographs the whole screen
# and stops the program. Usage: scripts/screenshot.sh [output.png [ARGUMENTS...]]
# (default /tmp/quillmark.png). The program opens in the current folder, or as its arguments (a font)
# say; QUILLMARK_BIN picks another build of it. A theme comes from the environment, e.g.
# QT_STYLE_OVERRIDE=Adwaita-Dark with Debian's adwaita-qt6 installed.
set -euo pipefail
out="${1:-/tmp/quillmark.png}"
shift || true
root="$(cd "$(dirname "$0")/.." && pwd)"
bin="${QUILLMARK_BIN:-$root/build/bin/quillmark}"
[ -x "$bin" ] || { echo "screenshot.sh: $bin is not built (run scripts/build.sh)" >&2; exit 1; }
for tool in Xvfb import; do
  command -v "$tool" >/dev/null || { echo "screenshot.sh: $tool is missing (run scripts/setup.sh)" >&2; exit 1; }
done

# A free display number.
display=99
while [ -e "/tmp/.X11-unix/X$display" ] || [ -e "/tmp/.X$display-lock" ]; do display=$((display + 1)); done
Xvfb ":$display" -screen 0 1024x768x24 -nolisten tcp >/dev/null 2>&1 &
xvfb=$!
app=""
cleanup() {
  [ -n "$app" ] && kill "$app" 2>/dev/null || true
  kill "$xvfb" 2>/dev/null || true
  wait 2>/dev/null || true
}
trap cleanup EXIT
export DISPLAY=":$display"
unset WAYLAND_DISPLAY QT_QPA_PLATFORM

probe="$(mktemp --suffix=.png)"
# Xvfb's empty screen is one flat colour: the window has appeared once the screen is not.
drawn() {
  import -window root "$probe" >/dev/null 2>&1 &&
    [ "$(convert "$probe" -format '%[fx:standard_deviation > 0.01]' info: 2>/dev/null)" = 1 ]
}
for _ in $(seq 50); do import -window root "$probe" >/dev/null 2>&1 && break; sleep 0.1; done
"$bin" "$@" &
app=$!
found=""
for _ in $(seq 100); do
  drawn && { found=1; break; }
  kill -0 "$app" 2>/dev/null || { echo "screenshot.sh: the program ended early" >&2; exit 1; }
  sleep 0.1
done
rm -f "$probe"
[ -n "$found" ] || { echo "screenshot.sh: no window appeared" >&2; exit 1; }
# Let the window finish its first paint and the banner take a few steps.
sleep 1
import -window root "$out"
echo "$out"
