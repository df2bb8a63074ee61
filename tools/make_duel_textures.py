#!/usr/bin/env python3
"""Draws the duel HUD's textures into assets/textures/ (our own art, made in code).

    python3 tools/make_duel_textures.py

Only the standard library: each picture is a function of the pixel position, written as an
RGBA PNG.
"""
import math
import os
import struct
import zlib

OUT = os.path.join(os.path.dirname(__file__), "..", "assets", "textures")


def png(name, w, h, pixel):
    rows = b"".join(b"\0" + b"".join(bytes(pixel(x, y)) for x in range(w)) for y in range(h))

    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)

    data = b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", w, h, 8, 6, 0, 0, 0))
    data += chunk(b"IDAT", zlib.compress(rows, 9)) + chunk(b"IEND", b"")
    with open(os.path.join(OUT, name + ".png"), "wb") as f:
        f.write(data)


def clamp(v):
    return max(0, min(255, int(v)))


def bar(top, bottom, border):
    """A bar: a vertical gradient with a 2-pixel border."""

    def pixel(x, y, w, h):
        if x < 2 or y < 2 or x >= w - 2 or y >= h - 2:
            return (*border, 255)
        t = y / (h - 1)
        shine = 40 if 4 <= y <= 8 else 0  # a highlight line near the top
        return tuple(clamp(a + (b - a) * t + shine) for a, b in zip(top, bottom)) + (255,)

    return pixel


def disc(fill, ring):
    def pixel(x, y):
        d = math.hypot(x - 49.5, y - 49.5)
        if d > 48:
            return (0, 0, 0, 0)
        if d > 43:
            return (*ring, 255)
        return (*fill, 255)

    return pixel


def figure(fill, ring, body):
    base = disc(fill, ring)

    def pixel(x, y):
        c = base(x, y)
        if c[3] == 0 or c[:3] == ring:
            return c
        if math.hypot(x - 50, y - 36) < 13:  # head
            return (*body, 255)
        if 54 <= y <= 84 and abs(x - 50) < 24 - (84 - y) * 0.3:  # shoulders
            return (*body, 255)
        return c

    return pixel


# 5x7 pixel letters for the middle badge.
LETTERS = {
    "V": ["10001", "10001", "10001", "10001", "01010", "01010", "00100"],
    "S": ["01111", "10000", "10000", "01110", "00001", "00001", "11110"],
}


def badge(x, y):
    c = disc((250, 190, 40), (120, 60, 10))(x, y)
    if c[3] == 0:
        return c
    for i, letter in enumerate("VS"):
        gx, gy = (x - (21 + i * 32)) // 5, (y - 32) // 5
        if 0 <= gx < 5 and 0 <= gy < 7 and LETTERS[letter][gy][gx] == "1":
            return (60, 20, 10, 255)
    return c


def check(x, y):
    c = disc((30, 40, 30), (250, 250, 250))(x, y)
    if c[3] == 0:
        return c
    # Two strokes: (25,52)-(43,70) and (43,70)-(76,30).
    def near(ax, ay, bx, by):
        t = max(0, min(1, ((x - ax) * (bx - ax) + (y - ay) * (by - ay)) / ((bx - ax) ** 2 + (by - ay) ** 2)))
        return math.hypot(x - (ax + t * (bx - ax)), y - (ay + t * (by - ay))) < 6

    if near(25, 52, 43, 70) or near(43, 70, 76, 30):
        return (90, 230, 90, 255)
    return c


def double_check(x, y):
    """Two round wins: two smaller ticks side by side on the same disc."""
    c = disc((30, 40, 30), (250, 250, 250))(x, y)
    if c[3] == 0:
        return c

    def near(ax, ay, bx, by):
        t = max(0, min(1, ((x - ax) * (bx - ax) + (y - ay) * (by - ay)) / ((bx - ax) ** 2 + (by - ay) ** 2)))
        return math.hypot(x - (ax + t * (bx - ax)), y - (ay + t * (by - ay))) < 4.5

    for dx in (-17, 17):
        if near(36 + dx, 54, 47 + dx, 66) or near(47 + dx, 66, 64 + dx, 38):
            return (90, 230, 90, 255)
    return c


def main():
    os.makedirs(OUT, exist_ok=True)
    sized = lambda f, w, h: (lambda x, y: f(x, y, w, h))
    png("duel_health_back", 300, 40, sized(bar((70, 14, 18), (40, 6, 10), (15, 15, 18)), 300, 40))
    png("duel_health_front", 300, 40, sized(bar((90, 230, 90), (20, 130, 40), (15, 15, 18)), 300, 40))
    png("duel_power_back", 256, 40, sized(bar((24, 28, 60), (12, 14, 34), (15, 15, 18)), 256, 40))
    png("duel_power_front", 256, 40, sized(bar((255, 225, 70), (230, 130, 20), (15, 15, 18)), 256, 40))
    png("duel_player_icon", 100, 100, figure((40, 90, 200), (230, 230, 240), (200, 220, 255)))
    png("duel_enemy_icon", 100, 100, figure((190, 40, 40), (230, 230, 240), (255, 210, 200)))
    png("duel_vs", 100, 100, badge)
    png("duel_check", 100, 100, check)
    png("duel_check2", 100, 100, double_check)


if __name__ == "__main__":
    main()
