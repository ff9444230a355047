#!/usr/bin/env python3
"""Draws the game's icons: the player's car in side view on a bright disc.

make_icons.py OUT_DIR writes icon-192.png, icon-512.png and icon-maskable-512.png (the car
and disc inside the central 80% circle, on a full background, as maskable icons need).
Standard library only: shapes are filled by coverage with 4x4 samples per pixel.
"""
import math
import struct
import sys
import zlib

SKY = (27, 42, 74)         # the page's background behind a maskable icon
DISC = (255, 201, 51)      # bright yellow disc
CAR = (232, 65, 44)        # the player's warm red
OUTLINE = (255, 244, 230)  # its light outline
GLASS = (140, 205, 240)
WHEEL = (30, 30, 36)
HUB = (200, 200, 210)


def inside_round_rect(x, y, x0, y0, x1, y1, r):
    if x < x0 or x > x1 or y < y0 or y > y1:
        return False
    cx = min(max(x, x0 + r), x1 - r)
    cy = min(max(y, y0 + r), y1 - r)
    return (x - cx) ** 2 + (y - cy) ** 2 <= r * r


def shapes(scale):
    """Layers from back to front, in units where the disc has radius `scale`, centre 0."""
    s = scale

    def circle(cx, cy, r):
        return lambda x, y: (x - cx) ** 2 + (y - cy) ** 2 <= r * r

    def rrect(x0, y0, x1, y1, r):
        return lambda x, y: inside_round_rect(x, y, x0, y0, x1, y1, r)

    def grow(shape_args, d):
        x0, y0, x1, y1, r = shape_args
        return rrect(x0 - d, y0 - d, x1 + d, y1 + d, r + d)

    body = (-0.72 * s, -0.05 * s, 0.72 * s, 0.26 * s, 0.1 * s)
    cabin = (-0.38 * s, -0.34 * s, 0.3 * s, 0.0 * s, 0.12 * s)
    o = 0.05 * s
    return [
        (circle(0, 0, s), DISC),
        (grow(body, o), OUTLINE),
        (grow(cabin, o), OUTLINE),
        (circle(-0.42 * s, 0.28 * s, 0.2 * s + o), OUTLINE),
        (circle(0.44 * s, 0.28 * s, 0.2 * s + o), OUTLINE),
        (rrect(*cabin), CAR),
        (rrect(-0.3 * s, -0.27 * s, -0.06 * s, -0.03 * s, 0.05 * s), GLASS),
        (rrect(0.0 * s, -0.27 * s, 0.22 * s, -0.03 * s, 0.05 * s), GLASS),
        (rrect(*body), CAR),
        (circle(-0.42 * s, 0.28 * s, 0.2 * s), WHEEL),
        (circle(0.44 * s, 0.28 * s, 0.2 * s), WHEEL),
        (circle(-0.42 * s, 0.28 * s, 0.08 * s), HUB),
        (circle(0.44 * s, 0.28 * s, 0.08 * s), HUB),
    ]


def render(size, radius_fraction, background):
    """RGBA rows; y grows downward. `radius_fraction` of half the size is the disc's radius."""
    half = size / 2
    layers = shapes(radius_fraction * half)
    n = 4
    rows = []
    for py in range(size):
        row = bytearray()
        for px in range(size):
            acc = [0.0, 0.0, 0.0, 0.0]
            for sy in range(n):
                for sx in range(n):
                    x = px + (sx + 0.5) / n - half
                    y = py + (sy + 0.5) / n - half
                    colour = background
                    for inside, c in layers:
                        if inside(x, y):
                            colour = c
                    if colour is not None:
                        acc[0] += colour[0]
                        acc[1] += colour[1]
                        acc[2] += colour[2]
                        acc[3] += 255
            k = n * n
            a = acc[3] / k
            if a > 0:
                row += bytes((round(acc[0] / (acc[3] / 255)), round(acc[1] / (acc[3] / 255)),
                              round(acc[2] / (acc[3] / 255)), round(a)))
            else:
                row += bytes(4)
        rows.append(bytes(row))
    return rows


def write_png(path, size, rows):
    def chunk(kind, data):
        c = struct.pack(">I", len(data)) + kind + data
        return c + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)

    raw = b"".join(b"\x00" + r for r in rows)
    png = (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", size, size, 8, 6, 0, 0, 0))
           + chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b""))
    with open(path, "wb") as f:
        f.write(png)


def main():
    out = sys.argv[1]
    icons = [("icon-192.png", 192, 0.96, None), ("icon-512.png", 512, 0.96, None),
             # Maskable: everything that matters within the central 80% circle.
             ("icon-maskable-512.png", 512, 0.78, SKY)]
    for name, size, radius, background in icons:
        write_png(f"{out}/{name}", size, render(size, radius, background))


if __name__ == "__main__":
    main()
