#!/usr/bin/env bash
# Installs what is missing, builds the game and runs it. Options go to the game.
set -euo pipefail
cd "$(dirname "$0")"
bash scripts/install-deps.sh
echo "Configuring the build in build/ ..."
cmake -S . -B build -DCMAKE_BUILD_TYPE=Release > /dev/null
echo "Building the game (the first build takes a minute or two) ..."
# CMake's own lines ("[ 42%] Building ...") show how far it has got.
cmake --build build --target zeva -j "$(nproc)" 2>&1 | grep --line-buffered -E '^\[ *[0-9]+%\]' || true
# After a failure, once more in full, to show the errors.
cmake --build build --target zeva > /dev/null 2>&1 || { cmake --build build --target zeva; exit 1; }
exec ./build/zeva "$@"
