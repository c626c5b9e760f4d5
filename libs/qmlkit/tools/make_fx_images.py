#!/usr/bin/env python3
"""Writes the kit's effect images into qml/Orbelle/Fx/assets: the seven colour
lookup tables (512 x 512, 8 x 8 tiles of 64 x 64: blue picks the tile, red and
green the texel in it) and the 50 x 50 shadow strip. Plain Python, no imaging
library needed.
"""
import os
import struct
import sys
import zlib

OUT = os.path.normpath(os.path.join(os.path.dirname(os.path.abspath(__file__)), "../../../qml/Orbelle/Fx/assets"))


def write_png(path, width, height, rows, channels):
    colour_type = {3: 2, 4: 6}[channels]
    raw = b"".join(b"\x00" + bytes(r) for r in rows)

    def chunk(tag, data):
        return struct.pack(">I", len(data)) + tag + data + struct.pack(">I", zlib.crc32(tag + data) & 0xFFFFFFFF)

    png = b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, colour_type, 0, 0, 0))
    png += chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b"")
    with open(path, "wb") as f:
        f.write(png)


def clamp(v):
    return max(0.0, min(1.0, v))


def grade(kind, r, g, b):
    """Colour transforms of the identity table; all keep the channel order."""
    if kind == "neutral":
        return r, g, b
    luma = 0.299 * r + 0.587 * g + 0.114 * b

    def mix(c, t, a):
        return c + (t - c) * a

    if kind == "webcam":  # a little more contrast and saturation
        r, g, b = (mix(luma, c, 1.15) for c in (r, g, b))
        return tuple(clamp((c - 0.5) * 1.08 + 0.5) for c in (r, g, b))
    if kind == "webcam_warm":
        r, g, b = grade("webcam", r, g, b)
        return clamp(r * 1.05 + 0.02), g, clamp(b * 0.92)
    if kind == "warm_soft":
        return clamp(r * 1.04 + 0.03), clamp(g + 0.01), clamp(b * 0.9 + 0.02)
    if kind == "warm_crisp":
        r, g, b = (clamp((c - 0.5) * 1.15 + 0.5) for c in (r, g, b))
        return clamp(r * 1.06), g, clamp(b * 0.88)
    if kind == "warm_retro":  # lifted blacks, less colour
        r, g, b = (mix(luma, c, 0.7) for c in (r, g, b))
        return clamp(0.08 + r * 0.9 * 1.05), clamp(0.06 + g * 0.9), clamp(0.04 + b * 0.85)
    if kind == "warm_retro2":
        r, g, b = (mix(luma, c, 0.55) for c in (r, g, b))
        return clamp(0.12 + r * 0.85 * 1.08), clamp(0.09 + g * 0.85), clamp(0.05 + b * 0.78)
    raise ValueError(kind)


def lut(kind):
    rows = []
    for y in range(512):
        row = bytearray()
        tile_row, g = divmod(y, 64)
        for x in range(512):
            tile_col, r = divmod(x, 64)
            b = tile_row * 8 + tile_col
            out = grade(kind, r / 63.0, g / 63.0, b / 63.0)
            row += bytes(int(round(c * 255)) for c in out)
        rows.append(row)
    return rows


def main():
    os.makedirs(OUT, exist_ok=True)
    for kind in ["neutral", "webcam", "webcam_warm", "warm_soft", "warm_crisp", "warm_retro", "warm_retro2"]:
        write_png(os.path.join(OUT, "lut_%s.png" % kind), 512, 512, lut(kind), 3)
    # Black, opaque at the edge it hangs from (top), fading out quadratically.
    shadow = [bytearray([0, 0, 0, int(round(255 * (1 - y / 49.0) ** 2))] * 50) for y in range(50)]
    write_png(os.path.join(OUT, "shadow_50_001.png"), 50, 50, shadow, 4)
    return 0


if __name__ == "__main__":
    sys.exit(main())
