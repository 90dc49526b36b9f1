#!/usr/bin/env python3
"""Renders the heating controller panel's skins as RGBA PNGs: the background with both zones'
fields ("KTH8Background") and the regulator buttons ("KTHBtnOn" offers to switch a zone on,
"KTHBtnOff" to switch it off).

Standard library only; uses the canvas of panels/skins/render_skins.py.
Run from anywhere: python3 drivers/kth9/module/skins/render_kth9_skins.py (writes next to this script).

The panel draws the background at (0, 15) and its texts at fixed window positions; the boxes
below are those positions (window coordinates) so that every text sits in its field.
"""
import math
import os
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "..", "..", "..", "panels", "skins"))
import render_skins  # noqa: E402
from render_skins import Canvas, rounded, ring, thick_line, solid, vertical  # noqa: E402

render_skins.HERE = HERE  # save next to this script

WIDTH, HEIGHT = 213, 214  # background; the panel is WIDTH x (HEIGHT + 31)
TOP = 15  # window y of the background's first row


class BoxCanvas(Canvas):
    """A canvas whose fills only visit the pixels of a shape's box (x0, y0, x1, y1)."""

    def fill_box(self, box, inside, colour):
        x0, y0, x1, y1 = box
        n = render_skins.SS * render_skins.SS
        for py in range(max(0, int(y0) - 1), min(self.h, int(math.ceil(y1)) + 1)):
            for px in range(max(0, int(x0) - 1), min(self.w, int(math.ceil(x1)) + 1)):
                hits = 0
                for sy in range(render_skins.SS):
                    for sx in range(render_skins.SS):
                        if inside(px + (sx + 0.5) / render_skins.SS, py + (sy + 0.5) / render_skins.SS):
                            hits += 1
                if not hits:
                    continue
                r, g, b, a = colour(px + 0.5, py + 0.5)
                a *= hits / n
                d = self.px[py][px]
                for i, c in enumerate((r * a, g * a, b * a)):
                    d[i] = c + d[i] * (1 - a)
                d[3] = a + d[3] * (1 - a)

    def box(self, x0, y0, x1, y1, rad, colour):
        """A rounded box given in window coordinates."""
        self.fill_box((x0, y0 - TOP, x1, y1 - TOP), rounded(x0, y0 - TOP, x1, y1 - TOP, rad), colour)


def display(c, x0, y0, x1, y1):
    """A sunken value display: a light rim, a dark face with a faint gradient."""
    c.box(x0 - 1, y0 - 1, x1 + 1, y1 + 1, 4, solid(0.42, 0.48, 0.56, 0.9))
    c.box(x0, y0, x1, y1, 3.5, vertical((0.02, 0.04, 0.06, 1), (0.07, 0.10, 0.13, 1), y0 - TOP, y1 - TOP))


def zone(c, dy, name_dy):
    # The zone's card.
    c.box(4, 30 + dy, 209, 119 + dy, 6, vertical((0.23, 0.28, 0.35, 1), (0.17, 0.21, 0.27, 1), 30 + dy - TOP, 119 + dy - TOP))
    c.box(4.5, 30.5 + dy, 208.5, 31.5 + dy, 0.5, solid(1, 1, 1, 0.12))  # a highlight along the top edge
    # Name plate over the regulator button.
    c.box(8, 34 + name_dy, 78, 54 + name_dy, 5, vertical((0.06, 0.48, 0.56, 1), (0.03, 0.33, 0.40, 1), 34 + name_dy - TOP, 54 + name_dy - TOP))
    # The button's well.
    cx, cy = 37.5, 88.5 + dy - TOP
    c.fill_box((cx - 25, cy - 25, cx + 25, cy + 25), ring(cx, cy, 0, 24.5), solid(0.08, 0.10, 0.13, 0.9))
    # Control mode chip.
    c.box(131, 42 + dy, 198, 58 + dy, 4, solid(0.55, 0.64, 0.76, 0.9))
    c.box(132, 43 + dy, 197, 57 + dy, 3.5, vertical((0.20, 0.36, 0.58, 1), (0.13, 0.26, 0.45, 1), 43 + dy - TOP, 57 + dy - TOP))
    # Time, temperature and set-point displays.
    display(c, 62, 61 + dy, 204, 87 + dy)
    display(c, 62, 90 + dy, 127, 118 + dy)
    display(c, 130, 90 + dy, 204, 118 + dy)


def background():
    c = BoxCanvas(WIDTH, HEIGHT)
    c.fill_box((0, 0, WIDTH, HEIGHT), rounded(0, 0, WIDTH - 0.5, HEIGHT - 0.5, 8),
               vertical((0.13, 0.16, 0.21, 0.97), (0.08, 0.10, 0.14, 0.97), 0, HEIGHT))
    zone(c, 0, 0)
    zone(c, 89, 90)
    return c


def power_icon(c, cx, cy, rgba):
    # An open ring with a bar through its gap.
    colour = solid(*rgba)
    def arc(x, y):
        d = math.hypot(x - cx, y - cy)
        angle = math.degrees(math.atan2(x - cx, cy - y))  # 0 at the top
        return 7.2 <= d <= 9.8 and abs(angle) > 38
    c.fill_box((cx - 11, cy - 11, cx + 11, cy + 11), arc, colour)
    c.fill_box((cx - 2, cy - 13, cx + 2, cy + 2), thick_line(cx, cy - 11, cx, cy - 1.5, 1.35), colour)


def button(lit):
    w, h = 45, 43
    c = BoxCanvas(w, h)
    cx, cy, r = 22.5, 21.5, 20.5
    c.fill_box((0, 0, w, h), ring(cx, cy + 1, 0, r), solid(0, 0, 0, 0.45))  # shadow
    rim = (0.85, 0.45, 0.12, 1) if lit else (0.52, 0.56, 0.62, 1)
    c.fill_box((0, 0, w, h), ring(cx, cy, 0, r), solid(*rim))
    if lit:
        face = vertical((1.00, 0.58, 0.18, 1), (0.78, 0.18, 0.05, 1), cy - r, cy + r)
    else:
        face = vertical((0.36, 0.39, 0.44, 1), (0.16, 0.18, 0.22, 1), cy - r, cy + r)
    c.fill_box((0, 0, w, h), ring(cx, cy, 0, r - 2.2), face)
    # A soft shine on the upper half.
    c.fill_box((0, 0, w, h), lambda x, y: (x - cx) ** 2 / 220 + (y - cy + 8) ** 2 / 60 <= 1, solid(1, 1, 1, 0.16))
    power_icon(c, cx, cy + 1, (1, 1, 1, 1) if lit else (0.35, 0.90, 0.40, 1))
    return c


def main():
    background().save("KTH8Background")
    button(False).save("KTHBtnOn")
    button(True).save("KTHBtnOff")


if __name__ == "__main__":
    main()
