#!/usr/bin/env bash
# Installs a build into a staging folder (DESTDIR) and checks the tree the way the desktop and a
# packager see it: the desktop entry and the metainfo pass their validators, every icon is the size its
# folder says, both manual pages render without a warning, the bash completion completes, and both
# programs run from the staging tree, the window finding its help file there.
# Usage: check-install.sh BUILD-FOLDER VERSION APP-ID
set -uo pipefail
build="$1" version="$2" appid="$3"

stage="$(mktemp -d)"
trap 'rm -rf "$stage"' EXIT
chmod 755 "$stage"
failures=0
fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}

dest="$stage/root"
if ! DESTDIR="$dest" cmake --install "$build" --prefix /usr >"$stage/install.log" 2>&1; then
  cat "$stage/install.log" >&2
  echo "FAIL: cmake --install" >&2
  exit 1
fi
usr="$dest/usr"

# The tree holds what a desktop looks for, and no change log folder: installed, the logs are the user's.
for f in bin/quillmark bin/quillmark-names share/quillmark/Quillmrk.hlp \
  "share/applications/$appid.desktop" "share/metainfo/$appid.metainfo.xml" \
  "share/icons/hicolor/scalable/apps/$appid.svg" "share/icons/hicolor/48x48/apps/$appid.png" \
  share/man/man1/quillmark.1.gz share/man/man1/quillmark-names.1.gz \
  share/bash-completion/completions/quillmark-names share/doc/quillmark/copyright share/doc/quillmark/changelog.gz; do
  [ -f "$usr/$f" ] || fail "$f is not installed"
done
[ -z "$(find "$dest" -name changes)" ] || fail "a changes folder is installed: $(find "$dest" -name changes)"
# Nothing outside the prefix, nothing writable by others.
[ "$(ls -A "$dest")" = "usr" ] || fail "installed outside /usr: $(ls -A "$dest")"
[ -z "$(find "$usr" -perm -o+w)" ] || fail "writable by others: $(find "$usr" -perm -o+w)"

desktop-file-validate "$usr/share/applications/$appid.desktop" || fail "desktop-file-validate"
grep -qx 'Exec=quillmark %f' "$usr/share/applications/$appid.desktop" || fail "the desktop entry's Exec"
# One main category, so that menus list the program once.
grep -qx 'Categories=Graphics;' "$usr/share/applications/$appid.desktop" || fail "the desktop entry's categories"
# Never the opener of fonts: with the entry and the program installed, and the entry indexed as a
# package's trigger does, GIO neither makes the program the default for a font type nor registers it.
mkdir -p "$stage/xdg/applications" "$stage/xdg-home" "$stage/xdg-config"
cp "$usr/share/applications/$appid.desktop" "$stage/xdg/applications/"
update-desktop-database "$stage/xdg/applications" || fail "update-desktop-database"
for type in font/ttf font/otf font/sfnt application/x-font-ttf; do
  opener="$(env -i PATH="$usr/bin:$PATH" XDG_DATA_DIRS="$stage/xdg:/usr/share" XDG_DATA_HOME="$stage/xdg-home" \
    XDG_CONFIG_HOME="$stage/xdg-config" XDG_CONFIG_DIRS="$stage/xdg-config" gio mime "$type" 2>&1)"
  case "$opener" in *"$appid"*) fail "GIO offers the program for $type: $opener" ;; esac
done
appstreamcli validate --no-net "$usr/share/metainfo/$appid.metainfo.xml" >"$stage/appstream.log" 2>&1 ||
  fail "appstreamcli validate: $(cat "$stage/appstream.log")"
grep -q "<release version=\"$version\"" "$usr/share/metainfo/$appid.metainfo.xml" ||
  fail "the metainfo's release is not $version"

