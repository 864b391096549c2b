#!/usr/bin/env bash
# Installs the Debian packages the game needs to build, run and test, when missing.
set -euo pipefail
packages=(g++ cmake make pkg-config libsdl2-dev libx11-dev libpng-dev zlib1g-dev libgtest-dev
          libbenchmark-dev console-data libboost-dev libssl-dev libhiredis-dev)
if [ "${1:-}" = "--tests" ]; then
  packages+=(xvfb xauth xdotool imagemagick openbox x11-utils desktop-file-utils lintian
             dpkg-dev man-db python3 haproxy openssl systemd redis-server)
fi
if [ "${1:-}" = "--fuzz" ]; then
  packages+=(clang libclang-rt-14-dev)
fi
missing=()
for package in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed" ||
    missing+=("$package")
done
if [ "${1:-}" = "--tests" ]; then
  # The browser tests' tools: emscripten, Chromium and puppeteer-core. Without them
  # those tests are skipped with a message; CI must have them.
  bash "$(dirname "$0")/web.sh" deps --tests || [ "${CI:-}" != "true" ] ||
    { echo "CI needs the browser tests' tools" >&2; exit 1; }
fi
[ ${#missing[@]} -eq 0 ] && exit 0
sudo=""
[ "$(id -u)" -ne 0 ] && sudo="sudo"
echo "Installing: ${missing[*]}"
$sudo env DEBIAN_FRONTEND=noninteractive apt-get update -qq
$sudo env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "${missing[@]}"
