#!/usr/bin/env bash
# The computer pilots' decision times in the page's build: builds the page's libraries
# (scripts/web.sh build), links bench/web/pilot_decisions.cpp to them with the page's
# flags and runs it in headless Chromium. Not a test.
# Usage: tests/web/measure_pilot.sh [BUILD_DIR (build-web)] [BATTLES (200)]
set -euo pipefail
# Debian's emscripten finds its own JavaScript modules only there.
export NODE_PATH=/usr/share/nodejs
here="$(cd "$(dirname "$0")" && pwd)"
source_dir="$(cd "$here/../.." && pwd)"
build_dir="$(realpath -m "${1:-$source_dir/build-web}")"
battles="${2:-200}"
[[ "$battles" =~ ^[1-9][0-9]*$ ]] || { echo "measure_pilot.sh: BATTLES must be a whole number above 0" >&2; exit 2; }

mkdir -p "$build_dir"
bash "$source_dir/scripts/web.sh" build "$build_dir" > "$build_dir/measure_pilot.log" 2>&1 ||
  { cat "$build_dir/measure_pilot.log"; exit 1; }
out="$build_dir/pilot"
mkdir -p "$out"
libraries=()
for library in pilot game combat scenes state machine; do
  libraries+=("$build_dir/libzeva_$library.a")
done
# As the page is built: -O3, JavaScript-based exceptions, Asyncify (which instruments
# every function that may reach a wait, the courses' virtual calls among them).
em++ -std=c++20 -O3 -DNDEBUG -Wall -Wextra -Wpedantic -Werror -fexceptions -I"$source_dir" \
  "$source_dir/bench/web/pilot_decisions.cpp" "${libraries[@]}" \
  -sASYNCIFY -sASYNCIFY_STACK_SIZE=65536 -sENVIRONMENT=web -o "$out/pilot_decisions.js"
cat > "$out/index.html" << HTML
<!doctype html>
<meta charset="utf-8">
<script>var Module = {arguments: ['$battles'], print: (line) => console.log(line),
                      printErr: (line) => console.log('error: ' + line)};</script>
<script src="pilot_decisions.js"></script>
HTML
cd "$here"
node measure_pilot.mjs "$out"
