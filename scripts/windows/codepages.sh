#!/usr/bin/env bash
# Compares how glibc iconv (and this program on Linux) and Windows' code pages, under wine, read and
# write the legacy encodings of naming records. Prints the differences by encoding and kind.
# Usage: scripts/windows/codepages.sh [examples per kind, 6 if not given]
set -euo pipefail
cd "$(dirname "$0")/../.."
out="${QUILLMARK_BUILD_DIR:-build-windows}/codepages"
mkdir -p "$out"
x86_64-w64-mingw32-g++-posix -std=c++20 -O2 -static -Itruetype -Ibase -o "$out/probe.exe" scripts/windows/codepage_probe.cpp \
    truetype/TTFNameEncoding.cpp truetype/TTFUtils.cpp
g++ -std=c++20 -O2 -Itruetype -Ibase -o "$out/probe-linux" scripts/windows/codepage_probe.cpp \
    truetype/TTFNameEncoding.cpp truetype/TTFUtils.cpp
"$out/probe-linux" >"$out/linux-iconv.txt"
"$out/probe-linux" program >"$out/linux-program.txt"
export WINEPREFIX="${WINEPREFIX:-$PWD/$out/wineprefix}" WINEDEBUG=-all
wine "$out/probe.exe" | tr -d '\r' >"$out/windows.txt"
wine "$out/probe.exe" program | tr -d '\r' >"$out/windows-program.txt"
cd "$out"
echo "== glibc iconv against Windows"
python3 "$OLDPWD/scripts/windows/compare_codepages.py" iconv "${1:-6}"
echo "== this program on Linux against Windows' code pages"
python3 "$OLDPWD/scripts/windows/compare_codepages.py" program "${1:-6}"
echo "== this program on Linux against this program on Windows"
python3 "$OLDPWD/scripts/windows/compare_codepages.py" both "${1:-6}"
