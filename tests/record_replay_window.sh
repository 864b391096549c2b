#!/usr/bin/env bash
# A battle played in a real window under Xvfb with xdotool keys (moves, shots, keys
# pressed while shots fly, spaces for helicopter attacks and the waits between
# sorties, and F12 for a picture) is recorded, then replayed headless and in the
# window: each replay must end on the same screen with the same tones, keys and game
# state, byte for byte.
# Usage: record_replay_window.sh PATH_TO_ZEVA
set -euo pipefail

zeva="$1"
if [ -z "${ZEVA_RECORD_UNDER_XVFB:-}" ]; then
  exec env ZEVA_RECORD_UNDER_XVFB=1 xvfb-run -a -s "-screen 0 1024x768x24" bash "$0" "$@"
fi

work=$(mktemp -d)
pid=""
cleanup() {
  [ -n "$pid" ] && kill "$pid" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
fail() {
  echo "record_replay_window: $*" >&2
  [ -s "$work/stderr" ] && sed 's/^/  zeva: /' "$work/stderr" >&2
  exit 1
}

cd "$work"
mkdir pictures
XDG_PICTURES_DIR="$work/pictures" SDL_AUDIODRIVER=dummy "$zeva" --window --scene 1 --record battle.rec --trace played.jsonl \
  --screenshot played.png 2>stderr &
pid=$!

window=""
for _ in $(seq 100); do
  window=$(xdotool search --onlyvisible --name '^ZEVA$' 2>/dev/null | head -n 1) || true
  [ -n "$window" ] && break
  kill -0 "$pid" 2>/dev/null || fail "the game ended before its window opened"
  sleep 0.1
done
[ -n "$window" ] || fail "no window named ZEVA appeared"
xdotool windowfocus --sync "$window" 2>/dev/null || xdotool windowfocus "$window"

keys() { xdotool key --delay 40 "$@"; }
keys Return
sleep 0.3
xdotool type --delay 40 "ANA"
keys Return
xdotool type --delay 40 "BIA"
keys Return
sleep 1.5  # the first sortie is drawn
for turn in $(seq 8); do
  keys period Up Left
  keys Return period comma Up  # fired, and more keys while the shot flies
  [ "$turn" -eq 3 ] && keys F12  # a picture, which the game never sees
  sleep 0.4
  # A helicopter's announcement and its bomb, or the wait after a sortie.
  keys space
  sleep 0.3
  keys space
  sleep 0.2
done
# An Esc may go with the Enter keys a new shot or sortie drops; press it until heard.
for _ in $(seq 10); do
  keys Escape
  for _ in $(seq 10); do
    kill -0 "$pid" 2>/dev/null || break 2
    sleep 0.1
  done
done
kill -0 "$pid" 2>/dev/null && fail "the game was still running after 10 times Esc"
status=0
wait "$pid" || status=$?
pid=""
[ "$status" -eq 0 ] || fail "the game ended with status $status"
tail -n 1 battle.rec | grep -q "^end " || fail "the recording has no end line"

pictures=(pictures/zeva-*.png)
[ -f "${pictures[0]}" ] || fail "F12 saved no picture in XDG_PICTURES_DIR"
[ "$(identify -format %wx%h "${pictures[0]}")" = 640x480 ] || fail "the F12 picture is not 640 x 480"

"$zeva" --headless --replay battle.rec --trace replayed.jsonl --screenshot replayed.png \
  2>stderr || fail "the replay failed"
cmp -s played.png replayed.png || fail "the replay ends on another screen"
cmp -s played.jsonl replayed.jsonl || fail "the replay's tones, keys or state differ"
# In the window, at the recorded pace.
SDL_AUDIODRIVER=dummy "$zeva" --window --replay battle.rec --trace shown.jsonl \
  --screenshot shown.png 2>stderr || fail "the replay in the window failed"
cmp -s played.png shown.png || fail "the replay in the window ends on another screen"
cmp -s played.jsonl shown.jsonl || fail "the replay in the window has other tones, keys or state"
grep -q '"key"' played.jsonl || fail "the game read no keys"
echo "record_replay_window: passed ($(grep -c '"key"' played.jsonl) keys," \
  "$(wc -l <battle.rec) recording lines)"
