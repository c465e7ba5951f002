#!/usr/bin/env bash
# A batch rename and a batch revert of a few hundred real fonts, side by side with copying the same
# fonts and syncing (what any tool that rewrites them must at least do), three rounds each; and how
# much the renamed fonts grew. Fonts: every .ttf and .otf of the given Debian font packages (default:
# the packages the tests use), at most QM_BENCH_FONTS of them (default 500).
# Uses build/bin/quillmark-names (QM_BUILD to choose another build).
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
tool="${QM_BUILD:-$root/build}/bin/quillmark-names"
[ -x "$tool" ] || { echo "build quillmark-names first ($tool)" >&2; exit 2; }
packages=("$@")
[ ${#packages[@]} -gt 0 ] || packages=(fonts-dejavu-core fonts-liberation2 fonts-noto-core fonts-freefont-ttf fonts-nanum
  fonts-khmeros fonts-urw-base35 fonts-cantarell fonts-ebgaramond fonts-linuxlibertine fonts-stix fonts-texgyre)
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
mapfile -t fonts < <(dpkg -L "${packages[@]}" 2>/dev/null | grep -E '\.(ttf|otf)$' | sort -u | head -n "${QM_BENCH_FONTS:-500}")
mkdir -p "$work/orig"
for i in "${!fonts[@]}"; do cp "${fonts[$i]}" "$work/orig/$i-$(basename "${fonts[$i]}")"; done
# The fonts' own bytes (du would count the folder's too).
size() { find "$1" -maxdepth 1 -type f -printf '%s\n' | awk '{ s += $1 } END { print s }'; }
bytes=$(size "$work/orig")
echo "${#fonts[@]} fonts, $bytes bytes"
now() { date +%s.%N; }
for round in 1 2 3; do
  rm -rf "$work/f" "$work/c" "$work/cp"
  cp -r "$work/orig" "$work/f"
  sync
  t0=$(now); cp -r "$work/orig" "$work/cp"; sync; t1=$(now)
  "$tool" rename "$work"/f/* --family "Qm Žluť 141" --changes "$work/c" >/dev/null 2>&1 || true
  t2=$(now)
  grown=$(( $(size "$work/f") - bytes ))
  "$tool" revert "$work"/f/* --changes "$work/c" >/dev/null 2>&1 || true
  t3=$(now)
  same=0
  for f in "$work"/orig/*; do cmp -s "$f" "$work/f/$(basename "$f")" && same=$((same + 1)); done
  printf 'round %d: cp+sync %.2f s, rename %.2f s, revert %.2f s (%.2fx the rename); grown by %d bytes; %d of %d given back byte for byte\n' \
    "$round" "$(echo "$t1 - $t0" | bc)" "$(echo "$t2 - $t1" | bc)" "$(echo "$t3 - $t2" | bc)" \
    "$(echo "($t3 - $t2) / ($t2 - $t1)" | bc -l)" "$grown" "$same" "${#fonts[@]}"
done
