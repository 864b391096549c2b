#!/usr/bin/env bash
# Builds the fuzz targets with clang (libFuzzer, AddressSanitizer, UBSan) in build-fuzz/,
# replays the kept findings, then fuzzes every target at once for SECONDS each (default
# 60). Fails on any finding; the inputs that found it are left in build-fuzz/findings/.
# A new finding, once fixed, belongs in fuzz/regressions/TARGET/.
#   scripts/fuzz.sh [SECONDS] [TARGET...]
set -euo pipefail
cd "$(dirname "$0")/.."
seconds="${1:-60}"
shift || true
bash scripts/install-deps.sh --fuzz
build="${ZEVA_FUZZ_BUILD_DIR:-build-fuzz}"
cmake -S . -B "$build" -DZEVA_FUZZ=ON -DCMAKE_CXX_COMPILER=clang++ \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo > /dev/null

targets=("$@")
if [ ${#targets[@]} -eq 0 ]; then
  for source in fuzz/*_fuzzer.cpp; do
    name="$(basename "$source" .cpp)"
    targets+=("${name%_fuzzer}")
  done
fi
# Only the fuzz targets: the rest of the program is not built for libFuzzer.
cmake --build "$build" -j "$(nproc)" --target "${targets[@]/%/_fuzzer}"

findings="$build/findings"
rm -rf "$findings" "$build/corpus"
mkdir -p "$findings"
# Long enough for the slowest whole game of 4000 keys under the sanitizers.
options=(-max_len=4096 -timeout=60 -rss_limit_mb=2048 -print_final_stats=1)
pids=()
for target in "${targets[@]}"; do
  mkdir -p "$build/corpus/$target" "$findings/$target"
  inputs=(fuzz/seeds/"$target")
  [ -d fuzz/regressions/"$target" ] && inputs+=(fuzz/regressions/"$target")
  (
    # Every kept finding once, then the fuzzing, which starts from the seeds and them.
    if [ -d fuzz/regressions/"$target" ] && [ -n "$(ls -A fuzz/regressions/"$target")" ]; then
      "$build/${target}_fuzzer" "${options[@]}" fuzz/regressions/"$target"/*
    fi
    "$build/${target}_fuzzer" "${options[@]}" -max_total_time="$seconds" \
      -artifact_prefix="$findings/$target/" "$build/corpus/$target" "${inputs[@]}"
  ) > "$findings/$target.log" 2>&1 &
  pids+=($!)
done

failed=0
for i in "${!targets[@]}"; do
  target="${targets[$i]}"
  if wait "${pids[$i]}"; then
    echo "fuzz $target: $(grep -h 'stat::number_of_executed_units' "$findings/$target.log" | tail -1 | awk '{print $2}') runs, no finding"
  else
    failed=1
    echo "fuzz $target: FINDING (log $findings/$target.log)"
    grep -h -E "ERROR|SUMMARY|broken promise|Test unit written" "$findings/$target.log" | head -8
  fi
done
exit "$failed"
