#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Installs what bioslogo needs to build and test on Debian 12, skipping what is there.
set -euo pipefail
packages=(
  build-essential cmake ninja-build pkg-config
  libgtest-dev libgmock-dev googletest libbenchmark-dev
  clang clang-format libclang-rt-14-dev
  libchafa-dev libglib2.0-dev libpng-dev
  libvips-dev libvips-tools libimagequant-dev libseccomp-dev libcli11-dev nlohmann-json3-dev imagemagick
  libarchive-tools p7zip-full python3 python3-pil tmux valgrind
  scdoc man-db groff-base dpkg-dev
)
# The browser page: its build (emscripten, node-acorn, nlohmann-json) and its tests
# (chromium, and firefox-esr for the one file opened from disk); node and npm from Debian
# unless the machine has its own.
packages+=(emscripten node-acorn nlohmann-json3-dev chromium firefox-esr)
command -v node >/dev/null 2>&1 || packages+=(nodejs)
command -v npm >/dev/null 2>&1 || packages+=(npm)
# shellcheck source=install-packages.sh
source "$(dirname "$0")/install-packages.sh"
install_packages "${packages[@]}"
