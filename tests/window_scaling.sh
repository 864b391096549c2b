#!/usr/bin/env bash
# The window's picture is sharp: under Xvfb, with and without a window manager, the
# title screen must cover exactly 640 x 480 x factor screen pixels at the expected
# place, each game pixel a square of one colour equal to the headless screenshot's,
# and everything around it black.
# Usage: window_scaling.sh PATH_TO_ZEVA
set -euo pipefail

zeva="$1"
if [ -z "${ZEVA_SCALING_UNDER_XVFB:-}" ]; then
  status=0
  for manager in none openbox; do
    env ZEVA_SCALING_UNDER_XVFB="$manager" xvfb-run -a -s "-screen 0 1920x1080x24" \
      bash "$0" "$@" || status=1
  done
  exit "$status"
fi
manager="$ZEVA_SCALING_UNDER_XVFB"

work=$(mktemp -d)
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  rm -rf "$work"
}
trap cleanup EXIT
fail() {
  echo "window_scaling ($manager): $*" >&2
  [ -s "$work/stderr" ] && sed 's/^/  zeva: /' "$work/stderr" >&2
  exit 1
}

if [ "$manager" = openbox ]; then
  openbox >/dev/null 2>&1 &
  pids+=($!)
  for _ in $(seq 50); do
    xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q window && break
    sleep 0.1
  done
  # Openbox announces itself a moment before it manages new windows' states.
  sleep 1
fi

: >"$work/nothing.txt"
"$zeva" --headless --script "$work/nothing.txt" --screenshot "$work/title.png"

# Each case: the window's expected size, the factor, an optional new size for the
# window (as a player drags it), then the game's arguments. The picture must sit in
# the middle of the window.
check() {
  local expected="$1" factor="$2" resize="$3"
  shift 3
  "$zeva" --mute "$@" 2>"$work/stderr" &
  local pid=$!
  pids+=("$pid")
  local window=""
  for _ in $(seq 200); do
    window=$(xdotool search --onlyvisible --name '^ZEVA$' 2>/dev/null | head -n 1) || true
    [ -n "$window" ] && break
    kill -0 "$pid" 2>/dev/null || fail "$*: the game ended before its window opened"
    sleep 0.1
  done
  [ -n "$window" ] || fail "$*: no window within 20 s"
  # The renderer's setup may replace the first window it opens.
  sleep 1
  window=$(xdotool search --onlyvisible --name '^ZEVA$' | tail -n 1)
  if [ -n "$resize" ]; then
    xdotool windowmove "$window" 0 0 windowsize "$window" ${resize/x/ }
  fi
  # The window settles (mapped, sized, the title drawn) within a few seconds.
  for _ in $(seq 40); do
    sleep 0.25
    picture_problem "$window" "$expected" "$factor" && break
  done
  kill "$pid"
  wait "$pid" 2>/dev/null || true
  [ -z "$problem" ] || fail "$*: $problem"
}

# Sets `problem` to what is wrong, or to nothing when the window shows the title exactly.
problem=""
picture_problem() {
  local window="$1" expected="$2" factor="$3"
  # The window's own pixels (a window manager's frame and its offsets left out).
  timeout 10 import -window "$window" "$work/window.png" 2>/dev/null || { problem="no picture"; return 1; }
  local size
  size=$(identify -format %wx%h "$work/window.png")
  [ "$size" = "$expected" ] || { problem="the window is $size, not $expected"; return 1; }
  local width=$((640 * factor)) height=$((480 * factor))
  local left=$(((${size%x*} - width) / 2)) top=$(((${size#*x} - height) / 2))
  convert "$work/window.png" -crop "${width}x${height}+${left}+${top}" +repage "$work/picture.png"
  [ -f "$work/expected_$factor.png" ] ||
    convert "$work/title.png" -filter point -scale "${width}x${height}" "$work/expected_$factor.png"
  local differing
  differing=$(compare -metric AE "$work/picture.png" "$work/expected_$factor.png" null: 2>&1) || true
  [ "$differing" = "0" ] || { problem="$differing pixels differ from the title at ${factor}x"; return 1; }
  # The rest of the window: black only.
  convert "$work/window.png" -fill black \
    -draw "rectangle $left,$top $((left + width - 1)),$((top + height - 1))" \
    -format %c histogram:info:- >"$work/around.txt"
  if [ "$(wc -l <"$work/around.txt")" -ne 1 ] || ! grep -q "#000000" "$work/around.txt"; then
    problem="something besides black around the picture"
    return 1
  fi
  problem=""
}

check 1920x1080 2 "" # full screen: 1920 x 1080 takes a factor of 2, centred
check 640x480 1 "" --window --scale 1
check 1500x1000 2 1500x1000 --window --scale 1 # dragged larger: still a whole factor
echo "window_scaling ($manager): passed"
