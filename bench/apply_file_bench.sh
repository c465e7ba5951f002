#!/usr/bin/env bash
# Time and peak memory of `quillmark-names apply --dry-run` reading files of names of growing size
# (what `show --json --all` prints of many fonts, the objects repeated under other paths up to the
# size read), and hostile ones of the same sizes: arrays nested deep, one long string, many records.
# Target: each read or refused in a second or two, the peak within a small multiple of the file above
# the program's own floor.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
"$root/scripts/setup.sh"
build="${QM_BENCH_BUILD:-$root/build-bench}"
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DQUILLMARK_BENCH=ON -DQUILLMARK_GUI=OFF >/dev/null
cmake --build "$build" --target quillmark-names >/dev/null
tool="$build/bin/quillmark-names"

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
font=/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf
find /usr/share/fonts -type f \( -name '*.ttf' -o -name '*.otf' -o -name '*.ttc' \) -print0 | sort -z |
  xargs -0 "$tool" show --json --all >"$work/shown.json" 2>/dev/null || true
/usr/bin/python3 - "$work" <<'PY'
import json, sys
work = sys.argv[1]
shown = json.load(open(f"{work}/shown.json"))
for mib in (1, 8, 32, 60):
    out, size, k = [], 0, 0
    while size < mib << 20:
        o = dict(shown[k % len(shown)]); o["path"] = f"/nowhere/{k}/{o['path']}"
        text = json.dumps(o, ensure_ascii=False); out.append(text); size += len(text.encode()) + 1; k += 1
    open(f"{work}/shown-{mib}.json", "w").write("[" + ",".join(out) + "]")
    n = mib << 20
    open(f"{work}/nested-{mib}.json", "w").write("[" * (n // 2) + "]" * (n // 2))
    open(f"{work}/string-{mib}.json", "w").write('{"records":[{"platform":3,"encoding":1,"language":1033,"id":1,"text":"'
                                                 + "x" * (n - 100) + '"}]}')
    rec = '{"platform":3,"encoding":1,"language":1033,"id":13,"text":"t"}'
    open(f"{work}/records-{mib}.json", "w").write('{"records":[' + ",".join([rec] * (n // (len(rec) + 1))) + "]}")
PY
/usr/bin/time -o "$work/base" -f '%M' "$tool" >/dev/null 2>&1 || true
printf '%-22s %9s %7s %10s  %s\n' file "size KiB" "time s" "peak KiB" result
for f in "$work"/shown-*.json "$work"/nested-*.json "$work"/string-*.json "$work"/records-*.json; do
  /usr/bin/time -o "$work/stats" -f '%e %M' "$tool" apply "$f" --dry-run "$font" >/dev/null 2>"$work/err" || true
  read -r secs kib < <(tail -1 "$work/stats")
  printf '%-22s %9d %7s %10s  %s\n' "$(basename "$f")" $(( $(stat -c %s "$f") / 1024 )) "$secs" "$kib" \
    "$(head -1 "$work/err" | sed "s|^quillmark-names: ||; s|$work/||" | cut -c1-80)"
done
echo "(the program printing its usage peaks at $(tail -1 "$work/base") KiB)"
