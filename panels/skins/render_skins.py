#!/usr/bin/env python3
"""Renders the skins of the layered windows (editors and splash) as RGBA PNG files.

Standard library only: shapes are sampled 4 x 4 per pixel for smooth edges.
Run from anywhere: python3 panels/skins/render_skins.py  (writes next to this script).
"""
import math
import os
import struct
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))
SS = 4  # samples per pixel and axis


def write_png(path, width, height, pixels):
    """pixels: list of rows, each a list of (r, g, b, a) tuples, straight (not premultiplied) alpha."""
    raw = bytearray()
    for row in pixels:
        raw.append(0)  # filter: none
        for r, g, b, a in row:
            raw += bytes((r, g, b, a))

    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)

    png = b"\x89PNG\r\n\x1a\n"
    png += chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0))
    png += chunk(b"IDAT", zlib.compress(bytes(raw), 9))
    png += chunk(b"IEND", b"")
    with open(path, "wb") as f:
        f.write(png)


class Canvas:
    """Premultiplied float RGBA canvas; shapes are painted source-over."""

    def __init__(self, w, h):
        self.w, self.h = w, h
        self.px = [[[0.0, 0.0, 0.0, 0.0] for _ in range(w)] for _ in range(h)]

    def fill(self, inside, colour):
        """inside(x, y) -> bool for sample points; colour(x, y) -> (r, g, b, a) in 0..1 (straight)."""
        n = SS * SS
        for py in range(self.h):
            for px in range(self.w):
                hits = 0
                for sy in range(SS):
                    for sx in range(SS):
                        if inside(px + (sx + 0.5) / SS, py + (sy + 0.5) / SS):
                            hits += 1
                if not hits:
                    continue
                r, g, b, a = colour(px + 0.5, py + 0.5)
                a *= hits / n
                d = self.px[py][px]
                for i, c in enumerate((r * a, g * a, b * a)):
                    d[i] = c + d[i] * (1 - a)
                d[3] = a + d[3] * (1 - a)

    def rows(self):
        out = []
        for row in self.px:
            line = []
            for r, g, b, a in row:
                if a <= 0:
                    line.append((0, 0, 0, 0))
                    continue
                line.append(tuple(min(255, round(c / a * 255)) for c in (r, g, b)) + (round(a * 255),))
            out.append(line)
        return out

    def save(self, name):
        write_png(os.path.join(HERE, name + ".png"), self.w, self.h, self.rows())


def rounded(x0, y0, x1, y1, rad):
    def inside(x, y):
        if x < x0 or x > x1 or y < y0 or y > y1:
            return False
        cx = min(max(x, x0 + rad), x1 - rad)
        cy = min(max(y, y0 + rad), y1 - rad)
        return (x - cx) ** 2 + (y - cy) ** 2 <= rad * rad
    return inside


def ring(cx, cy, r0, r1):
    return lambda x, y: r0 * r0 <= (x - cx) ** 2 + (y - cy) ** 2 <= r1 * r1


def triangle(a, b, c):
    def side(p, q, x, y):
        return (q[0] - p[0]) * (y - p[1]) - (q[1] - p[1]) * (x - p[0])

    def inside(x, y):
        s1, s2, s3 = side(a, b, x, y), side(b, c, x, y), side(c, a, x, y)
        return (s1 >= 0 and s2 >= 0 and s3 >= 0) or (s1 <= 0 and s2 <= 0 and s3 <= 0)
    return inside


def thick_line(x0, y0, x1, y1, half):
    dx, dy = x1 - x0, y1 - y0
    length2 = dx * dx + dy * dy

    def inside(x, y):
        t = max(0.0, min(1.0, ((x - x0) * dx + (y - y0) * dy) / length2))
        px, py = x0 + t * dx, y0 + t * dy
        return (x - px) ** 2 + (y - py) ** 2 <= half * half
    return inside


def solid(r, g, b, a=1.0):
    return lambda x, y: (r, g, b, a)


def vertical(top, bottom, y0, y1):
    def colour(x, y):
        t = max(0.0, min(1.0, (y - y0) / max(1e-9, y1 - y0)))
        return tuple(top[i] + (bottom[i] - top[i]) * t for i in range(4))
    return colour


