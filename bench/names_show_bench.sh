#!/usr/bin/env bash
# Time and peak memory of `quillmark-names show` on fonts whose naming tables point many records at
# one long string (tests/fuzz/regressions/fuzz_font_name), on a font of about 17 MB whose naming table
# is padded just under the limit the reader refuses at (bench/make_padded_names.py), and on a real font
# of ordinary size, with every option.
# Target: each read or refused in well under a second or two, within a small multiple of its size in
# memory, whatever the option.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
"$root/scripts/setup.sh"
build="${QM_BENCH_BUILD:-$root/build-bench}"
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DQUILLMARK_BENCH=ON -DQUILLMARK_GUI=OFF >/dev/null
cmake --build "$build" --target quillmark-names >/dev/null

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
/usr/bin/python3 "$root/bench/make_padded_names.py" /usr/share/fonts/truetype/dejavu/DejaVuSans.ttf "$work/Padded.ttf"
fonts=("$root"/tests/fuzz/regressions/fuzz_font_name/* "$work/Padded.ttf" /usr/share/fonts/truetype/dejavu/DejaVuSans.ttf)
# The floor: the same program printing its usage, to tell the font's share of the peak.
/usr/bin/time -o "$work/base" -f '%M' "$build/bin/quillmark-names" >/dev/null 2>&1 || true
base_kib=$(tail -1 "$work/base")
printf '%-30s %-12s %9s %7s %10s  %s\n' font option "size KiB" "time s" "peak KiB" "result"
for f in "${fonts[@]}"; do
  for option in "" "--all" "--json" "--json --all"; do
    # shellcheck disable=SC2086
    /usr/bin/time -o "$work/stats" -f '%e %M' "$build/bin/quillmark-names" show $option "$f" >/dev/null 2>"$work/err" || true
    read -r secs kib < <(tail -1 "$work/stats")
    status=$(head -1 "$work/err" | sed "s|^quillmark-names: ||; s|$f: ||" | cut -c1-70)
    printf '%-30s %-12s %9d %7s %10s  %s\n' "$(basename "$f")" "${option:-(none)}" $(( $(stat -c %s "$f") / 1024 )) \
      "$secs" "$kib" "${status:-read}"
  done
done
echo "(the program printing its usage peaks at $base_kib KiB)"
