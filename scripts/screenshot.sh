#!/usr/bin/env bash
# Starts the real program on a virtual X display, waits for its window, photographs the whole screen
# and stops the program. Usage: scripts/screenshot.sh [output.png]   (default /tmp/quillmark.png)
# The program opens in the current folder; QUILLMARK_BIN picks another build of it.
set -euo pipefail
out="${1:-/tmp/quillmark.png}"
root="$(cd "$(dirname "$0")/.." && pwd)"
bin="${QUILLMARK_BIN:-$root/build/bin/quillmark}"
[ -x "$bin" ] || { echo "screenshot.sh: $bin is not built (run scripts/build.sh)" >&2; exit 1; }
for tool in Xvfb import xwininfo; do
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

for _ in $(seq 50); do xwininfo -root >/dev/null 2>&1 && break; sleep 0.1; done
"$bin" &
app=$!
# Wait until the window is mapped, then give the banner a moment to draw.
for _ in $(seq 100); do
  xwininfo -root -tree 2>/dev/null | grep -q '"Quillmark v1.0"' && break
  kill -0 "$app" 2>/dev/null || { echo "screenshot.sh: the program ended early" >&2; exit 1; }
  sleep 0.1
done
xwininfo -root -tree | grep -q '"Quillmark v1.0"' || { echo "screenshot.sh: no window appeared" >&2; exit 1; }
sleep 1
import -window root "$out"
echo "$out"
