#!/usr/bin/env bash
# Installs what is missing, builds everything and runs every test.
set -euo pipefail
cd "$(dirname "$0")"
bash scripts/install-deps.sh --tests
build="${ZEVA_BUILD_DIR:-build}"
cmake -S . -B "$build" ${ZEVA_CMAKE_ARGS:--DCMAKE_BUILD_TYPE=Release} > /dev/null
# One compile job per core, and per 2 GiB of free memory: a WebSocket unit under the
# sanitizers takes up to 3.
jobs="$(nproc)"
memory_jobs="$(awk '/MemAvailable/ {print int($2 / 2097152)}' /proc/meminfo)"
[ "$memory_jobs" -ge 1 ] && [ "$memory_jobs" -lt "$jobs" ] && jobs="$memory_jobs"
cmake --build "$build" -j "$jobs"
# A test with no time limit of its own fails after 25 minutes rather than hang.
ctest --test-dir "$build" --output-on-failure -j "$(nproc)" --timeout 1500
