#!/usr/bin/env python3
"""Says where a run of the long battle first differs from the kept one: the first trace
line, the first state field and the first pixel of each file whose digest did not match.
Usage: first_difference.py EXPECTED_DIR WORK_DIR FILE..."""
import gzip
import json
import struct
import sys
import zlib
from pathlib import Path

MOST_SHOWN = 300


def shown(text):
    return text if len(text) <= MOST_SHOWN else text[:MOST_SHOWN] + "..."


def trace_difference(expected_path, actual_path):
    with gzip.open(expected_path, "rt", encoding="utf-8", errors="replace") as expected, \
            open(actual_path, encoding="utf-8", errors="replace") as actual:
        number = 0
        while True:
            number += 1
            want, got = expected.readline(), actual.readline()
            if want != got:
                if not want:
                    return f"line {number}: the trace goes on: {shown(got.rstrip())}"
                if not got:
                    return f"line {number}: the trace ends; expected {shown(want.rstrip())}"
                return (f"line {number}:\n  expected {shown(want.rstrip())}\n"
                        f"  got      {shown(got.rstrip())}")
            if not want:
                return None


def field_difference(want, got, path="state"):
    if type(want) is not type(got):
        return f"{path}: expected {json.dumps(want)}, got {json.dumps(got)}"
    if isinstance(want, dict):
        for key in list(want) + [k for k in got if k not in want]:
            if key not in got or key not in want:
                return f"{path}.{key}: " + ("missing" if key not in got else "not expected")
            found = field_difference(want[key], got[key], f"{path}.{key}")
            if found:
                return found
        return None
    if isinstance(want, list):
        for index, (a, b) in enumerate(zip(want, got)):
            found = field_difference(a, b, f"{path}[{index}]")
            if found:
                return found
        if len(want) != len(got):
            return f"{path}: expected {len(want)} items, got {len(got)}"
        return None
    if want != got:
        return f"{path}: expected {json.dumps(want)}, got {json.dumps(got)}"
    return None


def state_difference(expected_path, actual_path):
    try:
        want = json.loads(Path(expected_path).read_text(encoding="utf-8"))
        got = json.loads(Path(actual_path).read_text(encoding="utf-8"))
    except ValueError as error:
        return f"not JSON: {error}"
    return field_difference(want, got) or "the same fields, written differently"


def indexed_pixels(path):
    """Width, height, palette and rows of an 8-bit indexed, non-interlaced PNG."""
    data = Path(path).read_bytes()
    if data[:8] != b"\x89PNG\r\n\x1a\n":
        raise ValueError("not a PNG")
    position, idat, palette = 8, b"", b""
    width = height = 0
    while position < len(data):
        length, kind = struct.unpack(">I4s", data[position:position + 8])
        body = data[position + 8:position + 8 + length]
        if kind == b"IHDR":
            width, height, depth, colour_type, _, _, interlace = struct.unpack(">IIBBBBB", body)
            if depth != 8 or colour_type != 3 or interlace != 0:
                raise ValueError("not an 8-bit indexed PNG")
        elif kind == b"PLTE":
            palette = body
        elif kind == b"IDAT":
            idat += body
        position += 12 + length
    raw = zlib.decompress(idat)
    rows, previous = [], bytearray(width)
    for y in range(height):
        start = y * (width + 1)
        kind, line = raw[start], bytearray(raw[start + 1:start + 1 + width])
        for x in range(width):
            left = line[x - 1] if x else 0
            up, up_left = previous[x], previous[x - 1] if x else 0
            if kind == 1:
                line[x] = (line[x] + left) & 0xFF
            elif kind == 2:
                line[x] = (line[x] + up) & 0xFF
            elif kind == 3:
                line[x] = (line[x] + (left + up) // 2) & 0xFF
            elif kind == 4:
                guess = left + up - up_left
                near = min((abs(guess - left), 0, left), (abs(guess - up), 1, up),
                           (abs(guess - up_left), 2, up_left))
                line[x] = (line[x] + near[2]) & 0xFF
        rows.append(bytes(line))
        previous = line
    return width, height, palette, rows


def picture_difference(expected_path, actual_path):
    try:
        want, got = indexed_pixels(expected_path), indexed_pixels(actual_path)
    except (ValueError, zlib.error, struct.error) as error:
        return f"cannot compare the pictures: {error}"
    if want[:2] != got[:2]:
        return f"expected {want[0]} x {want[1]} pixels, got {got[0]} x {got[1]}"
    if want[2] != got[2]:
        return "the palette differs"
    for y, (a, b) in enumerate(zip(want[3], got[3])):
        if a != b:
            x = next(i for i in range(len(a)) if a[i] != b[i])
            return f"first pixel ({x}, {y}): expected colour {a[x]}, got {b[x]}"
    return "the same pixels, written differently"


def main():
    expected_dir, work_dir, names = Path(sys.argv[1]), Path(sys.argv[2]), sys.argv[3:]
    for name in names:
        actual = work_dir / name
        if not actual.exists():
            print(f"{name}: not written")
            continue
        if name.endswith(".jsonl"):
            found = trace_difference(expected_dir / (name + ".gz"), actual)
        elif name.endswith(".json"):
            found = state_difference(expected_dir / name, actual)
        else:
            found = picture_difference(expected_dir / name, actual)
        print(f"{name}: {found or 'the same lines, yet another digest'}")


if __name__ == "__main__":
    main()
