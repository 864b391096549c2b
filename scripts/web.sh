#!/usr/bin/env bash
# The game on a web page.
#   scripts/web.sh [PORT]          installs emscripten if missing, builds the page in
#                                  build-web/site/ and serves it on 127.0.0.1:PORT (8000)
#   scripts/web.sh build [DIR]     only builds, in DIR (build-web); the page is DIR/site/
#   scripts/web.sh deps [--tests]  only installs what the build (and the browser tests) need
set -euo pipefail
source_dir="$(cd "$(dirname "$0")/.." && pwd)"
# Debian's emscripten finds its own JavaScript modules only there.
export NODE_PATH=/usr/share/nodejs

install_deps() {
  # The font, and for the icon tool built for this machine a compiler and libpng.
  local packages=(emscripten g++ libpng-dev console-data)
  [ "${1:-}" = "--tests" ] && packages+=(chromium)
  local missing=()
  for package in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed" ||
      missing+=("$package")
  done
  if [ ${#missing[@]} -gt 0 ]; then
    local sudo=""
    [ "$(id -u)" -ne 0 ] && sudo="sudo"
    echo "Installing: ${missing[*]}"
    $sudo env DEBIAN_FRONTEND=noninteractive apt-get update -qq
    # One package at a time: asked together with Chromium, apt may try to replace a
    # Node that did not come from Debian.
    for package in "${missing[@]}"; do
      $sudo env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "$package"
    done
  fi
  command -v node > /dev/null || { echo "scripts/web.sh: node is missing" >&2; return 1; }
  if [ "${1:-}" = "--tests" ]; then
    local modules="$source_dir/tests/web/node_modules"
    if [ ! -d "$modules/puppeteer-core" ] ||
       [ "$source_dir/tests/web/package-lock.json" -nt "$modules/.package-lock.json" ]; then
      (cd "$source_dir/tests/web" && npm ci --no-audit --no-fund --loglevel=error)
    fi
  fi
}

build() {
  local dir="${1:-$source_dir/build-web}"
  emcmake cmake -S "$source_dir" -B "$dir" -DCMAKE_BUILD_TYPE=Release > /dev/null
  cmake --build "$dir" -j "${ZEVA_JOBS:-8}"
}

case "${1:-}" in
  deps)
    install_deps "${2:-}"
    ;;
  build)
    build "${2:-}"
    ;;
  *)
    port="${1:-8000}"
    install_deps
    build
    exec node "$source_dir/web/serve.mjs" "$source_dir/build-web/site" "$port"
    ;;
esac
