#!/usr/bin/env python3
"""Writes the two panning pointers as 32 x 32 PNG files: B black, W white, anything else transparent.

The program turns black pixels into the cursor bitmap and every opaque pixel into its mask, so the
pictures below are the whole definition. Run from this directory after changing them."""
import struct
import zlib

OPEN_HAND = """
........BB.BB.......
.....BB.BWWBWWB.....
....BWWBBWWBWWB.....
....BWWBBWWBWWB.BB..
.....BWWBWWBWWBBWWB.
.....BWWBWWBWWBWWWB.
..BB.BWWWWWWWWBWWWB.
.BWWBBWWWWWWWWWWWWB.
.BWWWBWWWWWWWWWWWB..
..BWWWWWWWWWWWWWWB..
...BWWWWWWWWWWWWWB..
...BWWWWWWWWWWWWB...
....BWWWWWWWWWWWB...
.....BWWWWWWWWWB....
......BWWWWWWWWB....
......BWWWWWWWWB....
.......BBBBBBBB.....
"""

GRASPING_HAND = """
....................
....................
....................
.......BB.BB.BB.....
......BWWBWWBWWBB...
......BWWWWWWWWBWB..
.......BWWWWWWWWWB..
......BBWWWWWWWWWB..
.....BWWWWWWWWWWWB..
.....BWWWWWWWWWWWB..
......BWWWWWWWWWB...
.......BWWWWWWWWB...
........BWWWWWWB....
........BWWWWWWB....
.........BBBBBB.....
"""


def rows(art, left, top):
    lines = [line for line in art.strip("\n").split("\n")]
    grid = [["." for _ in range(32)] for _ in range(32)]
    for y, line in enumerate(lines):
        for x, ch in enumerate(line):
            grid[top + y][left + x] = ch
    return grid


def write_png(path, grid):
    raw = bytearray()
    for row in grid:
        raw.append(0)
        for ch in row:
            if ch == "B":
                raw += bytes((0, 0, 0, 255))
            elif ch == "W":
                raw += bytes((255, 255, 255, 255))
            else:
                raw += bytes((0, 0, 0, 0))

    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)

    png = b"\x89PNG\r\n\x1a\n"
    png += chunk(b"IHDR", struct.pack(">IIBBBBB", 32, 32, 8, 6, 0, 0, 0))
    png += chunk(b"IDAT", zlib.compress(bytes(raw), 9))
    png += chunk(b"IEND", b"")
    with open(path, "wb") as f:
        f.write(png)


# The hot spots (10, 8) and (11, 9) fall on the palms.
write_png("openhand.png", rows(OPEN_HAND, 1, 0))
write_png("grasphand.png", rows(GRASPING_HAND, 0, 0))
