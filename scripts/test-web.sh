#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Builds the browser page and drives it in headless Chromium (Debian's) as a person does,
# comparing its downloads and its screen with what the native programs make, and opens the
# one-file page from disk in headless Firefox (Debian's firefox-esr, installed by
# setup-debian.sh; skipped when it is missing, except under CI). Exits 0 only when every test
# passes.
set -euo pipefail
cd "$(dirname "$0")/.."
root="$(pwd)"

packages=(chromium)
command -v node >/dev/null 2>&1 || packages+=(nodejs)
command -v npm >/dev/null 2>&1 || packages+=(npm)
# shellcheck source=install-packages.sh
source "$root/scripts/install-packages.sh"
install_packages "${packages[@]}"

echo "=== native programs"
cmake --preset default >/dev/null
cmake --build --preset default -j "${BIOSLOGO_JOBS:-4}" --target bioslogo biostool

echo "=== page"
page="$root/build/web-page"
bash scripts/build-web.sh "$page"

echo "=== page tests"
cd tests/web
# playwright-core drives the installed Chromium and puppeteer-core the installed Firefox; they
# download no browser of their own. The packages are installed again when the lock file is
# newer than what npm installed.
if [ ! -f node_modules/.package-lock.json ] || [ package-lock.json -nt node_modules/.package-lock.json ]; then
  PLAYWRIGHT_SKIP_BROWSER_DOWNLOAD=1 PUPPETEER_SKIP_DOWNLOAD=1 npm ci --no-audit --no-fund --silent
fi
# A test that hangs fails after ten minutes instead of holding the run, and a test file ends
# when its tests have ended, whatever it left open.
BIOSLOGO_WEB_PAGE="$page" BIOSLOGO_NATIVE_BUILD="$root/build/default" CHROMIUM=/usr/bin/chromium \
  FIREFOX=/usr/bin/firefox-esr node --test --test-concurrency=1 --test-timeout=600000 --test-force-exit ./*.test.mjs
