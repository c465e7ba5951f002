#!/usr/bin/env bash
# Renaming a few hundred real fonts and reverting them in one batch, side by side with copying the same
# fonts and syncing (what any tool that rewrites them must at least do), three rounds each; and how
# much the renamed fonts grew. Fonts renamed together may not share their names, so each family is
# renamed in a call of its own ("Qm FAMILY"), as a user renaming fonts family by family would; the
# calls are timed together. Then a set of every font in one batch, and its revert. Each family stands in a folder of its own: a rename reads its fonts'
# folder for names they would share with the fonts beside them, which this bench does not time. Fonts: every .ttf and .otf of the given Debian font packages (default:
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
# The fonts of each family (fontconfig's first family name), in a folder of its own.
mkdir -p "$work/orig"
declare -A families=()
count=0
for i in "${!fonts[@]}"; do
  fam="$(fc-scan --format '%{family[0]}\n' "${fonts[$i]}" | head -1)"
  if [ -z "${families[$fam]:-}" ]; then families["$fam"]=$count; count=$((count + 1)); fi
  mkdir -p "$work/orig/${families[$fam]}"
  cp "${fonts[$i]}" "$work/orig/${families[$fam]}/$i-$(basename "${fonts[$i]}")"
done
# The fonts' own bytes (du would count the folders' too).
size() { find "$1" -type f -printf '%s\n' | awk '{ s += $1 } END { print s }'; }
bytes=$(size "$work/orig")
echo "${#fonts[@]} fonts of $count families, $bytes bytes"
now() { date +%s.%N; }
for round in 1 2 3; do
  rm -rf "$work/f" "$work/c" "$work/cp"
  cp -r "$work/orig" "$work/f"
  sync
  t0=$(now); cp -r "$work/orig" "$work/cp"; sync; t1=$(now)
  refused=0
  for fam in "${!families[@]}"; do
    "$tool" rename "$work/f/${families[$fam]}"/* --family "Qm $fam" --changes "$work/c" >/dev/null 2>&1 ||
      refused=$((refused + 1))
  done
  t2=$(now)
  grown=$(( $(size "$work/f") - bytes ))
  "$tool" revert "$work"/f/*/* --changes "$work/c" >/dev/null 2>&1 || true
  t3=$(now)
  same=0
  for f in "$work"/orig/*/*; do cmp -s "$f" "$work/f/${f#"$work/orig/"}" && same=$((same + 1)); done
  printf 'round %d: cp+sync %.2f s, rename %.2f s (%d calls with a font not renamed), revert %.2f s (%.2fx the rename); grown by %d bytes; %d of %d given back byte for byte\n' \
    "$round" "$(echo "$t1 - $t0" | bc)" "$(echo "$t2 - $t1" | bc)" "$refused" "$(echo "$t3 - $t2" | bc)" \
    "$(echo "($t3 - $t2) / ($t2 - $t1)" | bc -l)" "$grown" "$same" "${#fonts[@]}"
  # One batch both ways: set (which leaves full and PostScript names, so the fonts may share a family).
  t4=$(now)
  "$tool" set "$work"/f/*/* --family "Qm Žluť 141" --changes "$work/c" >/dev/null 2>&1 || true
  t5=$(now)
  "$tool" revert "$work"/f/*/* --changes "$work/c" >/dev/null 2>&1 || true
  t6=$(now)
  printf '         one batch: set %.2f s, revert %.2f s (%.2fx the set)\n' "$(echo "$t5 - $t4" | bc)" \
    "$(echo "$t6 - $t5" | bc)" "$(echo "($t6 - $t5) / ($t5 - $t4)" | bc -l)"
done
