#!/usr/bin/env bash
# The performance suite. Builds a Release build with the benchmarks and prints, as
# Markdown tables: every benchmark's median; the headless speed of a long scripted battle
# and of a random-key run (game time, the trace's last time, over CPU time); peak
# resident memory headless and in a window under Xvfb; and a profile's top entries.
#
# Usage: scripts/bench-suite.sh [BUILD_DIR] [BEFORE_BUILD_DIR]
#   BUILD_DIR         default build-bench; configured as Release and built with -j${JOBS:-8}
#   BEFORE_BUILD_DIR  an earlier build (its zeva and bench_* binaries), for a "before" column
# REPETITIONS (default 5) sets the benchmark repetitions, RUNS (default 10) the headless runs.
set -euo pipefail

# The window's peak memory, measured inside Xvfb: through the title and the names into
# the first sortie, a few flight keys and a shot, then Esc.
if [ "${1:-}" = "--window-memory" ]; then
  zeva="$2"
  out="$3"
  /usr/bin/time -v -o "$out" "$zeva" --window 2>/dev/null &
  timer=$!
  window=""
  for _ in $(seq 100); do
    window=$(xdotool search --name '^ZEVA$' 2>/dev/null | head -n 1) || true
    [ -n "$window" ] && break
    sleep 0.1
  done
  [ -n "$window" ] || { echo "no window" >&2; kill "$timer" 2>/dev/null; exit 1; }
  xdotool windowfocus --sync "$window" 2>/dev/null || true
  xdotool key Return; sleep 0.5
  xdotool type --delay 60 ANA; xdotool key Return
  xdotool type --delay 60 BETO; xdotool key Return
  sleep 2
  for key in period period Up Up Left Return; do xdotool key "$key"; sleep 0.3; done
  sleep 3
  xdotool key Escape
  wait "$timer" || true
  exit 0
fi

root="$(cd "$(dirname "$0")/.." && pwd)"
build="$(realpath -m "${1:-$root/build-bench}")"
before="${2:+$(realpath -m "$2")}"
repetitions="${REPETITIONS:-5}"
runs="${RUNS:-10}"

cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release -DZEVA_BENCHMARKS=ON >/dev/null
cmake --build "$build" -j"${JOBS:-8}" >/dev/null
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
python3 "$root/scripts/make-key-script.py" battle 1 4000 >"$work/battle.txt"
python3 "$root/scripts/make-key-script.py" random 1987 4000 >"$work/random.txt"

echo "Cores: $(nproc). Build: $build (Release)${before:+, before: $before}."
echo

# Benchmark medians, one "name,time unit" line each.
medians() {
  local dir="$1" bench
  for bench in "$dir"/bench_*; do
    [ -x "$bench" ] || continue
    "$bench" --benchmark_repetitions="$repetitions" --benchmark_report_aggregates_only=true \
      --benchmark_format=csv 2>/dev/null |
      awk -F, '$1 ~ /_median"$/ { gsub(/"/, "", $1); sub(/_median$/, "", $1); gsub(/"/, "", $5);
                                  us = $3 / ($5 == "ns" ? 1000 : $5 == "ms" ? 0.001 : 1);
                                  printf "%s,%s µs\n", $1, us < 10 ? sprintf("%.2f", us) : us < 1000 ? sprintf("%.1f", us) : sprintf("%.0f", us) }'
  done
}
medians "$build" >"$work/after.csv"
if [ -n "$before" ]; then medians "$before" >"$work/before.csv"; else : >"$work/before.csv"; fi
echo "| benchmark | before | after |"
echo "|---|---|---|"
while IFS=, read -r name time; do
  old=$(awk -F, -v n="$name" '$1 == n { print $2 }' "$work/before.csv")
  echo "| $name | ${old:--} | $time |"
done <"$work/after.csv"
echo

