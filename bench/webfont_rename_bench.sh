#!/usr/bin/env bash
# Renames every web font (WOFF, WOFF2) of Debian's font packages that ship them with
# `quillmark-names set --family` and with fontTools doing the same edit (bench/fonttools_set_family.py,
# one process), side by side on fresh copies, then reverts ours; prints the times, the bytes written
# and whether every renamed file checks (tests/tools/check_webfont.py) and every revert gives the file
# back byte for byte.
#
# Targets: WOFF renamed at least 2x faster than fontTools; WOFF2 no slower than fontTools (both spend
# their time in Brotli at its best quality); revert of all of them under 2 s; every file checked and
# given back.
set -Eeuo pipefail
trap 'echo "webfont_rename_bench.sh: stopped at line $LINENO, status $?" >&2' ERR
root="$(cd "$(dirname "$0")/.." && pwd)"
"$root/scripts/setup.sh"
SUDO=""
[ "$(id -u)" -ne 0 ] && SUDO="sudo"
packages=(fonts-font-awesome fonts-dejavu-web fonts-sil-charis fonts-sil-andika fonts-sil-padauk fonts-sil-abyssinica
  fonts-sil-scheherazade fonts-sil-harmattan fonts-comic-neue fonts-hack fonts-firacode fonts-mathjax fonts-opendyslexic)
missing=()
for p in "${packages[@]}"; do
  [ "$(dpkg-query -W -f='${Status}' "$p" 2>/dev/null)" = "install ok installed" ] || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null 2>&1 ||
    { $SUDO apt-get update -qq && DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null; }
fi
build="${QM_BENCH_BUILD:-$root/build-bench}"
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DQUILLMARK_BENCH=ON -DQUILLMARK_GUI=OFF >/dev/null
cmake --build "$build" --target quillmark-names >/dev/null
tool="$build/bin/quillmark-names"

work="$(mktemp -d "${TMPDIR:-/tmp}/qm-webfont-bench.XXXXXX")"
trap 'rm -rf "$work"' EXIT
mapfile -t fonts < <(for p in "${packages[@]}"; do dpkg -L "$p"; done | grep -E '\.woff2?$' | sort -u |
  while read -r f; do [ -f "$f" ] && echo "$f"; done)
echo "web fonts: ${#fonts[@]} files of ${#packages[@]} packages"
copy() { # folder: a copy of every font, numbered so that file names never meet
  mkdir -p "$1"
  local i=0
  for f in "${fonts[@]}"; do i=$((i + 1)); cp "$f" "$1/$i-$(basename "$f")"; done
}
copy "$work/original"
seconds() { /usr/bin/time -f %e "$@" 2>&1 >/dev/null | tail -1; }
bytes() { cat "$@" | wc -c; }
printf '%-6s %6s %12s %12s %12s %12s %12s\n' format files quillmark fontTools original quillmark fontTools
printf '%-6s %6s %12s %12s %12s %12s %12s\n' "" "" "(s)" "(s)" "(bytes)" "(bytes)" "(bytes)"
for kind in woff woff2; do
  copy "$work/qm-$kind"; copy "$work/ft-$kind"
  find "$work/qm-$kind" "$work/ft-$kind" -type f ! -name "*.$kind" -delete
  qm=$(seconds "$tool" set --family "Qm Web" --changes "$work/changes" "$work/qm-$kind"/*)
  ft=$(seconds /usr/bin/python3 "$root/bench/fonttools_set_family.py" "Qm Web" "$work/ft-$kind"/*)
  printf '%-6s %6s %12s %12s %12s %12s %12s\n' "$kind" "$(ls "$work/qm-$kind" | wc -l)" "$qm" "$ft" \
    "$(bytes "$work/original"/*."$kind")" "$(bytes "$work/qm-$kind"/*)" "$(bytes "$work/ft-$kind"/*)"
done
pairs=()
for f in "$work"/qm-woff/* "$work"/qm-woff2/*; do pairs+=("$work/original/$(basename "$f")" "$f"); done
failed=$(/usr/bin/python3 "$root/tests/tools/check_webfont.py" --names "1=Qm Web" "${pairs[@]}" | wc -l || true)
echo "renamed files that fail check_webfont.py: $failed"
echo "revert of all: $(seconds "$tool" revert --changes "$work/changes" "$work"/qm-woff/* "$work"/qm-woff2/*) s"
same=0 total=0
for ((k = 0; k < ${#pairs[@]}; k += 2)); do
  total=$((total + 1)); cmp -s "${pairs[k]}" "${pairs[k + 1]}" && same=$((same + 1))
done
echo "given back byte for byte: $same of $total"
