#!/usr/bin/env bash
# Times `quillmark-names set --family` on Debian's fonts-noto-core against what the same work costs at
# least, side by side in one run, on fresh copies, and measures one font's peak memory.
#
# Targets (each compared on the medians of RUNS runs, default 3):
#   work folder's file system, all fonts:   set at most 2x `cp` of the same files to a fresh folder + `sync`;
#                                           set at least 5x faster than fontTools;
#                                           set at most 1.5x a per-file durable copy (read, write beside,
#                                           fsync, rename)
#   XFS with reflinks, all fonts:           set at most 2x a grouped reflink copy (clone each file beside
#                                           itself, one syncfs, rename them all);
#                                           set at least 5x faster than fontTools
#   XFS, NotoSansSignWriting (5.2 MB):      set at most 2x one reflink copy (clone, fsync, rename)
#   peak memory of set on the largest font
#   and on NotoSansSignWriting:             (peak RSS - peak RSS of `--version`) at most 1.1x the font's size
#
# The XFS part needs root: it builds a sparse 1 GiB XFS image with reflinks under the work folder and
# loop-mounts it. Without root, or where that fails (no loop devices in a container), it says why and
# skips it. set must write one change log per font everywhere, or the bench stops.
set -Eeuo pipefail
# A command that fails (or dies of a signal) with no message of its own must not stop the bench silently.
trap 'echo "names_set_bench.sh: stopped at line $LINENO, status $?" >&2' ERR
root="$(cd "$(dirname "$0")/.." && pwd)"
"$root/scripts/setup.sh"
is_root=0
[ "$(id -u)" -eq 0 ] && is_root=1
SUDO=""
[ "$is_root" -eq 0 ] && SUDO="sudo"
installed() { [ "$(dpkg-query -W -f='${Status}' "$1" 2>/dev/null)" = "install ok installed" ]; }
# The package lists may be missing on a fresh machine: update them only if the first try fails.
install_package() {
  installed "$1" && return 0
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends "$1" >/dev/null 2>&1 ||
    { $SUDO apt-get update -qq && DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends "$1" >/dev/null; }
}
install_package fonts-noto-core
install_package time
build="${QM_BENCH_BUILD:-$root/build-bench}"
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DQUILLMARK_BENCH=ON -DQUILLMARK_GUI=OFF >/dev/null
cmake --build "$build" --target quillmark-names durable_copy_batch reflink_copy_batch >/dev/null
names="$build/bin/quillmark-names"

