#!/usr/bin/env bash
# Sets up, builds and runs every test. Arguments go to cmake (CI passes -DQUILLMARK_WERROR=ON).
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
"$root/scripts/setup.sh"
# The tool for Windows first: this system's tests compare its results with their own.
"$root/scripts/build-windows.sh" "$@"
"$root/scripts/build.sh" -DQUILLMARK_WINDOWS_BUILD="$root/build-win" "$@"
ctest --test-dir "$root/build-win" --output-on-failure -j"$(nproc)"
cd "$root/build"
ctest --output-on-failure -j"$(nproc)"
