#!/usr/bin/env bash
# Renames the family of every font of Debian's fonts-noto-core with one `quillmark-names set` call,
# against the same edit done by fontTools in one Python process and against a durable copy of the
# same files (read, write beside, fsync, rename), all on fresh copies in the same run.
# Targets: at least 5x faster than fontTools; at most 1.5x the durable copy's time.
# RUNS (default 5) runs are made; the median of each is compared.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
"$root/scripts/setup.sh"
if ! dpkg-query -W -f='${Status}' fonts-noto-core 2>/dev/null | grep -q "install ok installed"; then
  SUDO=""
  [ "$(id -u)" -ne 0 ] && SUDO="sudo"
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends fonts-noto-core
fi
build="${QM_BENCH_BUILD:-$root/build-bench}"
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DQUILLMARK_BENCH=ON -DQUILLMARK_GUI=OFF >/dev/null
cmake --build "$build" --target quillmark-names durable_copy_batch >/dev/null

mapfile -t fonts < <(dpkg -L fonts-noto-core | grep '\.ttf$' | sort)
runs="${RUNS:-5}"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
bytes=$(cat "${fonts[@]}" | wc -c)
echo "fonts-noto-core: ${#fonts[@]} fonts, $((bytes / 1048576)) MiB; $runs runs"

# Fresh, flushed copies, so that no method pays for another's writes.
fresh() {
  rm -rf "$work/fonts" "$work/changes"
  mkdir -p "$work/fonts"
  cp "${fonts[@]}" "$work/fonts/"
  sync
}
# Seconds taken by a command, to the microsecond.
timed() {
  local start=$EPOCHREALTIME
  "$@" >/dev/null
  local end=$EPOCHREALTIME
  echo "$start $end" | awk '{ printf "%.6f\n", $2 - $1 }'
}
median() { sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

: >"$work/copy.t"; : >"$work/fonttools.t"; : >"$work/quillmark.t"
for ((i = 1; i <= runs; i++)); do
  fresh
  timed "$build/bench/durable_copy_batch" "$work"/fonts/*.ttf >>"$work/copy.t"
  fresh
  timed /usr/bin/python3 "$root/bench/fonttools_set_family.py" "Bench Family" "$work"/fonts/*.ttf >>"$work/fonttools.t"
  fresh
  timed "$build/bin/quillmark-names" set --changes "$work/changes" --family "Bench Family" "$work"/fonts/*.ttf \
    >>"$work/quillmark.t"
  [ "$(ls "$work/changes" | grep -c '\.dat$')" -eq "${#fonts[@]}" ] || { echo "quillmark-names wrote too few logs" >&2; exit 1; }
done

echo "each run (s): copy $(paste -sd' ' "$work/copy.t")"
echo "               fontTools $(paste -sd' ' "$work/fonttools.t")"
echo "               quillmark-names $(paste -sd' ' "$work/quillmark.t")"
copy=$(median <"$work/copy.t")
fonttools=$(median <"$work/fonttools.t")
quillmark=$(median <"$work/quillmark.t")
awk -v c="$copy" -v f="$fonttools" -v q="$quillmark" 'BEGIN {
  printf "durable copy        %8.3f s\n", c
  printf "fontTools           %8.3f s\n", f
  printf "quillmark-names set %8.3f s\n", q
  printf "fontTools / quillmark-names: %.1fx (target at least 5x)   %s\n", f / q, (f / q >= 5 ? "met" : "MISSED")
  printf "quillmark-names / copy:      %.2fx (target at most 1.5x)  %s\n", q / c, (q / c <= 1.5 ? "met" : "MISSED")
}'
