#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Builds the browser page into the folder OUT: index.html and every file it loads (the
# engine in WebAssembly, the page's scripts and styles), to be served
# by any static server, and bioslogo.html, the same page in one file, which works opened
# from disk. Neither asks any other origin for anything.
#
#   scripts/build-web.sh OUT
#
# Installs Debian's emscripten and node-acorn when they are missing. The WebAssembly build
# lives in build/web (BIOSLOGO_WEB_BUILD overrides it). The engine turns pictures into 256
# colours with biostool's own code (convert/quantise.cpp) over libimagequant, whose C
# sources come from Debian's source package (apt-get source) into that folder.
set -euo pipefail
if [ $# -ne 1 ]; then
  echo "usage: scripts/build-web.sh OUT" >&2
  exit 2
fi
root="$(cd "$(dirname "$0")/.." && pwd)"
out="$1"
build="${BIOSLOGO_WEB_BUILD:-$root/build/web}"

# ---- tools ----
packages=(emscripten node-acorn nlohmann-json3-dev cmake ninja-build dpkg-dev)
command -v npm >/dev/null 2>&1 || packages+=(npm)
# shellcheck source=install-packages.sh
source "$root/scripts/install-packages.sh"
install_packages "${packages[@]}"
# emcc runs its JavaScript optimiser with node; Debian's acorn lies outside node's own path
# when node is not Debian's.
acorn_dir="$(dirname "$(dpkg -L node-acorn | grep -m1 '/nodejs/acorn$')")"
export NODE_PATH="${acorn_dir}${NODE_PATH:+:$NODE_PATH}"
# Debian's emscripten keeps its cache under /usr/share; a user without write access there
# gets a cache of its own.
if [ ! -w /usr/share/emscripten/cache ] && [ -z "${EM_CACHE:-}" ]; then
  export EM_CACHE="$build/em-cache"
  mkdir -p "$EM_CACHE"
  cp -rn /usr/share/emscripten/cache/. "$EM_CACHE/" 2>/dev/null || true
fi

# ---- libimagequant's C sources ----
# Debian's source package, unpacked into the build folder. apt-get source needs a deb-src
# entry: one for bookworm's main is added when apt knows no source of the package.
liq_version=2.17.0
liq_dir="$build/libimagequant-$liq_version"
mkdir -p "$build"
if [ ! -f "$liq_dir/libimagequant.c" ]; then
  sudo=""
  [ "$(id -u)" -eq 0 ] || sudo="sudo"
  if ! apt-cache showsrc libimagequant 2>/dev/null | grep -q "^Version: $liq_version"; then
    printf '%s\n' 'Types: deb-src' 'URIs: http://deb.debian.org/debian' 'Suites: bookworm' \
      'Components: main' 'Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg' |
      $sudo tee /etc/apt/sources.list.d/bookworm-sources.sources >/dev/null
    $sudo apt-get update -qq
  fi
  rm -rf "$liq_dir"
  ( cd "$build" && apt-get source -qq "libimagequant=$liq_version-1" >"$build/libimagequant.log" 2>&1 ) ||
    { cat "$build/libimagequant.log" >&2; exit 1; }
  [ -f "$liq_dir/libimagequant.c" ] || { echo "build-web: no $liq_dir/libimagequant.c" >&2; exit 1; }
fi

# ---- the engine in WebAssembly ----
# Only nlohmann/json.hpp is taken from the host's headers: a folder that holds it alone.
mkdir -p "$build/include"
ln -sfn /usr/include/nlohmann "$build/include/nlohmann"
emcmake cmake -S "$root/web" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
  -DJSON_INCLUDE="$build/include" -DLIQ_SOURCE="$liq_dir" >"$build/configure.log" 2>&1 ||
  { cat "$build/configure.log" >&2; exit 1; }
cmake --build "$build" -j "${BIOSLOGO_JOBS:-4}"

# ---- the page ----
# Every script is named .js, the extension that every static server serves as JavaScript.
mkdir -p "$out"
cp "$root"/web/page/* "$out/"
cp "$build/engine.js" "$build/engine.wasm" "$out/"
# libimagequant's licence, as it is inside the engine.
cp "$liq_dir/COPYRIGHT" "$out/libimagequant.COPYRIGHT.txt"
# The page in one file, for opening from disk: bioslogo.html, beside the folder's page.
node "$root/web/one-file.mjs" "$out" "$out/bioslogo.html"
echo "page: $out ($(du -sk --exclude=bioslogo.html "$out" | cut -f1) KiB in $(find "$out" -type f ! -name bioslogo.html | wc -l) files)"
echo "one file: $out/bioslogo.html ($(( ($(stat -c %s "$out/bioslogo.html") + 1023) / 1024 )) KiB)"
