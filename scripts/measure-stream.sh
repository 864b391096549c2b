#!/usr/bin/env bash
# Measures how fast a window's recording grows while the game waits: a host streams the
# very lines it records (and, at a wait for a key, one clock line more), so the growth
# over a few seconds of the real clock is the stream's bytes per second. Waits measured:
# a key loop, a sortie's closing message, an unanswered helicopter announcement, and a
# battle of two computer pilots. Usage: scripts/measure-stream.sh [PATH_TO_ZEVA]
set -euo pipefail
zeva="$(realpath "${1:-build/zeva}")"
if [ -z "${ZEVA_MEASURE_UNDER_XVFB:-}" ]; then
  exec env ZEVA_MEASURE_UNDER_XVFB=1 SDL_AUDIODRIVER=dummy xvfb-run -a \
    -s "-screen 0 1024x768x24" bash "$0" "$zeva"
fi
seconds="${ZEVA_MEASURE_SECONDS:-10}"
work=$(mktemp -d)
pids=()
trap 'for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done; rm -rf "$work"' EXIT
host() {  # OPTIONS...: a window recording to $work/stream.rec
  rm -f "$work/stream.rec"
  "$zeva" --window --record "$work/stream.rec" "$@" > /dev/null 2>&1 &
  pids+=($!)
  window=""
  for _ in $(seq 100); do
    window=$(xdotool search --name '^ZEVA' 2>/dev/null | head -n 1) || true
    [ -n "$window" ] && break
    sleep 0.1
  done
  [ -n "$window" ] || { echo "no window" >&2; exit 1; }
  xdotool windowfocus --sync "$window" 2>/dev/null || true
  sleep 1
}
measure() {  # what the game waits in
  sleep 1
  local b0 b1
  b0=$(stat -c %s "$work/stream.rec")
  sleep "$seconds"
  b1=$(stat -c %s "$work/stream.rec")
  awk -v what="$1" -v b="$((b1 - b0))" -v n="$seconds" \
    'BEGIN {printf "%-32s %8.1f bytes a second\n", what, b / n}'
}
stop() {
  xdotool key Escape
  sleep 0.5
  kill "${pids[-1]}" 2>/dev/null || true
  wait "${pids[-1]}" 2>/dev/null || true
}
register() {
  xdotool key Return
  sleep 0.5
  xdotool type --delay 60 ANA; xdotool key Return
  sleep 0.3
  xdotool type --delay 60 BIA; xdotool key Return
  sleep 2
}

waits="${ZEVA_MEASURE_WAITS:-key sortie helicopter computers}"

if [[ " $waits " == *" key "* ]]; then
  host
  register
  measure "key wait"
  stop
fi

if [[ " $waits " == *" sortie "* ]]; then
  host
  register
  # Up and down until the tank is empty: the sortie ends under a message.
  for _ in $(seq 80); do xdotool key --delay 30 Up Down; done
  sleep 3
  measure "sortie's closing message"
  stop
fi

# Both shots go straight up and miss, turn after turn, until a helicopter is announced
# (its 50 Hz beat in the trace); nobody answers it.
if [[ " $waits " == *" helicopter "* ]]; then
  host --trace "$work/trace.jsonl"
  register
  xdotool key --delay 5 --repeat 180 k; xdotool key Return
  sleep 4
  xdotool key --delay 5 --repeat 180 m; xdotool key Return
  for _ in $(seq 60); do
    sleep 4
    grep -q '"tone":50,' "$work/trace.jsonl" && break
    xdotool key Return
  done
  measure "helicopter announcement"
  stop
fi

if [[ " $waits " == *" computers "* ]]; then
  host --cpu 1 --cpu 2
  # Pointer moves keep the window awake for the computer, which waits for X events
  # otherwise; they are no keys and change nothing in the stream.
  (while :; do xdotool mousemove_relative 1 0; sleep 0.05; done) &
  pids+=($!)
  ZEVA_MEASURE_SECONDS=$((seconds * 6)) measure "two computer pilots"
  kill "${pids[-1]}"
  unset 'pids[-1]'
  stop
fi
