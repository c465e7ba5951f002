#!/usr/bin/env bash
# Checks, under wine, that the Windows build reads and writes the legacy encodings of naming records,
# and gives characters' ASCII forms and upper case, as the Linux build does: one program built for
# both prints digests over every byte, pair of bytes, character and seeded random strings, and the
# records of Debian's Japanese and Korean fonts in full; the two outputs must be the same.
# Usage: scripts/windows/text-tables.sh [Linux build folder] [Windows build folder]
# (build and build-win if not given; both configured already, the second with
# cmake/mingw-w64-x86_64.cmake).
set -euo pipefail
cd "$(dirname "$0")/../.."
linux="${1:-build}"
windows="${2:-build-win}"
cmake --build "$linux" --target quillmark_truetype >/dev/null
cmake --build "$windows" --target quillmark_truetype >/dev/null
out="$windows/text-tables"
mkdir -p "$out"
# shellcheck disable=SC2046 # pkg-config's flags are words
g++ -std=c++20 -O2 -Itruetype -Ibase -o "$out/dump-linux" scripts/windows/TextTablesDump.cpp \
    "$linux/truetype/libquillmark_truetype.a" $(pkg-config --libs fontconfig libxxhash libwoff2dec libwoff2enc zlib)
x86_64-w64-mingw32-g++-posix -std=c++20 -O2 -static -Itruetype -Ibase -o "$out/dump.exe" \
    scripts/windows/TextTablesDump.cpp "$windows/truetype/libquillmark_truetype.a" -lz -lgdi32
mapfile -t fonts < <(dpkg -L fonts-takao-gothic fonts-nanum | grep '\.ttf$' | sort)
"$out/dump-linux" "${fonts[@]}" >"$out/linux.txt"
export WINEPREFIX="${WINEPREFIX:-$PWD/$out/wineprefix}" WINEDEBUG=-all
wine "$out/dump.exe" "${fonts[@]}" | tr -d '\r' >"$out/windows.txt"
if diff -u "$out/linux.txt" "$out/windows.txt"; then
  echo "Windows reads and writes as Linux: $(wc -l <"$out/linux.txt") lines the same ($out/linux.txt)"
else
  echo "Windows differs from Linux" >&2
  exit 1
fi
