#!/usr/bin/env bash
# Installs every Debian package the build, the tests and the programs need.
# Idempotent: asks apt only for what is missing.
set -euo pipefail

packages=(
  # build
  build-essential cmake ninja-build pkg-config git
  # libraries
  libgtest-dev libgmock-dev zlib1g-dev libbz2-dev liblzma-dev libzstd-dev
  libarchive-dev libssl-dev libtbb-dev nlohmann-json3-dev libcli11-dev libfmt-dev
  libicu-dev libdeflate-dev libbrotli-dev liblz4-dev
  # the XFS geometry ioctl, for the inode size the space plan counts
  xfslibs-dev
  # the windowed program: Qt 6 Quick, its QML modules and platform plugins, fonts, Thai line breaks
  qt6-base-dev qt6-declarative-dev qt6-declarative-dev-tools qt6-qpa-plugins
  qml6-module-qtquick qml6-module-qtquick-controls qml6-module-qtquick-templates qml6-module-qtquick-layouts
  qml6-module-qtquick-window qml6-module-qtquick-dialogs qml6-module-qt-labs-folderlistmodel qml6-module-qtquick-shapes qml6-module-qtqml-workerscript
  qml6-module-qttest fonts-inter fonts-noto-core libthai0
  # the desktop's own file choosers through its portal
  qt6-xdgdesktopportal-platformtheme
  # windowed program tests and screenshots
  xvfb xauth imagemagick xdotool desktop-file-utils libxcb1-dev
  # a window manager, so the tests see the frames real desktops draw
  openbox
  # an assistive tool's view of the windows under Xvfb (AT-SPI over a session bus)
  at-spi2-core python3-pyatspi dbus
  # a stand-in desktop portal on the tests' private session bus
  python3-dbus python3-gi
  # fuzz targets (libFuzzer and the sanitizers' runtimes)
  clang-14 libclang-rt-14-dev
  # tools the tests make archives with
  zip unzip p7zip-full xz-utils zstd bzip2 pbzip2 lbzip2 pigz libarchive-tools unar tar gzip zsh fish groff
  # a real terminal for the prompt tests; a vfat image for the case-folding tests
  tmux dosfstools
  # an XFS image for the tests that hold the space plan to the disk
  xfsprogs
  # time zones (ZIP entry times are local DOS fields)
  tzdata
  # benchmarks (/usr/bin/time -v)
  time
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done

if ((${#missing[@]})); then
  sudo=""
  if [[ $(id -u) -ne 0 ]]; then sudo="sudo"; fi
  export DEBIAN_FRONTEND=noninteractive
  # Several builds may start at once: wait for apt's lock instead of failing.
  $sudo apt-get -o DPkg::Lock::Timeout=900 update -qq
  $sudo apt-get -o DPkg::Lock::Timeout=900 install -y -qq --no-install-recommends "${missing[@]}"
fi
