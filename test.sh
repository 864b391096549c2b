#!/usr/bin/env bash
# Installs what is missing, builds everything and runs every test.
set -euo pipefail
cd "$(dirname "$0")"
bash scripts/install-deps.sh --tests
build="${ZEVA_BUILD_DIR:-build}"
cmake -S . -B "$build" ${ZEVA_CMAKE_ARGS:--DCMAKE_BUILD_TYPE=Release} > /dev/null
cmake --build "$build" -j "$(nproc)"
ctest --test-dir "$build" --output-on-failure -j "$(nproc)"