# Each icon is the size its folder names, and every size the folder holds is there.
pngs=0
for png in "$usr"/share/icons/hicolor/*/apps/*.png; do
  folder="$(basename "$(dirname "$(dirname "$png")")")"
  size="$(identify -format '%wx%h' "$png" 2>&1)"
  [ "$size" = "$folder" ] || fail "$png is $size"
  [ "$(basename "$png")" = "$appid.png" ] || fail "$png is not named after $appid"
  pngs=$((pngs + 1))
done
[ "$pngs" -ge 8 ] || fail "only $pngs PNG icons"
/usr/bin/python3 -c 'import sys, xml.etree.ElementTree as t; r = t.parse(sys.argv[1]).getroot()
sys.exit(r.tag != "{http://www.w3.org/2000/svg}svg")' "$usr/share/icons/hicolor/scalable/apps/$appid.svg" ||
  fail "the scalable icon is not an SVG drawing"

for page in quillmark quillmark-names; do
  file="$usr/share/man/man1/$page.1.gz"
  warnings="$(MANWIDTH=80 man --warnings -l "$file" 2>&1 >/dev/null)"
  [ -z "$warnings" ] || fail "man $page: $warnings"
  text="$(MANWIDTH=80 man -l "$file" 2>/dev/null)"
  grep -q "^NAME" <<<"$text" && grep -q "Quillmark $version" <<<"$text" || fail "man $page does not render"
done

# The completion, as bash-completion loads it: commands, the options of a command, fonts and folders.
completion="$usr/share/bash-completion/completions/quillmark-names"
complete_line() { # the words of a command line, the last one being completed
  (
    cd "$stage/fonts" || exit 1
    bash -c 'source /usr/share/bash-completion/bash_completion; source "$1"; shift
      COMP_WORDS=("$@"); COMP_CWORD=$(($# - 1)); COMP_LINE="$*"; COMP_POINT=${#COMP_LINE}
      _quillmark_names; for w in "${COMPREPLY[@]}"; do echo "$w"; done | sort | tr "\n" " "' _ "$completion" "$@"
  )
}
mkdir -p "$stage/fonts/sub"
touch "$stage/fonts/a.ttf" "$stage/fonts/B.TTF" "$stage/fonts/c.txt" "$stage/fonts/d.otf" "$stage/fonts/e.ttc" \
  "$stage/fonts/f.woff" "$stage/fonts/g.json"
if [ -f /usr/share/bash-completion/bash_completion ]; then
  check_completion() { # expected, then the words
    local want="$1" got
    shift
    got="$(complete_line "$@")"
    [ "$got" = "$want" ] || fail "completing '$*': '$got', not '$want'"
  }
  check_completion "--help --version apply rename restore revert set show " quillmark-names ""
  check_completion "set show " quillmark-names s
  check_completion "--face --family --full-name " quillmark-names set a.ttf --f
  check_completion "" quillmark-names revert --face ""
  check_completion "--all " quillmark-names show --a
  check_completion "--typographic-family --typographic-subfamily " quillmark-names set a.ttf --ty
  check_completion "B.TTF a.ttf d.otf e.ttc f.woff sub " quillmark-names show ""
  # apply takes its file of names first, then fonts.
  check_completion "g.json sub " quillmark-names apply ""
  check_completion "B.TTF a.ttf d.otf e.ttc f.woff sub " quillmark-names apply g.json ""
  check_completion "--dry-run " quillmark-names apply g.json --d
  check_completion "sub " quillmark-names show --changes ""
  check_completion "" quillmark-names set a.ttf --family ""
else
  fail "bash-completion is not installed (scripts/setup.sh installs it)"
fi

# The programs, run from the staging tree.
names="$("$usr/bin/quillmark-names" --version 2>&1)"
[ "$names" = "quillmark-names $version" ] || fail "quillmark-names --version: $names"
font=/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf
if [ -f "$font" ]; then
  shown="$("$usr/bin/quillmark-names" show "$font" 2>&1)"
  grep -q "family: *DejaVu Sans$" <<<"$shown" || fail "quillmark-names show: $shown"
fi
window="$(env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM "$usr/bin/quillmark" --version 2>&1)"
[ "$window" = "quillmark $version" ] || fail "quillmark --version without a display: $window"

# The window says on start when it finds no help file: not from the staging tree, but it does from a
# copy of the program alone (which shows the check can see it).
start_window() { # program; prints what it said in its first seconds, which it must have lived through
  local out="$stage/window.log" status
  HOME="$stage/home" XDG_RUNTIME_DIR="$stage/run" QT_QPA_PLATFORM=offscreen timeout 5 "$1" "$font" >"$out" 2>&1
  status=$?
  [ "$status" = 124 ] || fail "$1 ended early with status $status: $(cat "$out")"
  cat "$out"
}
mkdir -p "$stage/home" "$stage/run" "$stage/alone"
chmod 700 "$stage/run"
started="$(start_window "$usr/bin/quillmark")"
grep -q "no help file" <<<"$started" && fail "the staged window finds no help file: $started"
cp "$usr/bin/quillmark" "$stage/alone/"
alone="$(start_window "$stage/alone/quillmark")"
grep -q "no help file" <<<"$alone" || fail "a lone copy of the window does not miss its help file: $alone"
[ -z "$(ls -A "$stage/home")" ] || fail "the window wrote into the home folder: $(find "$stage/home")"

if [ "$failures" -ne 0 ]; then
  echo "$failures failures" >&2
  exit 1
fi
echo "installed tree checked: $stage"