mapfile -t fonts < <(dpkg -L fonts-noto-core | grep '\.ttf$' | sort)
signwriting="$(dpkg -L fonts-noto-core | grep '/NotoSansSignWriting-Regular\.ttf$')"
largest="$(stat -c '%s %n' "${fonts[@]}" | sort -n | tail -n 1 | cut -d' ' -f2-)"
runs="${RUNS:-3}"
work="$(mktemp -d)"
xfs="$work/xfs"
loopdev=""
# Unmount and detach before removing the work folder, which holds the image.
cleanup() {
  set +e
  mountpoint -q "$xfs" 2>/dev/null && umount "$xfs"
  [ -n "$loopdev" ] && losetup -d "$loopdev"
  rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 130' INT TERM
mkdir -p "$work/t"
bytes=$(cat "${fonts[@]}" | wc -c)
fstype="$(findmnt -no FSTYPE -T "$work" 2>/dev/null || stat -f -c %T "$work")"
echo "fonts-noto-core: ${#fonts[@]} fonts, $((bytes / 1048576)) MiB; $runs runs; work folder on $fstype"
# Other work on the machine skews every figure: say how busy it was.
echo "load average at the start: $(cut -d' ' -f1-3 /proc/loadavg) on $(nproc) cores"

# Fresh, flushed copies in folder $1, so that no method pays for another's writes.
fresh() {
  rm -rf "$1/fonts" "$1/changes"
  mkdir -p "$1/fonts"
  cp "${@:2}" "$1/fonts/"
  sync
}
# Appends the seconds a command took, to the microsecond, to the times of label $1.
timed() {
  local label=$1
  shift
  local start=$EPOCHREALTIME
  "$@" >/dev/null
  local end=$EPOCHREALTIME
  echo "$start $end" | awk '{ printf "%.6f\n", $2 - $1 }' >>"$work/t/$label"
}
median() { sort -g "$work/t/$1" | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
each_run() { paste -sd' ' "$work/t/$1"; }
# The floor on a plain file system: every byte written once to new files, and flushed once.
cp_sync() {
  cp "${fonts[@]}" "$work/floor/"
  sync
}
# set must have taken: one change log per font, and the first font's family renamed.
check_set() {
  local folder=$1 count=$2 logs
  logs=$(find "$folder/changes" -maxdepth 1 -name '*.dat' | wc -l)
  [ "$logs" -eq "$count" ] || { echo "quillmark-names wrote $logs change logs for $count fonts in $folder" >&2; exit 1; }
  # A glob, not a pipe into head: under pipefail, head leaving early kills the bench by SIGPIPE.
  local written=("$folder"/fonts/*.ttf)
  local first=${written[0]}
  /usr/bin/python3 -c 'import sys; from fontTools.ttLib import TTFont
sys.exit(TTFont(sys.argv[1], lazy=True)["name"].getDebugName(1) != "Bench Family")' "$first" ||
    { echo "quillmark-names left the family of $first as it was" >&2; exit 1; }
}
set_family() { "$names" set --changes "$1/changes" --family "Bench Family" "$1"/fonts/*.ttf; }
fonttools() { /usr/bin/python3 "$root/bench/fonttools_set_family.py" "Bench Family" "$1"/fonts/*.ttf; }
# Prints a line for a target: label, the ratio, the bound, whether it must be "most" or "least".
verdict() {
  awk -v l="$1" -v r="$2" -v b="$3" -v k="$4" 'BEGIN {
    ok = (k == "most") ? (r <= b) : (r >= b)
    printf "  %-34s %6.2fx (target at %s %sx)  %s\n", l, r, k, b, ok ? "met" : "MISSED"
  }'
}
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.6f", a / b }'; }
seconds() { printf "  %-34s %8.3f s   (each run: %s)\n" "$1" "$(median "$2")" "$(each_run "$2")"; }

# --- All fonts on the work folder's file system -------------------------------------------------
for ((i = 1; i <= runs; i++)); do
  rm -rf "$work/floor"
  mkdir -p "$work/floor"
  sync
  timed floor cp_sync
  rm -rf "$work/floor"
  fresh "$work" "${fonts[@]}"
  timed copy "$build/bench/durable_copy_batch" "$work"/fonts/*.ttf
  fresh "$work" "${fonts[@]}"
  timed fonttools fonttools "$work"
  fresh "$work" "${fonts[@]}"
  timed set set_family "$work"
  check_set "$work" "${#fonts[@]}"
done
echo
echo "$fstype, all ${#fonts[@]} fonts:"
seconds "cp + sync" floor
seconds "per-file durable copy" copy
seconds "fontTools" fonttools
seconds "quillmark-names set" set
verdict "set / (cp + sync)" "$(ratio "$(median set)" "$(median floor)")" 2 most
verdict "fontTools / set" "$(ratio "$(median fonttools)" "$(median set)")" 5 least
verdict "set / per-file durable copy" "$(ratio "$(median set)" "$(median copy)")" 1.5 most

# --- One font's peak memory -----------------------------------------------------------------------
# The program's own baseline (libraries, allocator) is what it holds before it reads any font.
peak_kib() { /usr/bin/time -f %M -o "$work/rss" "$@" >/dev/null && tail -n 1 "$work/rss"; }
for ((i = 1; i <= runs; i++)); do
  peak_kib "$names" --version >>"$work/t/rss0"
done
echo
echo "peak memory (RSS) of set on one font, on $fstype:"
printf "  %-34s %8.1f MiB (each run, KiB: %s)\n" "quillmark-names --version" "$(median rss0 | awk '{ print $1 / 1024 }')" "$(each_run rss0)"
mem_fonts=("$largest")
if [ "$signwriting" != "$largest" ]; then mem_fonts+=("$signwriting"); fi
for font in "${mem_fonts[@]}"; do
  label="rss_$(basename "$font" .ttf)"
  for ((i = 1; i <= runs; i++)); do
    fresh "$work/mem" "$font"
    peak_kib "$names" set --changes "$work/mem/changes" --family "Bench Family" "$work/mem/fonts/$(basename "$font")" >>"$work/t/$label"
    check_set "$work/mem" 1
  done
  size=$(stat -c %s "$font")
  tag="NotoSansSignWriting"
  [ "$font" = "$largest" ] && tag="the largest font"
  echo "  $(basename "$font") ($tag, $size bytes = $(awk -v s="$size" 'BEGIN { printf "%.1f", s / 1048576 }') MiB):"
  printf "  %-34s %8.1f MiB (each run, KiB: %s)\n" "quillmark-names set" "$(median "$label" | awk '{ print $1 / 1024 }')" "$(each_run "$label")"
  verdict "(set - --version) / font size" "$(awk -v p="$(median "$label")" -v b="$(median rss0)" -v s="$size" 'BEGIN { printf "%.6f", (p - b) * 1024 / s }')" 1.1 most
done

# --- XFS with reflinks ----------------------------------------------------------------------------
skipped=""
# Builds and mounts the XFS image; on failure, says why in $skipped.
xfs_up() {
  [ "$is_root" -eq 1 ] || { skipped="not run as root (a loop mount needs it)"; return 1; }
  install_package xfsprogs || { skipped="xfsprogs could not be installed"; return 1; }
  truncate -s 1G "$work/xfs.img"
  mkfs.xfs -q -m reflink=1 "$work/xfs.img" 2>"$work/xfs.err" || { skipped="mkfs.xfs failed: $(head -n 1 "$work/xfs.err")"; return 1; }
  loopdev=$(losetup -f --show "$work/xfs.img" 2>"$work/xfs.err") ||
    { loopdev=""; skipped="no loop device: $(head -n 1 "$work/xfs.err")"; return 1; }
  mkdir -p "$xfs"
  mount "$loopdev" "$xfs" 2>"$work/xfs.err" || { skipped="mount failed: $(head -n 1 "$work/xfs.err")"; return 1; }
  # A kernel whose XFS cannot clone would make the floor meaningless.
  head -c 4096 /dev/urandom >"$xfs/probe"
  "$build/bench/reflink_copy_batch" --fsync-each "$xfs/probe" 2>"$work/xfs.err" ||
    { skipped="the XFS image cannot clone: $(head -n 1 "$work/xfs.err")"; return 1; }
  rm -f "$xfs/probe"
}
finish() { echo; echo "load average at the end: $(cut -d' ' -f1-3 /proc/loadavg)"; }
echo
if ! xfs_up; then
  echo "XFS part skipped: $skipped"
  finish
  exit 0
fi
for ((i = 1; i <= runs; i++)); do
  fresh "$xfs" "${fonts[@]}"
  timed xreflink "$build/bench/reflink_copy_batch" "$xfs"/fonts/*.ttf
  fresh "$xfs" "${fonts[@]}"
  timed xfonttools fonttools "$xfs"
  fresh "$xfs" "${fonts[@]}"
  timed xset set_family "$xfs"
  check_set "$xfs" "${#fonts[@]}"
  # The large font alone, in a folder of its own so that its log can be counted.
  fresh "$xfs/one" "$signwriting"
  timed xreflink1 "$build/bench/reflink_copy_batch" --fsync-each "$xfs/one/fonts/$(basename "$signwriting")"
  fresh "$xfs/one" "$signwriting"
  timed xset1 set_family "$xfs/one"
  check_set "$xfs/one" 1
done
echo "XFS with reflinks (1 GiB loop image), all ${#fonts[@]} fonts:"
seconds "grouped reflink copy" xreflink
seconds "fontTools" xfonttools
seconds "quillmark-names set" xset
verdict "set / grouped reflink copy" "$(ratio "$(median xset)" "$(median xreflink)")" 2 most
verdict "fontTools / set" "$(ratio "$(median xfonttools)" "$(median xset)")" 5 least
echo "XFS, $(basename "$signwriting") alone ($(stat -c %s "$signwriting") bytes):"
seconds "reflink copy (clone, fsync, rename)" xreflink1
seconds "quillmark-names set" xset1
verdict "set / reflink copy" "$(ratio "$(median xset1)" "$(median xreflink1)")" 2 most
finish
