#!/usr/bin/env bash
# Builds the browser page into the folder OUT: index.html and every file it loads (the
# engine in WebAssembly, the page's scripts and styles, the colour quantiser), to be served
# by any static server, and bioslogo.html, the same page in one file, which works opened
# from disk. Neither asks any other origin for anything.
#
#   scripts/build-web.sh OUT
#
# Installs Debian's emscripten and node-acorn when they are missing. The WebAssembly build
# lives in build/web (BIOSLOGO_WEB_BUILD overrides it).
set -euo pipefail
if [ $# -ne 1 ]; then
  echo "usage: scripts/build-web.sh OUT" >&2
  exit 2
fi
root="$(cd "$(dirname "$0")/.." && pwd)"
out="$1"
build="${BIOSLOGO_WEB_BUILD:-$root/build/web}"

# ---- tools ----
packages=(emscripten node-acorn nlohmann-json3-dev cmake ninja-build)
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

# ---- the engine in WebAssembly ----
# Only nlohmann/json.hpp is taken from the host's headers: a folder that holds it alone.
mkdir -p "$build/include"
ln -sfn /usr/include/nlohmann "$build/include/nlohmann"
emcmake cmake -S "$root/web" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
  -DJSON_INCLUDE="$build/include" >"$build/configure.log" 2>&1 ||
  { cat "$build/configure.log" >&2; exit 1; }
cmake --build "$build" -j "${BIOSLOGO_JOBS:-4}"

# ---- the colour quantiser ----
( cd "$root/web" &&
  if [ ! -f node_modules/.package-lock.json ] || [ package-lock.json -nt node_modules/.package-lock.json ]; then
    npm ci --no-audit --no-fund --silent
  fi )

# ---- the page ----
# Every script is named .js, the extension that every static server serves as JavaScript.
mkdir -p "$out"
cp "$root"/web/page/* "$out/"
cp "$build/engine.js" "$build/engine.wasm" "$out/"
# The quantiser's module without its source-map comment (the map stays out of the page).
sed '/^\/\/# sourceMappingURL=/d' "$root/web/node_modules/image-q/dist/esm/image-q.mjs" \
  >"$out/image-q.js"
cp "$root/web/node_modules/image-q/LICENSE" "$out/image-q.LICENSE.txt"
# The page in one file, for opening from disk: bioslogo.html, beside the folder's page.
node "$root/web/one-file.mjs" "$out" "$out/bioslogo.html"
echo "page: $out ($(du -sk --exclude=bioslogo.html "$out" | cut -f1) KiB in $(find "$out" -type f ! -name bioslogo.html | wc -l) files)"
echo "one file: $out/bioslogo.html ($(( ($(stat -c %s "$out/bioslogo.html") + 1023) / 1024 )) KiB)"
