#!/usr/bin/env bash
# Benchmarks the read-rename-save of a large font against a durable copy of the same file, and its peak
# memory. Targets: at most 2x the copy's time; peak memory at most 2.2x the file's size.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
"$root/scripts/setup.sh"
build="$root/build-bench"
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DQUILLMARK_BENCH=ON -DQUILLMARK_GUI=OFF -DQUILLMARK_TESTS=OFF >/dev/null
cmake --build "$build" --target font_save_bench font_save_peak
"$build/bench/font_save_bench"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
for mib in 8 24; do
  "$build/bench/font_save_peak" --make "$work/Large$mib.ttf" "$mib"
  "$build/bench/font_save_peak" "$work/Large$mib.ttf"
done
