#!/usr/bin/env bash
# The Debian packages, zeva and zeva-server: CPack builds them, lintian --pedantic finds
# nothing to say, the game's desktop entry validates, its icons and manual page are where
# a desktop looks, the relay's package holds the page (built with emscripten when it is
# there) with its gzip copies and depends on no display, picture or test library, each
# manual page names every option of its program's --help, and (as root, when no zeva
# package is installed already) they install with dpkg -i, the game plays a headless
# battle, the relay serves the installed page, and they are removed again.
# Usage: package.sh BUILD_DIR
set -euo pipefail
build="$1"
work=$(mktemp -d)
installed_here=""
cleanup() {
  [ -n "$installed_here" ] && dpkg -r zeva zeva-server >/dev/null 2>&1 || true
  rm -rf "$work"
}
trap cleanup EXIT
fail() {
  echo "package: $*" >&2
  exit 1
}

# The page, as the browser tests build it, when emscripten is there.
with_page=""
if command -v em++ >/dev/null; then
  cmake --build "$build" --target zeva_site >"$work/site.log" 2>&1 || {
    cat "$work/site.log" >&2
    fail "the page did not build"
  }
  with_page=yes
else
  echo "package: emscripten is missing: the relay's package is checked without the page"
fi
(cd "$build" && cpack -B "$work/out" >"$work/cpack.log" 2>&1) || {
  cat "$work/cpack.log" >&2
  fail "cpack failed"
}
deb=$(ls "$work"/out/zeva_*.deb)
server_deb=$(ls "$work"/out/zeva-server_*.deb)

for package in "$deb" "$server_deb"; do
  lintian --pedantic "$package" 2>&1 | grep -v "running with root privileges" >"$work/lintian.txt" || true
  [ ! -s "$work/lintian.txt" ] || { cat "$work/lintian.txt" >&2; fail "lintian: $package"; }
done

# Every option of a program's --help is in its manual page.
names_every_option() {
  local manual option
  manual=$(LC_ALL=C.UTF-8 MANWIDTH=200 man -E UTF-8 -l "$2" | sed 's/‐/-/g')
  for option in $("$1" --help | grep -oE -- '--[a-z][a-z-]*' | sort -u); do
    grep -qE -e "$option([^a-z-]|$)" <<<"$manual" || fail "$2 does not name $option"
  done
}

dpkg-deb -x "$server_deb" "$work/server"
for file in usr/games/zeva-server usr/share/man/man6/zeva-server.6.gz \
  lib/systemd/system/zeva-server.service usr/share/doc/zeva-server/copyright \
  usr/share/doc/zeva-server/zeva-relays.cfg; do
  [ -f "$work/server/$file" ] || fail "$file is not in the relay's package"
done
site="$work/server/usr/share/zeva/site"
[ -d "$site" ] || fail "the page's folder is not in the relay's package"
if [ -n "$with_page" ]; then
  for file in index.html page.js zeva.js zeva.wasm; do
    [ -f "$site/$file" ] || fail "the page's $file is not in the relay's package"
    cmp -s "$site/$file" <(gzip -dc "$site/$file.gz") || fail "$file.gz is not $file"
  done
  [ "$(stat -c %a "$site/zeva.wasm")" = 644 ] || fail "the page's files are not 0644"
fi
server_depends=$(dpkg-deb -f "$server_deb" Depends)
if grep -qiE "sdl|libx|png|ssl|gtest|benchmark" <<<"$server_depends"; then
  fail "the relay's package depends on $server_depends"
fi
dpkg-deb -c "$deb" | grep -q "zeva-server" && fail "the game's package holds the relay"
names_every_option "$work/server/usr/games/zeva-server" \
  "$work/server/usr/share/man/man6/zeva-server.6.gz"

dpkg-deb -x "$deb" "$work/root"
for file in usr/games/zeva usr/share/applications/zeva.desktop usr/share/man/man6/zeva.6.gz \
  usr/share/icons/hicolor/{32x32,64x64,128x128}/apps/zeva.png; do
  [ -f "$work/root/$file" ] || fail "$file is not in the package"
done
for module in window network; do
  compgen -G "$work/root/usr/lib/*/zeva/zeva-$module.so" >/dev/null ||
    fail "the $module module is not in the package"
