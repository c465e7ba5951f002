#!/usr/bin/env bash
# Checks the Debian package that scripts/package.sh built: lintian finds no error in it, apt installs
# it, the installed programs run (the tool shows a real font's names; the window starts on a virtual
# display with a font and is photographed), and removing it leaves none of its files behind. Changes
# the machine's installed packages: for CI and throw-away machines, as root (or with sudo).
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${QUILLMARK_BUILD_DIR:-$root/build-package}"
deb="$(ls "$build"/quillmark_*.deb)"
SUDO=""
[ "$(id -u)" -ne 0 ] && SUDO="sudo"
apt_get() { $SUDO env DEBIAN_FRONTEND=noninteractive apt-get -o DPkg::Lock::Timeout=600 -y -qq "$@"; }
font=/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf

echo "== lintian $(basename "$deb")"
# Lintian refuses to run as root unless told that this is meant.
lintian --allow-root --fail-on error --info "$deb" || { echo "lintian found errors" >&2; exit 1; }

echo "== install"
apt_get install "$deb" >/dev/null
files="$(dpkg -L quillmark)"
failed() { echo "test-package.sh: $*" >&2; exit 1; }
version="$(quillmark-names --version)"
[ "$version" = "quillmark-names $(dpkg-query -W -f='${Version}' quillmark)" ] || failed "version: $version"
shown="$(quillmark-names show "$font")"
grep -q "family: *DejaVu Sans$" <<<"$shown" || failed "quillmark-names show: $shown"
help="$(env -u DISPLAY -u WAYLAND_DISPLAY quillmark --help)"
grep -q "^usage: quillmark" <<<"$help" || failed "quillmark --help: $help"
man -w quillmark-names >/dev/null || failed "man cannot find quillmark-names(1)"
# The window from the menu's command line, with a font as the file manager passes it.
QUILLMARK_BIN=/usr/bin/quillmark "$root/scripts/screenshot.sh" "$build/installed-window.png" "$font" >/dev/null
echo "window with $font: $build/installed-window.png"

echo "== remove"
apt_get purge quillmark >/dev/null
left=""
while IFS= read -r path; do
  case "$path" in
    /. | /usr | /usr/bin | /usr/share | /usr/share/* ) [ -d "$path" ] && continue ;;
  esac
  if [ -e "$path" ]; then left="$left $path"; fi
done <<<"$files"
for path in /usr/share/quillmark /usr/share/doc/quillmark; do
  if [ -e "$path" ]; then left="$left $path"; fi
done
[ -z "$left" ] || failed "left behind:$left"
echo "package checked: $deb"
