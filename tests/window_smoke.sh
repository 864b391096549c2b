#!/usr/bin/env bash
# The real window under Xvfb: through the title and registration into the first sortie,
# whose top line and status panel must be on screen, then Esc must end the program
# with status 0 within a few seconds.
# Usage: window_smoke.sh PATH_TO_ZEVA
set -euo pipefail

zeva="$1"
if [ -z "${ZEVA_SMOKE_UNDER_XVFB:-}" ]; then
  exec env ZEVA_SMOKE_UNDER_XVFB=1 xvfb-run -a -s "-screen 0 1024x768x24" bash "$0" "$@"
fi

work=$(mktemp -d)
pid=""
cleanup() {
  [ -n "$pid" ] && kill "$pid" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
fail() {
  echo "window_smoke: $*" >&2
  [ -s "$work/stderr" ] && sed 's/^/  zeva: /' "$work/stderr" >&2
  exit 1
}

# The colours of the game's palette as ImageMagick's histogram writes them.
blue_bar="#0000AA"
soldier_colours="#00AAAA|#5555FF"  # the active half of the panel

"$zeva" --window 2>"$work/stderr" &
pid=$!

window=""
for _ in $(seq 100); do
  window=$(xdotool search --name '^ZEVA$' 2>/dev/null | head -n 1) || true
  [ -n "$window" ] && break
  kill -0 "$pid" 2>/dev/null || fail "the game ended before its window opened"
  sleep 0.1
done
[ -n "$window" ] || fail "no window named ZEVA appeared"
xdotool windowfocus --sync "$window" 2>/dev/null || xdotool windowfocus "$window"

press() {
  xdotool key --delay 60 "$@"
  sleep 0.3
}
press Return
sleep 0.5
xdotool type --delay 60 "ANA"
press Return
xdotool type --delay 60 "BETO"
press Return
sleep 2  # the first sortie's scene and jets are drawn

# The game's picture: the window's area of the root window, at 640 x 480.
eval "$(xdotool getwindowgeometry --shell "$window")"
import -window root "$work/root.png"
convert "$work/root.png" -crop "${WIDTH}x${HEIGHT}+${X}+${Y}" +repage \
  -filter point -resize '640x480!' "$work/game.png"
colours_in() {  # WIDTHxHEIGHT+X+Y of the game's picture
  convert "$work/game.png" -crop "$1" +repage -format %c histogram:info:-
}
colours_in 640x16+0+0 | grep -q "$blue_bar" ||
  fail "the sortie's top line (blue bar $blue_bar on row 1) is not on screen"
colours_in 640x77+0+374 | grep -q -E "$soldier_colours" ||
  fail "the status panel (rows 374 to 450) shows no soldier's colour"

press Escape
for _ in $(seq 100); do
  kill -0 "$pid" 2>/dev/null || break
  sleep 0.1
done
if kill -0 "$pid" 2>/dev/null; then
  fail "the game was still running 10 s after Esc"
fi
status=0
wait "$pid" || status=$?
pid=""
[ "$status" -eq 0 ] || fail "the game ended with status $status after Esc"
echo "window_smoke: passed"