done
desktop-file-validate "$work/root/usr/share/applications/zeva.desktop" ||
  fail "the desktop entry does not validate"
for size in 32 64 128; do
  [ "$(identify -format %wx%h "$work/root/usr/share/icons/hicolor/${size}x${size}/apps/zeva.png")" = \
    "${size}x${size}" ] || fail "the ${size}-pixel icon has another size"
done
dpkg-deb -f "$deb" Depends | grep -q libsdl2 || fail "the package does not depend on SDL"
# The window and the network side live in their modules: the game binary itself needs
# no display and no TLS library.
if readelf -d "$work/root/usr/games/zeva" | grep NEEDED | grep -qi "sdl\|libX\|libssl\|libcrypto"; then
  fail "the game binary links a display or TLS library"
fi
# It finds the module where the package puts it: the display, not the module, is missing.
window=$(SDL_VIDEODRIVER=no-such-driver "$work/root/usr/games/zeva" --window 2>&1) &&
  fail "the packaged binary opened a window without a display"
grep -q "cannot open the display" <<<"$window" ||
  fail "the packaged binary does not open its window module: $window"
# A network game finds its module the same way: the relay, not the module, is missing.
joins() {
  local told
  told=$("$1" --headless --join ws://127.0.0.1:1/ABCDEF --script /dev/null 2>&1) &&
    fail "$1 joined a relay that is not there"
  grep -q "cannot reach the relay" <<<"$told" ||
    fail "$1 does not open its network module: $told"
}
joins "$work/root/usr/games/zeva"
LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -E UTF-8 -l "$work/root/usr/share/man/man6/zeva.6.gz" \
  2>"$work/man.txt" >/dev/null || fail "the manual page does not format"
[ ! -s "$work/man.txt" ] || { cat "$work/man.txt" >&2; fail "the manual page has warnings"; }
names_every_option "$work/root/usr/games/zeva" "$work/root/usr/share/man/man6/zeva.6.gz"

if [ "$(id -u)" -ne 0 ] || dpkg -s zeva >/dev/null 2>&1 || dpkg -s zeva-server >/dev/null 2>&1; then
  echo "package: passed (not installed: not root, or a zeva package is already installed)"
  exit 0
fi
# Another dpkg or apt may hold the lock for a while.
for _ in $(seq 60); do
  if dpkg -i "$deb" "$server_deb" >"$work/dpkg.log" 2>&1; then
    installed_here=yes
    break
  fi
  grep -q "lock" "$work/dpkg.log" || { cat "$work/dpkg.log" >&2; fail "dpkg -i failed"; }
  sleep 2
done
[ -n "$installed_here" ] || fail "dpkg -i could not take the lock"
printf 'key enter\ntype ANA\nkey enter\ntype BIA\nkey enter\nkey enter\nkey esc\n' >"$work/keys.txt"
(cd "$work" && /usr/games/zeva --headless --script keys.txt --screenshot end.png) ||
  fail "the installed binary did not play a headless battle"
[ -s "$work/end.png" ] || fail "the installed binary wrote no screenshot"
joins /usr/games/zeva
# The relay as its unit starts it, on a free port, serves the installed page.
/usr/games/zeva-server --listen 127.0.0.1:0 --site /usr/share/zeva/site >"$work/relay.txt" &
relay=$!
for _ in $(seq 50); do
  grep -q "listening on 127.0.0.1:" "$work/relay.txt" && break
  sleep 0.1
done
port=$(sed -n 's/.*listening on 127.0.0.1:\([0-9]*\).*/\1/p' "$work/relay.txt")
if [ -n "$with_page" ]; then
  exec 3<>"/dev/tcp/127.0.0.1/$port"
  printf 'GET /index.html HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n' >&3
  timeout 10 cat <&3 >"$work/page.txt" || true
  exec 3<&-
  grep -q "^HTTP/1.1 200" "$work/page.txt" || { kill "$relay"; fail "the installed relay does not serve the page"; }
fi
kill "$relay"
wait "$relay" || fail "the installed relay did not stop cleanly on SIGTERM"
dpkg -r zeva zeva-server >/dev/null
installed_here=""
echo "package: passed"
