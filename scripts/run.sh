#!/usr/bin/env bash
# Sets up, builds and starts Quillmark in the current folder.
set -euo pipefail
here="$(pwd)"
root="$(cd "$(dirname "$0")/.." && pwd)"
"$root/scripts/setup.sh"
"$root/scripts/build.sh"
cd "$here"
if [ -x "$root/build/bin/quillmark" ]; then
  exec "$root/build/bin/quillmark" "$@"
fi
exec "$root/build/bin/quillmark-names" "$@"
