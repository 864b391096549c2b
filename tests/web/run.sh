#!/usr/bin/env bash
# The browser tests: builds the page with emscripten in BUILD_DIR and plays it in
# headless Chromium against the native binary. Exits 77 (skipped) when a tool is missing.
# Usage: tests/web/run.sh NATIVE_ZEVA BUILD_DIR
set -euo pipefail
native="$1"
build_dir="$2"
here="$(cd "$(dirname "$0")" && pwd)"
source_dir="$(cd "$here/../.." && pwd)"
chromium="${ZEVA_CHROMIUM:-/usr/bin/chromium}"

skip() {
  echo "browser tests skipped: $1 (bash scripts/web.sh deps --tests installs it)"
  exit 77
}
command -v em++ > /dev/null || skip "emscripten (em++) is missing"
command -v node > /dev/null || skip "node is missing"
[ -x "$chromium" ] || skip "Chromium ($chromium) is missing"
[ -d "$here/node_modules/puppeteer-core" ] || skip "puppeteer-core is not installed in tests/web"
command -v convert > /dev/null || skip "ImageMagick (convert) is missing"

bash "$source_dir/scripts/web.sh" build "$build_dir" > "$build_dir.log" 2>&1 ||
  { cat "$build_dir.log"; exit 1; }
cd "$here"
ZEVA_SITE="$build_dir/site" ZEVA_NATIVE="$native" ZEVA_SERVER="$(dirname "$native")/zeva-server" \
  ZEVA_CHROMIUM="$chromium" \
  node --test browser.test.mjs real_time.test.mjs
