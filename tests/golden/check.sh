#!/usr/bin/env bash
# Plays the long battle headless and compares its trace, screenshots and state files with
# the digests kept beside it: the same keys must give the same pixels, tones and states.
# When a digest differs, the files kept in expected/ tell where: the first differing trace
# line, state field or pixel. The rules' version a recording names follows the trace's
# digest. With --update it writes the digests, those files and the rules' version anew.
# Its keys come from `scripts/make-key-script.py random 1987 4000 250`.
set -euo pipefail
binary="$1"
here="$(cd "$(dirname "$0")" && pwd)"
rules_file="$here/../../backends/replay/rules_version.h"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
cd "$work"
"$binary" --headless --clock 09:30:00 --script "$here/long_battle.txt" \
  --trace trace.jsonl --screenshot last.png
if [[ "${2:-}" == "--update" ]]; then
  sha256sum trace.jsonl last.png long_battle_*.png long_battle_*.json > "$here/long_battle.sha256"
  rm -rf "$here/expected" && mkdir "$here/expected"
  gzip -9n < trace.jsonl > "$here/expected/trace.jsonl.gz"
  cp last.png long_battle_*.png long_battle_*.json "$here/expected/"
  sed -i "s/kRulesVersion = \"[0-9a-f]*\"/kRulesVersion = \"$(sha256sum trace.jsonl | cut -c1-16)\"/" \
    "$rules_file"
  exit 0
fi
if ! sha256sum --quiet -c "$here/long_battle.sha256" > digests.txt 2>&1; then
  cat digests.txt >&2
  differing=$(sed -n 's/: FAILED.*$//p' digests.txt)
  [ -z "$differing" ] ||
    python3 "$here/first_difference.py" "$here/expected" "$work" $differing >&2
  exit 1
fi
rules="$(sed -n 's/.*kRulesVersion = "\([0-9a-f]*\)".*/\1/p' "$rules_file")"
traced="$(sha256sum trace.jsonl | cut -c1-16)"
if [[ "$rules" != "$traced" ]]; then
  echo "the rules' version is '$rules' (backends/replay/rules_version.h), the trace's digest" \
    "begins $traced: a recording would name the wrong rules (--update sets it)" >&2
  exit 1
fi
