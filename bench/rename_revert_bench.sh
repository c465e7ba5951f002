#!/usr/bin/env bash
# Renaming a few hundred real fonts and reverting them in one batch, side by side with copying the same
# fonts and syncing (what any tool that rewrites them must at least do), three rounds each; and how
# much the renamed fonts grew. Fonts renamed together may not share their names, so each family is
# renamed in a call of its own ("Qm FAMILY"), as a user renaming fonts family by family would; the
# calls are timed together. Fonts: every .ttf and .otf of the given Debian font packages (default:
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
# The fonts of each family (fontconfig's first family name), one call each.
declare -A families
for f in "$work"/orig/*; do
  fam="$(fc-scan --format '%{family[0]}\n' "$f" | head -1)"
  families["$fam"]+="$(basename "$f")"$'\n'
done
echo "${#families[@]} families"
for round in 1 2 3; do
  rm -rf "$work/f" "$work/c" "$work/cp"
  cp -r "$work/orig" "$work/f"
  sync
  t0=$(now); cp -r "$work/orig" "$work/cp"; sync; t1=$(now)
  refused=0
  for fam in "${!families[@]}"; do
    mapfile -t members < <(printf '%s' "${families[$fam]}" | sed "s|^|$work/f/|")
    "$tool" rename "${members[@]}" --family "Qm $fam" --changes "$work/c" >/dev/null 2>&1 || refused=$((refused + 1))
  done
  t2=$(now)
  grown=$(( $(size "$work/f") - bytes ))
  "$tool" revert "$work"/f/* --changes "$work/c" >/dev/null 2>&1 || true
  t3=$(now)
  same=0
  for f in "$work"/orig/*; do cmp -s "$f" "$work/f/$(basename "$f")" && same=$((same + 1)); done
  printf 'round %d: cp+sync %.2f s, rename %.2f s (%d calls with a font not renamed), revert %.2f s (%.2fx the rename); grown by %d bytes; %d of %d given back byte for byte\n' \
    "$round" "$(echo "$t1 - $t0" | bc)" "$(echo "$t2 - $t1" | bc)" "$refused" "$(echo "$t3 - $t2" | bc)" \
    "$(echo "($t3 - $t2) / ($t2 - $t1)" | bc -l)" "$grown" "$same" "${#fonts[@]}"
done
