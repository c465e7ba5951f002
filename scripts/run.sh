#!/usr/bin/env bash
# Sets up, builds and starts Quillmark in the current folder.
set -euo pipefail
here="$(pwd)"
root="$(cd "$(dirname "$0")/.." && pwd)"
"$root/scripts/setup.sh"
# The two programs alone: whoever starts the window waits for it, not for the test suite
# (scripts/test.sh builds that in the same folder).
cmake -S "$root" -B "$root/build" -G Ninja >/dev/null
cmake --build "$root/build" --target quillmark quillmark-names
cd "$here"
exec "$root/build/bin/quillmark" "$@"
