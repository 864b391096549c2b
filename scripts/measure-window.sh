#!/usr/bin/env bash
# Measures the real window under Xvfb: the CPU use while a key loop waits, and the time
# from Esc in the key loop to the end of the program (the exit sequence).
# Usage: scripts/measure-window.sh [PATH_TO_ZEVA]
set -euo pipefail
zeva="${1:-build/zeva}"
if [ -z "${ZEVA_MEASURE_UNDER_XVFB:-}" ]; then
  exec env ZEVA_MEASURE_UNDER_XVFB=1 xvfb-run -a -s "-screen 0 1024x768x24" bash "$0" "$@"
fi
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
xdotool key Return; sleep 0.5
xdotool type --delay 60 ANA; xdotool key Return
xdotool type --delay 60 BETO; xdotool key Return
sleep 3
ticks() { awk '{print $14 + $15}' "/proc/$pid/stat"; }
hertz=$(getconf CLK_TCK)
seconds=10
before=$(ticks)
sleep "$seconds"
after=$(ticks)
echo "waiting in a key loop: $(( (after - before) * 100 / hertz / seconds ))% of a core" \
  "($(( after - before )) ticks of 1/${hertz} s in ${seconds} s)"
start=$(date +%s%N)
xdotool key Escape
while kill -0 "$pid" 2>/dev/null; do sleep 0.005; done
end=$(date +%s%N)
echo "Esc to the end of the program: $(( (end - start) / 1000000 )) ms"
