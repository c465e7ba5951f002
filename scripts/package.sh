#!/usr/bin/env bash
# Builds the Debian package quillmark_<version>_<arch>.deb: a Release build with the default options
# and Debian's hardening flags (dpkg-buildflags), then CPack, which has dpkg-shlibdeps work out the
# library dependencies. Only what is packaged is built: no test is. The build folder is build-package/
# (or QUILLMARK_BUILD_DIR); extra arguments go to cmake. Prints the package.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
"$root/scripts/setup.sh"
build="${QUILLMARK_BUILD_DIR:-$root/build-package}"

# The flags take effect when the build folder is first configured; file names in them are relative to
# the sources.
cd "$root"
export DEB_BUILD_MAINT_OPTIONS="hardening=+bindnow"
eval "$(dpkg-buildflags --export=sh)"
export CXXFLAGS="$CPPFLAGS $CXXFLAGS"
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX=/usr -DQUILLMARK_TESTS=OFF \
  "$@" >/dev/null
cmake --build "$build"
rm -f "$build"/quillmark_*.deb
(cd "$build" && umask 022 && cpack -G DEB >/dev/null)
ls "$build"/quillmark_*.deb
