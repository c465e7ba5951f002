#!/usr/bin/env bash
# Installs everything the build, the program and the tests need, from Debian's packages; with the
# argument "windows", what the Windows build of the tool needs too (scripts/build-windows.sh).
# Safe to run again: apt skips what is already there.
set -euo pipefail

packages=(
  build-essential cmake ninja-build pkg-config clang libclang-rt-14-dev
  libgtest-dev libgmock-dev googletest libbenchmark-dev
  libfontconfig-dev fontconfig libcli11-dev nlohmann-json3-dev libxxhash-dev libglib2.0-dev libglib2.0-bin
  zlib1g-dev libwoff-dev
  qt6-base-dev qt6-base-dev-tools libgl-dev
  python3 python3-fonttools python3-brotli opentype-sanitizer
  # fonts-liberation2 also gives the window its faces: the stand-ins for MS Sans Serif, Times New
  # Roman and Courier New that fit the window's rows and controls.
  fonts-dejavu-core fonts-liberation2 fonts-freefont-ttf fonts-noto-core
  # Names in the Macintosh scripts of East Asia and Cambodia.
  fonts-nanum fonts-takao-gothic fonts-khmeros
  # A variable font with named instances.
  fonts-inter-variable
  # CFF-flavoured OpenType fonts (.otf), whose CFF names are renamed and checked.
  fonts-urw-base35 fonts-cantarell fonts-ebgaramond fonts-linuxlibertine fonts-stix fonts-texgyre
  # Font collections (.ttc) whose faces share tables; ukai's four faces differ only by a family's last words.
  fonts-wqy-microhei fonts-wqy-zenhei fonts-arphic-ukai
  # Web fonts (WOFF, WOFF2); Charis keeps metadata blocks in both.
  fonts-font-awesome fonts-dejavu-web fonts-sil-charis
  xvfb xauth x11-apps imagemagick time
  # A file system with shared extents (XFS on a loop file), where a change clones the font.
  xfsprogs e2fsprogs
  # exFAT through FUSE: no hard links, no rename flags, where new names and replaces take other ways.
  exfatprogs exfat-fuse
  scdoc dpkg-dev file desktop-file-utils appstream man-db bash-completion lintian
)

if [ "${1:-}" = windows ]; then
  packages+=(
    # The cross compilers (posix threads, for std::thread and std::mutex) and zlib for Windows; the
    # header-only libraries and googletest's sources come from the packages above.
    g++-mingw-w64-x86-64-posix libz-mingw-w64-dev
    # Runs the Windows programs and tests here.
    wine wine64
  )
fi

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done

if [ ${#missing[@]} -gt 0 ]; then
  SUDO=""
  [ "$(id -u)" -ne 0 ] && SUDO="sudo"
  export DEBIAN_FRONTEND=noninteractive
  $SUDO apt-get update -qq
  $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
