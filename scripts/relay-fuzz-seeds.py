#!/usr/bin/env python3
"""Writes the relay fuzzer's seeds (fuzz/seeds/relay/) from real streams: the recordings
in tests/recordings/ and fuzz/seeds/replay_file/ played through a room with a guest and
watchers, and a script that breaks every limit. Run it again when the recordings change."""
import pathlib

root = pathlib.Path(__file__).resolve().parent.parent
folder = root / "fuzz" / "seeds" / "relay"
folder.mkdir(parents=True, exist_ok=True)
token = "A" * 19 + "3"  # the fuzzer's first seat token


def room_of(recording, stall):
    lines = recording.read_text().splitlines()
    steps = ["0+", "0:zeva 1 host", "1+", "1:zeva 1 join", "2+", "2:zeva 1 watch"]
    if stall:
        steps.append("2~")
    for number, line in enumerate(lines):
        steps.append("0:" + line)
        if number == len(lines) // 3:
            steps += ["3+", "3:zeva 1 watch", "1:key %0D", "t", "1-", "1+", "1:zeva 1 join " + token]
        if number % 10 == 0:
            steps += ["t", "1:key C"]
    steps += ["0-", "s"]
    return "\n".join(steps) + "\n"


seeds = {}
for recording in [*sorted((root / "tests" / "recordings").glob("*.rec")),
                  *sorted((root / "fuzz" / "seeds" / "replay_file").glob("*.rec"))]:
    seeds["room-" + recording.stem] = room_of(recording, False)
    seeds["stalled-" + recording.stem] = room_of(recording, True)
seeds["limits"] = "\n".join([
    "0+", "0:zeva 1 host", "0*3:scene 1", "5+", "5:zeva 2 watch", "5-", "5+", "5;zeva 1 wa",
    "5-", "5+", "5:zeva 1 join AAAA", "5-", "5+", "5!", "6+", "6:zeva 1 watch", "7+",
    "7:zeva 1 host", "1+", "1:zeva 1 join", "1*9:key A B C", "2+", "2:zeva 1 watch",
    "2:key A", "3+", "3:zeva 1 watch", "4+", "4:zeva 1 watch", "5+", "5:zeva 1 watch",
    "0:" + "x" * 70, "T", "s", "0-", "T", "s"]) + "\n"
for name, text in seeds.items():
    (folder / name).write_text(text)
print("relay", len(seeds))
