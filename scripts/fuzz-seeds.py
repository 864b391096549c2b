#!/usr/bin/env python3
"""Writes the seed corpus of the drawing-string and music-string fuzzers from the game's
own constants: every string constant named on a line that calls drawCommands or
playMusic. Run it again when the game's strings change."""
import pathlib
import re

root = pathlib.Path(__file__).resolve().parent.parent
constant = re.compile(r"constexpr [^=;]*?\b(k\w+)\s*=\s*(\{.*?\}|(?:\s*\"(?:[^\"\\]|\\.)*\")+)\s*;", re.S)
literal = re.compile(r"\"((?:[^\"\\]|\\.)*)\"")


def strings_of(body):
    # An array is one string per element; adjacent literals are one string.
    elements = body.strip().strip("{}").split('",')
    return ["".join(literal.findall(e + ('"' if not e.rstrip().endswith('"') else ""))) for e in elements]


seeds = {"draw_commands": [], "music": []}
for source in sorted([*root.glob("scenes/*.cpp"), *root.glob("combat/*.cpp"), *root.glob("game/*.cpp")]):
    text = source.read_text()
    for name, body in constant.findall(text):
        for line in text.splitlines():
            if name in line and "constexpr" not in line:
                for call, target in (("drawCommands", "draw_commands"), ("playMusic", "music")):
                    if call in line:
                        seeds[target] += [s for s in strings_of(body) if s]
    for direct in re.findall(r"playMusic\(\"((?:[^\"\\]|\\.)*)\"", text):
        seeds["music"].append(direct)
for target, strings in seeds.items():
    folder = root / "fuzz" / "seeds" / target
    folder.mkdir(parents=True, exist_ok=True)
    for old in folder.glob("game-*"):
        old.unlink()
    for number, string in enumerate(dict.fromkeys(strings)):
        (folder / f"game-{number:02d}").write_bytes(string.encode())
    print(target, len(dict.fromkeys(strings)))
