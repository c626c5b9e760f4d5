#!/usr/bin/env python3
"""Draws cursor.png: a 128 x 128 RGBA arrow pointer, black with a white rim,
on a transparent ground. Run from this folder; the image is committed."""
import struct
import zlib

SIZE = 128
# The arrow's outline, tip at the top left, in pixels.
ARROW = [(8, 4), (8, 100), (32, 78), (50, 120), (66, 113), (48, 72), (80, 72)]
RIM = 4


def inside(x, y, poly):
    hit = False
    j = len(poly) - 1
    for i, (xi, yi) in enumerate(poly):
        xj, yj = poly[j]
        if (yi > y) != (yj > y) and x < (xj - xi) * (y - yi) / (yj - yi) + xi:
            hit = not hit
        j = i
    return hit


def distance_to_edge(x, y, poly):
    best = float("inf")
    for i, (x1, y1) in enumerate(poly):
        x2, y2 = poly[(i + 1) % len(poly)]
        dx, dy = x2 - x1, y2 - y1
        t = max(0.0, min(1.0, ((x - x1) * dx + (y - y1) * dy) / float(dx * dx + dy * dy)))
        px, py = x1 + t * dx, y1 + t * dy
        best = min(best, ((x - px) ** 2 + (y - py) ** 2) ** 0.5)
    return best


def pixel(x, y):
    cx, cy = x + 0.5, y + 0.5
    if not inside(cx, cy, ARROW):
        return (0, 0, 0, 0)
    if distance_to_edge(cx, cy, ARROW) < RIM:
        return (255, 255, 255, 255)
    return (0, 0, 0, 255)


def png(width, height, rows):
    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)

    raw = b"".join(b"\0" + bytes(v for p in row for v in p) for row in rows)
    header = struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0)
    return b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b"")


if __name__ == "__main__":
    rows = [[pixel(x, y) for x in range(SIZE)] for y in range(SIZE)]
    with open("cursor.png", "wb") as out:
        out.write(png(SIZE, SIZE, rows))
