#!/usr/bin/env bash
# Two windows under Xvfb play through a relay of the test's own: the host types the
# title and soldier 1's keys in his window, the guest soldier 2's in his; both end on
# the same screen, tones, keys and state, and the guest's recording is the host's.
# Usage: network_windows.sh PATH_TO_ZEVA PATH_TO_ZEVA_SERVER
set -euo pipefail

zeva="$1"
server="$2"
if [ -z "${ZEVA_NETWORK_UNDER_XVFB:-}" ]; then
  exec env ZEVA_NETWORK_UNDER_XVFB=1 xvfb-run -a -s "-screen 0 1600x800x24" bash "$0" "$@"
fi

work=$(mktemp -d)
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  [ -n "${ZEVA_KEEP:-}" ] || rm -rf "$work"
}
trap cleanup EXIT
fail() {
  echo "network_windows: $*" >&2
  for side in host guest; do
    [ -s "$work/$side.err" ] && sed "s/^/  $side: /" "$work/$side.err" >&2
  done
  exit 1
}

cd "$work"
"$server" --listen 127.0.0.1:0 > relay.out &
pids+=($!)
for _ in $(seq 100); do grep -q listening relay.out 2>/dev/null && break; sleep 0.05; done
port=$(sed -n 's/.*:\([0-9]*\)$/\1/p' relay.out)
[ -n "$port" ] || fail "the relay did not start"

export SDL_AUDIODRIVER=dummy XDG_STATE_HOME="$work/state"
"$zeva" --window --scale 1 --scene 1 --host "ws://127.0.0.1:$port" --trace host.jsonl --record host.rec \
  --screenshot host.png > host.out 2> host.err &
host=$!
pids+=($host)
url=""
for _ in $(seq 100); do
  url=$(grep -m1 '^ws://' host.out 2>/dev/null) || true
  [ -n "$url" ] && break
  sleep 0.1
done
[ -n "$url" ] || fail "the host printed no join address"
code="${url##*/}"
"$zeva" --window --scale 1 --join "$url" --trace guest.jsonl --record guest.rec \
  --screenshot guest.png > guest.out 2> guest.err &
guest=$!
pids+=($guest)

# Both windows bear the room's code; the guest's says who he is.
window_named() {
  local window=""
  for _ in $(seq 100); do
    window=$(xdotool search --onlyvisible --name "$1" 2>/dev/null | head -n 1) || true
    [ -n "$window" ] && break
    sleep 0.1
  done
  [ -n "$window" ] || fail "no window titled '$1' for $2"
  echo "$window"
}
for _ in $(seq 100); do grep -q 'has joined' host.err 2>/dev/null && break; sleep 0.1; done
host_window=$(window_named "^ZEVA - $code" host)
guest_window=$(window_named "^ZEVA - you fly soldier 2, room $code\$" guest)
xdotool windowmove "$guest_window" 700 0
on() {
  local window="$1"
  shift
  xdotool windowfocus --sync "$window" 2>/dev/null || xdotool windowfocus "$window"
  xdotool "$@"
}

# Until the guest takes his seat at his first request, the computer holds it.
[ "$(xdotool getwindowname "$host_window")" = "ZEVA - $code - the guest has joined and flies soldier 2 from his next turn" ] ||
  fail "the host's title bar does not tell who flies soldier 2"
on "$host_window" key --delay 60 Return
sleep 0.3
on "$host_window" type --delay 60 "ANA"
on "$host_window" key --delay 60 Return
sleep 0.5  # soldier 2's name is the guest's
on "$guest_window" type --delay 80 "BIA"
on "$guest_window" key --delay 80 Return
sleep 1.5  # the first sortie is drawn
[ "$(xdotool getwindowname "$host_window")" = "ZEVA - $code - the guest flies soldier 2" ] ||
  fail "the host's title bar does not show that the guest has his seat"
on "$host_window" key --delay 60 period period Left Return
sleep 2
# The guest moves and turns; the host's Esc then leaves, even in the guest's turn.
on "$guest_window" key --delay 80 comma Right
sleep 1
# Now and then a helicopter takes a turn: the guest's Space ends his, the host's Esc
# leaves in the host's own time.
for _ in $(seq 20); do
  xdotool getwindowname "$host_window" > /dev/null 2>&1 || break
  on "$guest_window" key space 2>/dev/null || true
  sleep 0.3
  xdotool getwindowname "$host_window" > /dev/null 2>&1 || break
  on "$host_window" key Escape 2>/dev/null || true
  sleep 0.5
done

wait "$host" || fail "the host ended with status $?"
# The guest's window keeps the end's word in its title until he presses a key.
told=""
for _ in $(seq 100); do
  told=$(xdotool getwindowname "$guest_window" 2>/dev/null) || true
  case "$told" in *"the host has ended the game"*) break ;; esac
  sleep 0.1
done
case "$told" in *"the host has ended the game"*) ;; *) fail "the guest's title does not tell the end: $told" ;; esac
on "$guest_window" key Return
wait "$guest" || fail "the guest ended with status $?"
grep -q '"name":"BIA"' host.jsonl || fail "soldier 2 is not the guest"
cmp -s host.rec guest.rec || fail "the guest's recording is not the host's"
cmp -s host.png guest.png || fail "the last screens differ"
[ "$(tail -n 1 host.jsonl)" = "$(tail -n 1 guest.jsonl)" ] || fail "the end states differ"
cmp -s host.jsonl guest.jsonl || fail "the traces differ"
echo "network_windows: two windows played one battle"
