#!/usr/bin/env bash
# Installs every Debian package that building and testing the project needs.
# Idempotent: when everything is present it installs nothing and prints nothing.
set -euo pipefail

packages=(
  # toolchain and test frameworks
  build-essential cmake ninja-build pkg-config python3 clang libclang-rt-14-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  # engine libraries
  zlib1g-dev libdeflate-dev libuchardet-dev libunarr-dev libarchive-dev
  libfreetype-dev libfontconfig-dev libharfbuzz-dev libcairo2-dev
  libjpeg62-turbo-dev libpng-dev libgif-dev libtiff-dev
  # data the build turns into tables
  unicode-data hyphen-en-us hyphen-ru
  # the reference of the engine benchmark (mutool)
  mupdf-tools
  # the outside check of our hyphenation points
  libhyphen-dev
  # reader, page curl and plug-in
  qt6-base-dev qt6-base-dev-tools libqt6opengl6-dev qtbase5-dev
  libx11-dev libgl-dev libgl1-mesa-dri xvfb xauth libxcb-xkb-dev
  # looked for by Qt 6 Gui's CMake package: without it configuring says so
  libxkbcommon-dev
  # a window manager for the plug-in's embedding test, xprop to wait for it
  openbox x11-utils
  # real held keys in the X11 tests
  libxtst-dev
  # fonts the tests measure with, and the reader's icon font
  fonts-dejavu-core fonts-dejavu-extra fonts-material-design-icons-iconfont
  # a small CJK face, so that fallback for ideographs is tested
  fonts-wqy-microhei
  # outside checks of the parsers' text
  pandoc unrtf antiword libmobi-tools
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

if [ "$(id -u)" -ne 0 ]; then
  SUDO=sudo
else
  SUDO=
fi
echo "installing: ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -qq
$SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