# CPU seconds of one run, the least of $runs (the run least disturbed by the rest of the
# machine): perf's task clock, or /usr/bin/time.
cpu_seconds() {
  if perf stat -x, -e task-clock -r 1 true >/dev/null 2>&1; then
    local samples=()
    for _ in $(seq "$runs"); do
      samples+=("$(perf stat -x, -e task-clock "$@" 2>&1 >/dev/null | awk -F, '/task-clock/ { print $1 / 1000 }')")
    done
    printf '%s\n' "${samples[@]}" | sort -g | head -n 1
  else
    /usr/bin/time -f "%U %S" "$@" 2>&1 >/dev/null | tail -n 1 | awk '{ print $1 + $2 }'
  fi
}

# Game seconds: the trace's last time, in speaker units of 2048/1193182 s.
game_seconds() {
  tail -n 1 "$1" | sed -E 's/^\{"t":([0-9.]+).*/\1/' | awk '{ printf "%.1f", $1 * 2048 / 1193182 }'
}

headless_rows() {
  local label="$1" zeva="$2" name game traced bare rss
  for name in battle random; do
    "$zeva" --headless --clock 09:30:00 --script "$work/$name.txt" --trace "$work/$name.jsonl"
    game=$(game_seconds "$work/$name.jsonl")
    traced=$(cpu_seconds "$zeva" --headless --clock 09:30:00 --script "$work/$name.txt" \
      --trace "$work/again.jsonl")
    bare=$(cpu_seconds "$zeva" --headless --clock 09:30:00 --script "$work/$name.txt")
    rss=$(/usr/bin/time -v "$zeva" --headless --clock 09:30:00 --script "$work/$name.txt" \
      --trace "$work/again.jsonl" 2>&1 >/dev/null | awk -F': ' '/Maximum resident/ { printf "%.1f", $2 / 1024 }')
    awk -v l="$label" -v n="$name" -v g="$game" -v t="$traced" -v b="$bare" -v r="$rss" 'BEGIN {
      printf "| %s | %s | %s s | %.3f s | %.0fx | %.3f s | %.0fx | %s MiB |\n", l, n, g, t, g / t, b, g / b, r }'
  done
}
echo "| build | run | game time | CPU, trace written | speed | CPU, no trace | speed | peak RSS |"
echo "|---|---|---|---|---|---|---|---|"
[ -z "$before" ] || headless_rows before "$before/zeva"
headless_rows after "$build/zeva"
echo
echo "battle: scripts/make-key-script.py battle 1 4000; random: scripts/make-key-script.py random 1987 4000;"
echo "both run as zeva --headless --clock 09:30:00 --script FILE [--trace FILE]; CPU is the least of $runs runs."
echo

if command -v xvfb-run >/dev/null && command -v xdotool >/dev/null; then
  for label in ${before:+before} after; do
    dir="$build"
    [ "$label" = before ] && dir="$before"
    xvfb-run -a -s "-screen 0 1024x768x24" bash "$0" --window-memory "$dir/zeva" "$work/window.txt" ||
      true
    rss=$(awk -F': ' '/Maximum resident/ { printf "%.1f", $2 / 1024 }' "$work/window.txt" 2>/dev/null)
    echo "Peak RSS in a window under Xvfb ($label): ${rss:-not measured} MiB"
  done
  echo
fi

if perf record -o "$work/perf.data" -g "$build/zeva" --headless --clock 09:30:00 \
  --script "$work/random.txt" --trace "$work/again.jsonl" >/dev/null 2>&1; then
  echo "Profile of the random-key run (perf record -g; perf report --no-children), top entries:"
  echo
  echo "| share | function |"
  echo "|---|---|"
  perf report -i "$work/perf.data" --no-children --stdio 2>/dev/null |
    awk '/^ +[0-9.]+%/ { share = $1; $1 = $2 = $3 = $4 = ""; sub(/^ +/, ""); printf "| %s | `%s` |\n", share, $0 }' |
    head -n 15
fi
