#!/usr/bin/env bash
# Cross-builds the command-line tool for 64-bit Windows with Debian's mingw-w64, statically linked:
# build-win/bin/quillmark-names.exe (or under QUILLMARK_WINDOWS_BUILD_DIR), with the Windows test
# programs, and makes the wine prefix the tests run them in. Arguments go to cmake.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
"$root/scripts/setup.sh" windows
build="${QUILLMARK_WINDOWS_BUILD_DIR:-$root/build-win}"
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-w64-x86_64.cmake" \
  -DCMAKE_BUILD_TYPE=Release "$@" >/dev/null
cmake --build "$build" -j"$(nproc)"
# A prefix of its own, made once: wine's first start takes a while and asks for nothing here (no
# .NET or HTML engine).
if [ ! -f "$build/wineprefix/system.reg" ]; then
  WINEPREFIX="$build/wineprefix" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=" wineboot -i >/dev/null 2>&1
  WINEPREFIX="$build/wineprefix" wineserver -w
fi
echo "$build/bin/quillmark-names.exe"
