#!/usr/bin/env bash
# Measures the real window under Xvfb: the share of a core and the context switches
# while the game waits for a key at the title, at the registration, in a key loop and
# under a sortie's closing message; the threads; the peak resident memory; and the time
# from Esc to the end of the program (the exit sequence). The latency of a key from the X
# server to the game's read is build/bench_window_latency's.
# Usage: scripts/measure-window.sh [PATH_TO_ZEVA]   (SDL_RENDER_DRIVER picks a renderer)
set -euo pipefail
zeva="${1:-build/zeva}"
if [ -z "${ZEVA_MEASURE_UNDER_XVFB:-}" ]; then
  exec env ZEVA_MEASURE_UNDER_XVFB=1 xvfb-run -a -s "-screen 0 1024x768x24" bash "$0" "$@"
fi
seconds="${ZEVA_MEASURE_SECONDS:-10}"
"$zeva" --window 2>/dev/null &
pid=$!
trap 'kill "$pid" 2>/dev/null || true' EXIT
window=""
for _ in $(seq 100); do
  window=$(xdotool search --name '^ZEVA$' 2>/dev/null | head -n 1) || true
  [ -n "$window" ] && break
  sleep 0.1
done
[ -n "$window" ] || { echo "no window" >&2; exit 1; }
xdotool windowfocus --sync "$window" 2>/dev/null || true
cpu_ns() { cat /proc/"$pid"/task/*/schedstat | awk '{sum += $1} END {printf "%.0f\n", sum}'; }
# Every thread's, the audio driver's too.
switches() { cat /proc/"$pid"/task/*/status | awk '/ctxt_switches/ {sum += $2} END {print sum}'; }
measure() {  # what the game waits in
  sleep 1
  local t0 s0 t1 s1
  t0=$(cpu_ns); s0=$(switches)
  sleep "$seconds"
  t1=$(cpu_ns); s1=$(switches)
  awk -v what="$1" -v t="$((t1 - t0))" -v s="$((s1 - s0))" -v n="$seconds" \
    'BEGIN {printf "%-26s %6.3f %% of a core, %6.1f context switches a second\n", what, 100 * t / 1e9 / n, s / n}'
  if [ -n "${ZEVA_MEASURE_SHOTS:-}" ]; then
    import -window root "$ZEVA_MEASURE_SHOTS/${1// /_}.png"
  fi
}
measure "title"
xdotool key Return
measure "registration"
xdotool type --delay 60 ANA; xdotool key Return
xdotool type --delay 60 BETO; xdotool key Return
sleep 2
measure "key loop"
# Up and down until the tank is empty: the sortie ends under a message.
for _ in $(seq 80); do xdotool key --delay 30 Up Down; done
sleep 3
measure "sortie's closing message"
echo "threads: $(awk '/^Threads/ {print $2}' "/proc/$pid/status")"
echo "peak resident memory: $(awk '/^VmHWM/ {printf "%.1f MiB", $2 / 1024}' "/proc/$pid/status")"
xdotool key space
sleep 3
start=$(date +%s%N)
xdotool key Escape
while kill -0 "$pid" 2>/dev/null; do sleep 0.005; done
end=$(date +%s%N)
echo "Esc to the end of the program: $(( (end - start) / 1000000 )) ms"
