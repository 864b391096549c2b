#!/usr/bin/env bash
# Installs what is missing, builds the game and runs it. Options go to the game.
set -euo pipefail
cd "$(dirname "$0")"
bash scripts/install-deps.sh
cmake -S . -B build -DCMAKE_BUILD_TYPE=Release > /dev/null
cmake --build build --target zeva -j "$(nproc)" > /dev/null
exec ./build/zeva "$@"
