#!/usr/bin/env python3
"""Draws the updater's icon and writes it as an ICO of six PNG images (16 to 256 pixels).

    tools/make_icon.py resources/zento_updater.ico

The artwork: a dark rounded tile with a green ring that is open at the top right, its end an arrow head,
around a downward arrow. Every size is rendered from the same shapes with 4 x 4 supersampling.
"""

import math
import struct
import sys
import zlib

SIZES = (16, 32, 48, 64, 128, 256)
SUPERSAMPLE = 4

TILE = (13, 13, 13)
GREEN = (0, 220, 100)
LIGHT = (220, 220, 228)


def inside_rounded_square(x, y, radius):
    """x, y in 0..1; the tile fills the square with corners of the given radius."""
    cx = min(max(x, radius), 1.0 - radius)
    cy = min(max(y, radius), 1.0 - radius)
    return (x - cx) ** 2 + (y - cy) ** 2 <= radius**2


def inside_ring(x, y):
    dx, dy = x - 0.5, y - 0.5
    r = math.hypot(dx, dy)
    if not 0.27 <= r <= 0.36:
        return False
    angle = math.degrees(math.atan2(-dy, dx)) % 360.0
    return not 20.0 <= angle <= 75.0  # the gap at the top right


def inside_triangle(x, y, a, b, c):
    def side(p, q):
        return (q[0] - p[0]) * (y - p[1]) - (q[1] - p[1]) * (x - p[0])

    s1, s2, s3 = side(a, b), side(b, c), side(c, a)
    return (s1 >= 0 and s2 >= 0 and s3 >= 0) or (s1 <= 0 and s2 <= 0 and s3 <= 0)


def inside_ring_head(x, y):
    # Arrow head at the ring's end of 75 degrees, pointing along the ring clockwise.
    angle = math.radians(75.0)
    mid = (0.5 + 0.315 * math.cos(angle), 0.5 - 0.315 * math.sin(angle))
    radial = (math.cos(angle), -math.sin(angle))
    tangent = (math.sin(angle), math.cos(angle))  # clockwise on screen
    half = 0.11
    a = (mid[0] + radial[0] * half, mid[1] + radial[1] * half)
    b = (mid[0] - radial[0] * half, mid[1] - radial[1] * half)
    tip = (mid[0] + tangent[0] * 0.12, mid[1] + tangent[1] * 0.12)
    return inside_triangle(x, y, a, b, tip)


def inside_down_arrow(x, y):
    if 0.455 <= x <= 0.545 and 0.33 <= y <= 0.56:
        return True
    return inside_triangle(x, y, (0.36, 0.53), (0.64, 0.53), (0.5, 0.68))


def shade(x, y):
    """Colour with alpha of one sample point."""
    if not inside_rounded_square(x, y, 0.22):
        return None
    if inside_ring(x, y) or inside_ring_head(x, y):
        return GREEN
    if inside_down_arrow(x, y):
        return LIGHT
    return TILE


def render(size):
    n = SUPERSAMPLE
    rows = []
    for py in range(size):
        row = bytearray()
        for px in range(size):
            totals = [0, 0, 0]
            covered = 0
            for sy in range(n):
                for sx in range(n):
                    colour = shade((px + (sx + 0.5) / n) / size, (py + (sy + 0.5) / n) / size)
                    if colour is not None:
                        covered += 1
                        for i in range(3):
                            totals[i] += colour[i]
            if covered:
                row += bytes(round(t / covered) for t in totals) + bytes([round(255 * covered / (n * n))])
            else:
                row += bytes(4)
        rows.append(bytes(row))
    return rows


def png(size, rows):
    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))

    raw = b"".join(b"\x00" + row for row in rows)
    header = struct.pack(">IIBBBBB", size, size, 8, 6, 0, 0, 0)
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(raw, 9))
            + chunk(b"IEND", b""))


def ico(images):
    directory = struct.pack("<HHH", 0, 1, len(images))
    offset = 6 + 16 * len(images)
    entries = b""
    payload = b""
    for size, data in images:
        side = 0 if size == 256 else size
        entries += struct.pack("<BBBBHHII", side, side, 0, 0, 1, 32, len(data), offset + len(payload))
        payload += data
    return directory + entries + payload


def main():
    if len(sys.argv) != 2:
        sys.exit("usage: make_icon.py OUTPUT.ico")
    images = [(size, png(size, render(size))) for size in SIZES]
    with open(sys.argv[1], "wb") as out:
        out.write(ico(images))


if __name__ == "__main__":
    main()
