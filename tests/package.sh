#!/usr/bin/env bash
# The Debian package: CPack builds it, lintian finds no error in it, its desktop entry
# validates, its icons and manual page are where a desktop looks, and (as root, when no
# zeva package is installed already) it installs with dpkg -i, its binary plays a
# headless battle, and it is removed again.
# Usage: package.sh BUILD_DIR
set -euo pipefail
build="$1"
work=$(mktemp -d)
installed_here=""
cleanup() {
  [ -n "$installed_here" ] && dpkg -r zeva >/dev/null 2>&1 || true
  rm -rf "$work"
}
trap cleanup EXIT
fail() {
  echo "package: $*" >&2
  exit 1
}

(cd "$build" && cpack -B "$work/out" >"$work/cpack.log" 2>&1) || {
  cat "$work/cpack.log" >&2
  fail "cpack failed"
}
deb=$(ls "$work"/out/zeva_*.deb)

lintian "$deb" >"$work/lintian.txt" 2>&1 || true
if grep -q "^E:" "$work/lintian.txt"; then
  cat "$work/lintian.txt" >&2
  fail "lintian reports errors"
fi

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

if [ "$(id -u)" -ne 0 ] || dpkg -s zeva >/dev/null 2>&1; then
  echo "package: passed (not installed: not root, or a zeva package is already installed)"
  exit 0
fi
# Another dpkg or apt may hold the lock for a while.
for _ in $(seq 60); do
  if dpkg -i "$deb" >"$work/dpkg.log" 2>&1; then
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
dpkg -r zeva >/dev/null
installed_here=""
echo "package: passed"