def editor_background(name, fields):
    w, h = 172, 74
    c = Canvas(w, h)
    # Soft shadow, then the translucent body with a darker rim.
    c.fill(rounded(3, 4, w - 1, h - 0.5, 9), solid(0, 0, 0, 0.25))
    c.fill(rounded(1, 1, w - 3, h - 3, 9), solid(0.30, 0.33, 0.38, 0.95))
    c.fill(rounded(2, 2, w - 4, h - 4, 8), vertical((0.93, 0.94, 0.96, 0.92), (0.78, 0.80, 0.84, 0.92), 2, h - 4))
    # Caption band.
    c.fill(rounded(8, 6, w - 10, 24, 5), solid(1, 1, 1, 0.35))
    # Value fields: a sunken frame with a white face.
    for x0, x1 in fields:
        c.fill(rounded(x0 - 2, 30, x1 + 2, 52, 4), solid(0.45, 0.48, 0.52, 1.0))
        c.fill(rounded(x0 - 1, 31, x1 + 1, 51, 3), solid(1, 1, 1, 1))
    # Arrow well and button row.
    c.fill(rounded(150, 26, 166, 58, 4), solid(0.55, 0.58, 0.63, 0.55))
    c.fill(rounded(114, 54, 152, 70, 5), solid(0.55, 0.58, 0.63, 0.45))
    return c


def main():
    editor_background("EditBackground", [(32, 146)]).save("EditBackground")
    timed = editor_background("TimeEditBackground", [(30, 72), (100, 142)])
    # The colon between hours and minutes.
    timed.fill(ring(86, 37, 0, 2.2), solid(0.25, 0.27, 0.30))
    timed.fill(ring(86, 45, 0, 2.2), solid(0.25, 0.27, 0.30))
    timed.save("TimeEditBackground")

    updown = Canvas(9, 26)
    dark = solid(0.18, 0.22, 0.28)
    updown.fill(triangle((0, 8), (9, 8), (4.5, 0)), dark)
    updown.fill(triangle((0, 17), (9, 17), (4.5, 25)), dark)
    updown.save("EditUpDown")

    marks = Canvas(28, 10)
    marks.fill(thick_line(1, 5, 4, 8.5, 1.3), solid(0.05, 0.55, 0.10))
    marks.fill(thick_line(4, 8.5, 10, 1, 1.3), solid(0.05, 0.55, 0.10))
    marks.fill(thick_line(18, 1, 26, 9, 1.3), solid(0.80, 0.10, 0.08))
    marks.fill(thick_line(26, 1, 18, 9, 1.3), solid(0.80, 0.10, 0.08))
    marks.save("EditApplyCancel")

    glow = Canvas(18, 16)

    def halo(x, y):
        d = math.hypot((x - 9) / 9, (y - 8) / 8)
        return (1.0, 0.62, 0.10, max(0.0, 0.55 * (1 - d)))
    glow.fill(lambda x, y: math.hypot((x - 9) / 9, (y - 8) / 8) <= 1, halo)
    glow.save("EditMouseOver")

    w, h = 240, 192
    splash = Canvas(w, h)
    splash.fill(rounded(4, 6, w - 0.5, h - 0.5, 16), solid(0, 0, 0, 0.30))
    splash.fill(rounded(0, 0, w - 5, h - 7, 16), vertical((0.10, 0.22, 0.42, 1), (0.02, 0.07, 0.16, 1), 0, h - 7))
    # A vacuum chamber flange: rings with bolt holes.
    splash.fill(ring(117, 70, 38, 46), solid(0.78, 0.82, 0.88))
    splash.fill(ring(117, 70, 24, 30), solid(0.60, 0.66, 0.74))
    for k in range(8):
        a = k * math.pi / 4
        splash.fill(ring(117 + 42 * math.cos(a), 70 + 42 * math.sin(a), 0, 2.4), solid(0.15, 0.20, 0.30))
    splash.fill(ring(117, 70, 0, 12), vertical((1.0, 0.62, 0.10, 1), (0.90, 0.30, 0.05, 1), 58, 82))
    # Light band under which the texts are drawn.
    splash.fill(rounded(12, 138, w - 17, h - 12, 8), solid(0.92, 0.94, 0.97, 0.92))
    splash.save("SplashScreen")


if __name__ == "__main__":
    main()
