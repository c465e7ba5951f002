#!/usr/bin/env bash
# Every .ttf and .otf of the given Debian font packages (default: those the layout test samples): a shorter
# family, a longer one (the naming table then outgrows its slot), then revert; counts, per package,
# the fonts given back byte for byte (cmp), checks every changed font with fontTools
# (tests/tools/check_layout.py) and ots-sanitize where it accepted the original, and times the run.
# Too long for every test run: the layout test takes a few fonts of each package instead.
# Uses build/bin/quillmark-names (QM_BUILD to choose another build).
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
tool="${QM_BUILD:-$root/build}/bin/quillmark-names"
[ -x "$tool" ] || { echo "build quillmark-names first ($tool)" >&2; exit 2; }
packages=("$@")
[ ${#packages[@]} -gt 0 ] || packages=(fonts-dejavu-core fonts-liberation2 fonts-noto-core fonts-freefont-ttf fonts-nanum
  fonts-takao-gothic fonts-khmeros fonts-urw-base35 fonts-cantarell fonts-ebgaramond fonts-linuxlibertine fonts-stix
  fonts-texgyre)
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
start=$(date +%s.%N)
total=0 same=0 checked_bad=0 ots_bad=0
for p in "${packages[@]}"; do
  mapfile -t fonts < <(dpkg -L "$p" 2>/dev/null | grep -E '\.(ttf|otf)$' | sort || true)
  [ ${#fonts[@]} -gt 0 ] || { echo "$p: no .ttf or .otf installed"; continue; }
  rm -rf "$work/f" "$work/s" "$work/l" "$work/c"
  mkdir -p "$work/f" "$work/s" "$work/l"
  names=()
  for i in "${!fonts[@]}"; do
    names+=("$work/f/$i-$(basename "${fonts[$i]}")")
    cp "${fonts[$i]}" "${names[$i]}"
  done
  "$tool" set "${names[@]}" --family Q --changes "$work/c" >/dev/null || true
  cp "${names[@]}" "$work/s/"
  "$tool" set "${names[@]}" --family "A family name far longer than any font's own, so that the naming table must move" \
    --changes "$work/c" >/dev/null || true
  cp "${names[@]}" "$work/l/"
  "$tool" revert "${names[@]}" --changes "$work/c" >/dev/null || true
  ok=0 failed=()
  pairs=()
  for i in "${!fonts[@]}"; do
    b="$(basename "${names[$i]}")"
    if cmp -s "${fonts[$i]}" "${names[$i]}"; then ok=$((ok + 1)); else failed+=("$(basename "${fonts[$i]}")"); fi
    pairs+=("${fonts[$i]}" "$work/s/$b" "${fonts[$i]}" "$work/l/$b")
    if command -v ots-sanitize >/dev/null && ots-sanitize "${fonts[$i]}" >/dev/null 2>&1; then
      for c in "$work/s/$b" "$work/l/$b"; do
        ots-sanitize "$c" >/dev/null 2>&1 || { ots_bad=$((ots_bad + 1)); echo "  ots-sanitize refuses $c"; }
      done
    fi
  done
  if ! out=$(/usr/bin/python3 "$root/tests/tools/check_layout.py" "${pairs[@]}"); then
    checked_bad=$((checked_bad + $(grep -c '^FAIL' <<<"$out")))
    sed 's/^/  /' <<<"$out" | head -20
  fi
  echo "$p: $ok of ${#fonts[@]} given back byte for byte${failed:+; not: ${failed[*]}}"
  total=$((total + ${#fonts[@]})); same=$((same + ok))
done
end=$(date +%s.%N)
echo "all: $same of $total byte for byte; fontTools problems: $checked_bad; ots-sanitize refusals: $ots_bad; $(echo "$end - $start" | bc) s"
