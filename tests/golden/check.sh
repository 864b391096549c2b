#!/usr/bin/env bash
# Plays the long battle headless and compares its trace, screenshots and state files with
# the digests kept beside it: the same keys must give the same pixels, tones and states.
# With --update it writes the digests anew instead. Its keys come from
# `scripts/make-key-script.py random 1987 4000 250`.
set -euo pipefail
binary="$1"
here="$(cd "$(dirname "$0")" && pwd)"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
cd "$work"
"$binary" --headless --clock 09:30:00 --script "$here/long_battle.txt" \
  --trace trace.jsonl --screenshot last.png
if [[ "${2:-}" == "--update" ]]; then
  sha256sum trace.jsonl last.png long_battle_*.png long_battle_*.json > "$here/long_battle.sha256"
  exit 0
fi
sha256sum --quiet -c "$here/long_battle.sha256"
