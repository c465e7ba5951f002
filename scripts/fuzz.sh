#!/usr/bin/env bash
# Builds the libFuzzer targets with AddressSanitizer and UndefinedBehaviorSanitizer and runs each for a
# fixed time (seconds, default 60) on a corpus seeded from real fonts and the test fixtures. New inputs
# stay in build-fuzz/corpus; crashes land in build-fuzz/crashes.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
seconds="${1:-60}"
"$root/scripts/setup.sh"
build="$root/build-fuzz"
CXX=clang++ cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQUILLMARK_FUZZ=ON \
  -DQUILLMARK_GUI=OFF -DQUILLMARK_TESTS=OFF -DQUILLMARK_WERROR=OFF >/dev/null
cmake --build "$build" --target fuzz_font_name fuzz_font_all fuzz_web_font fuzz_changelog fuzz_apply

seed() { # target folder
  local dir="$build/corpus/$1"
  mkdir -p "$dir"
  case "$1" in
    fuzz_changelog) cp -n "$root"/tests/fixtures/changelogs/* "$dir"/ 2>/dev/null || true ;;
    fuzz_web_font)
      # Small web fonts: DejaVu Sans cut to a few letters, as WOFF and WOFF2.
      for flavor in woff woff2; do
        [ -f "$dir/abc.$flavor" ] || /usr/bin/python3 -m fontTools.subset /usr/share/fonts/truetype/dejavu/DejaVuSans.ttf \
          --text=Abc --flavor="$flavor" --output-file="$dir/abc.$flavor" 2>/dev/null || true
      done ;;
    *)
      cp -n "$root"/tests/fixtures/damaged/* "$dir"/ 2>/dev/null || true
      for f in /usr/share/fonts/truetype/dejavu/DejaVuSans.ttf /usr/share/fonts/truetype/liberation2/LiberationSerif-Regular.ttf; do
        [ -f "$f" ] && cp -n "$f" "$dir"/ || true
      done ;;
  esac
  cp -n "$root"/tests/fuzz/regressions/"$1"/* "$dir"/ 2>/dev/null || true
}

mkdir -p "$build/crashes"
status=0
for target in fuzz_font_name fuzz_font_all fuzz_web_font fuzz_changelog fuzz_apply; do
  seed "$target"
  echo "== $target for ${seconds}s"
  log="$build/$target.log"
  if ! "$build/fuzz/$target" "$build/corpus/$target" -max_total_time="$seconds" -max_len=1048576 \
      -rss_limit_mb=2048 -timeout=10 -artifact_prefix="$build/crashes/$target-" -print_final_stats=1 >"$log" 2>&1; then
    status=1
    grep -E "ERROR|SUMMARY" "$log" | head -5
  fi
  grep -aE "^#[0-9]+[[:space:]]+DONE|stat::peak_rss_mb" "$log" | tail -2
done
if [ -n "$(ls -A "$build/crashes")" ]; then
  echo "crashes found:"; ls "$build/crashes"; status=1
fi
exit $status
