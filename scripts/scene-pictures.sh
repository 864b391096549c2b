#!/usr/bin/env bash
# Writes a picture of each battlefield for looking at them by eye: the
# first sortie of a headless game fought over scene N, at two times of day (each scene
# draws its random numbers from the clock, so the times give two different pictures).
# Usage: scripts/scene-pictures.sh [OUTPUT_DIR] [PATH_TO_ZEVA]
set -euo pipefail
out="${1:-/tmp/zeva-scenes}"
zeva="${2:-build/zeva}"
mkdir -p "$out"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
# The scenes are those --scene takes, as the help names them: "(1..N)".
last="$("$zeva" --help | sed -n 's/^ *--scene N .*(1\.\.\([0-9]*\)).*/\1/p')"
[[ -n "$last" ]] || { echo "scene-pictures: no scene range in $zeva --help" >&2; exit 2; }
for scene in $(seq 1 "$last"); do
  for clock in 09:30:00 21:15:40; do
    picture="$out/scene_${scene}_${clock//:/}.png"
    printf 'key enter\ntype ANA\nkey enter\ntype BIA\nkey enter\nshot %s\n' "$picture" \
      > "$work/look.txt"
    "$zeva" --headless --scene "$scene" --clock "$clock" --script "$work/look.txt"
    echo "$picture"
  done
done
