#!/usr/bin/env python3
"""Draws the program's icon, pelorin.ico: a dark teal rounded square with a white ring.

Run it again after changing the drawing; the .ico beside it is what the build uses.
Standard library only: small sizes as 32-bit bitmaps, 256 px as PNG, as Windows expects.
"""
import struct
import sys
import zlib
from pathlib import Path

TEAL = (0x0C, 0x3A, 0x38)
WHITE = (0xFF, 0xFF, 0xFF)
SIZES = (16, 20, 24, 32, 40, 48, 64, 256)
SAMPLES = 4  # per axis, for smooth edges


def inside_rounded_square(x, y, size):
    radius = size * 0.22
    cx = min(max(x, radius), size - radius)
    cy = min(max(y, radius), size - radius)
    return (x - cx) ** 2 + (y - cy) ** 2 <= radius ** 2


def inside_ring(x, y, size):
    d = ((x - size / 2) ** 2 + (y - size / 2) ** 2) ** 0.5
    outer, width = size * 0.30, max(size * 0.085, 1.5)
    return outer - width <= d <= outer or d <= size * 0.07


def pixel(px, py, size):
    square = ring = 0
    for sy in range(SAMPLES):
        for sx in range(SAMPLES):
            x = px + (sx + 0.5) / SAMPLES
            y = py + (sy + 0.5) / SAMPLES
            if inside_rounded_square(x, y, size):
                square += 1
                if inside_ring(x, y, size):
                    ring += 1
    if square == 0:
        return (0, 0, 0, 0)
    t = ring / square
    rgb = tuple(round(TEAL[i] * (1 - t) + WHITE[i] * t) for i in range(3))
    return rgb + (round(255 * square / SAMPLES ** 2),)


def draw(size):
    return [[pixel(x, y, size) for x in range(size)] for y in range(size)]


def as_bitmap(rows, size):
    header = struct.pack("<IiiHHIIiiII", 40, size, size * 2, 1, 32, 0, 0, 0, 0, 0, 0)
    colour = b"".join(bytes((b, g, r, a)) for row in reversed(rows) for (r, g, b, a) in row)
    mask_stride = ((size + 31) // 32) * 4
    return header + colour + bytes(mask_stride * size)  # alpha decides; the mask stays empty


def as_png(rows, size):
    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))

    raw = b"".join(b"\0" + b"".join(bytes(p) for p in row) for row in rows)
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", size, size, 8, 6, 0, 0, 0))
            + chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b""))


def main(out):
    images = []
    for size in SIZES:
        rows = draw(size)
        images.append((size, as_png(rows, size) if size >= 256 else as_bitmap(rows, size)))
    offset = 6 + 16 * len(images)
    data = struct.pack("<HHH", 0, 1, len(images))
    for size, image in images:
        side = 0 if size >= 256 else size
        data += struct.pack("<BBBBHHII", side, side, 0, 0, 1, 32, len(image), offset)
        offset += len(image)
    data += b"".join(image for _, image in images)
    Path(out).write_bytes(data)


if __name__ == "__main__":
    main(sys.argv[1] if len(sys.argv) > 1 else Path(__file__).with_name("pelorin.ico"))
