#!/usr/bin/env bash
# Measures a network game's windows under Xvfb while they wait: the share of a core of
# the host, the guest and the watcher, each over the same seconds, with a relay of its
# own on loopback: the host alone at the title, then all three at the title, in soldier
# 1's turn (the host's key loop) and in soldier 2's (the host waits for his guest).
# Usage: scripts/measure-network-windows.sh [PATH_TO_ZEVA [PATH_TO_ZEVA_SERVER]]
set -euo pipefail
zeva="${1:-build/zeva}"
server="${2:-build/zeva-server}"
if [ -z "${ZEVA_MEASURE_UNDER_XVFB:-}" ]; then
  exec env ZEVA_MEASURE_UNDER_XVFB=1 xvfb-run -a -s "-screen 0 2048x1024x24" bash "$0" "$@"
fi
seconds="${ZEVA_MEASURE_SECONDS:-30}"
work=$(mktemp -d)
pids=()
trap 'kill "${pids[@]}" 2>/dev/null || true; rm -rf "$work"' EXIT
export SDL_AUDIODRIVER=dummy XDG_STATE_HOME="$work/state"

"$server" --listen 127.0.0.1:0 > "$work/relay.out" 2>/dev/null &
pids+=($!)
for _ in $(seq 100); do grep -q listening "$work/relay.out" 2>/dev/null && break; sleep 0.05; done
port=$(sed -n 's/.*:\([0-9]*\)$/\1/p' "$work/relay.out")

window_of() {  # a window titled ZEVA that is none of the ones named
  local window=""
  for _ in $(seq 100); do
    window=$(xdotool search --onlyvisible --name '^ZEVA' 2>/dev/null | grep -vxF -e none "${@/#/-e}" |
      head -n 1) || true
    [ -n "$window" ] && break
    sleep 0.1
  done
  echo "$window"
}
"$zeva" --window --scale 1 --scene 1 --host "ws://127.0.0.1:$port" > "$work/host.out" 2>/dev/null &
host=$!
pids+=($host)
for _ in $(seq 100); do grep -q '^ws://' "$work/host.out" 2>/dev/null && break; sleep 0.1; done
url=$(grep -m1 '^ws://' "$work/host.out")
host_window=$(window_of)

cpu_ns() { cat /proc/"$1"/task/*/schedstat | awk '{sum += $1} END {printf "%.0f\n", sum}'; }
measure() {  # what they wait in, then the processes
  local what="$1"
  shift
  sleep 1
  local before=() after=()
  for pid in "$@"; do before+=("$(cpu_ns "$pid")"); done
  sleep "$seconds"
  for pid in "$@"; do after+=("$(cpu_ns "$pid")"); done
  local line names=(host guest watcher)
  line=$(printf '%-26s' "$what")
  for i in "${!before[@]}"; do
    line+=$(awk -v who="${names[$i]}" -v t="$((after[i] - before[i]))" -v n="$seconds" \
      'BEGIN {printf "  %s %.3f %%", who, 100 * t / 1e9 / n}')
  done
  echo "$line of a core"
}
measure "host alone at the title" "$host"

"$zeva" --window --scale 1 --join "$url" 2>/dev/null &
guest=$!
pids+=($guest)
guest_window=$(window_of "$host_window")
xdotool windowmove "$guest_window" 660 0
"$zeva" --window --scale 1 --watch "$url" 2>/dev/null &
watcher=$!
pids+=($watcher)
watcher_window=$(window_of "$host_window" "$guest_window")
xdotool windowmove "$watcher_window" 1320 0
measure "all three at the title" "$host" "$guest" "$watcher"

xdotool windowfocus --sync "$host_window"
xdotool key --delay 60 Return; xdotool type --delay 60 ANA; xdotool key --delay 60 Return
sleep 0.5
xdotool windowfocus --sync "$guest_window"
xdotool type --delay 60 BIA; xdotool key --delay 60 Return
sleep 3
measure "soldier 1's turn" "$host" "$guest" "$watcher"
xdotool windowfocus --sync "$host_window"
xdotool key Return  # soldier 1 fires
sleep 8
measure "soldier 2's turn" "$host" "$guest" "$watcher"
