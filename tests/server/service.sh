#!/usr/bin/env bash
# The relay's service: installed where Debian looks, its unit checks out with systemd,
# listens on loopback only and serves the installed page, keeps its hardening
# (systemd-analyze's exposure at most 1.1), and the relay's manual page formats without
# warnings and names every option of --help.
# Usage: service.sh BUILD_DIR
set -euo pipefail
build="$1"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() {
  echo "service: $*" >&2
  exit 1
}

DESTDIR="$work/root" cmake --install "$build" --prefix /usr >"$work/install.log" 2>&1 || {
  cat "$work/install.log" >&2
  fail "the install failed"
}
unit="$work/root/lib/systemd/system/zeva-server.service"
for file in usr/games/zeva-server usr/share/man/man6/zeva-server.6.gz \
  lib/systemd/system/zeva-server.service usr/share/doc/zeva-server/zeva-relays.cfg; do
  [ -f "$work/root/$file" ] || fail "$file is not installed"
done
site="$work/root/usr/share/zeva/site"
[ -d "$site" ] || fail "the page's folder is not installed"

exec_start=$(sed -n 's/^ExecStart=//p' "$unit")
[ "${exec_start%% *}" = /usr/games/zeva-server ] || fail "ExecStart runs '$exec_start'"
# Loopback unless the administrator says otherwise.
case "$exec_start" in
  *"--listen 127.0.0.1:"*) ;;
  *) fail "the unit does not listen on loopback: $exec_start" ;;
esac
case "$exec_start" in
  *"--site /usr/share/zeva/site"*) ;;
  *) fail "the unit does not serve the installed page: $exec_start" ;;
esac
for setting in DynamicUser=yes NoNewPrivileges=yes ProtectSystem=strict PrivateTmp=yes \
  CapabilityBoundingSet=; do
  grep -qx "$setting" "$unit" || fail "the unit lacks $setting"
done

# systemd checks the unit with the built relay in the installed one's place.
sed "s|^ExecStart=/usr/games/zeva-server|ExecStart=$work/root/usr/games/zeva-server|" "$unit" \
  >"$work/zeva-server.service"
systemd-analyze verify --man=no "$work/zeva-server.service" >"$work/verify.txt" 2>&1 || {
  cat "$work/verify.txt" >&2
  fail "systemd-analyze verify finds faults"
}
[ ! -s "$work/verify.txt" ] || { cat "$work/verify.txt" >&2; fail "systemd-analyze verify warns"; }
systemd-analyze security --offline=yes --threshold=11 "$work/zeva-server.service" \
  >"$work/security.txt" 2>&1 || {
  cat "$work/security.txt" >&2
  fail "the unit's exposure is above 1.1"
}
tail -n 1 "$work/security.txt"

# The unit's command line starts the relay (on a free port here).
"$work/root/usr/games/zeva-server" --listen 127.0.0.1:0 --site "$site" >"$work/relay.txt" &
relay=$!
for _ in $(seq 50); do
  grep -q "listening on 127.0.0.1:" "$work/relay.txt" && break
  sleep 0.1
done
kill "$relay"
wait "$relay" || fail "the installed relay did not stop cleanly on SIGTERM"
grep -q "listening on 127.0.0.1:" "$work/relay.txt" || fail "the installed relay did not start"

LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -E UTF-8 -l \
  "$work/root/usr/share/man/man6/zeva-server.6.gz" 2>"$work/man.txt" >/dev/null ||
  fail "the manual page does not format"
[ ! -s "$work/man.txt" ] || { cat "$work/man.txt" >&2; fail "the manual page has warnings"; }
manual=$(LC_ALL=C.UTF-8 MANWIDTH=200 man -E UTF-8 -l "$work/root/usr/share/man/man6/zeva-server.6.gz" |
  sed 's/‐/-/g')
for option in $("$work/root/usr/games/zeva-server" --help | grep -oE -- '--[a-z][a-z-]*' | sort -u); do
  grep -qE -e "$option([^a-z-]|$)" <<<"$manual" || fail "the manual page does not name $option"
done
echo "service: passed"
