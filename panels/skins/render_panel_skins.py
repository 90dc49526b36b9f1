#!/usr/bin/env python3
"""Renders the device panel's skins (title label, lamps, bar buttons, indicators) as RGBA PNGs.

Standard library only; shares the canvas of render_skins.py.
Run from anywhere: python3 panels/skins/render_panel_skins.py  (writes next to this script).
"""
import math
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from render_skins import Canvas, rounded, ring, triangle, thick_line, solid, vertical  # noqa: E402

BAR_W, BAR_H = 213, 43  # the bottom bar images are drawn at (0, status-bar top - 18)


def label():
    c = Canvas(213, 49)
    c.fill(rounded(0, 0, 212.5, 25, 7), vertical((0.86, 0.89, 0.93, 0.95), (0.66, 0.70, 0.76, 0.95), 0, 25))
    c.fill(rounded(46, 3, 165, 22, 5), solid(1, 1, 1, 0.45))
    return c


def small_logo():
    c = Canvas(20, 18)
    c.fill(ring(10, 9, 6, 8.5), solid(0.20, 0.30, 0.48))
    c.fill(ring(10, 9, 0, 3.5), solid(1.0, 0.55, 0.10))
    return c


def bar(lamp):
    c = Canvas(BAR_W, BAR_H)
    c.fill(rounded(0, 16, BAR_W - 0.5, BAR_H - 0.5, 7), vertical((0.80, 0.83, 0.88, 0.95), (0.62, 0.66, 0.72, 0.95), 16, BAR_H))
    c.fill(rounded(170, 25, 201, 41, 4), solid(0.35, 0.40, 0.48, 0.9))  # program button
    c.fill(rounded(174, 29, 197, 37, 2), solid(0.95, 0.96, 0.98, 1))
    if lamp is not None:
        c.fill(ring(8, 33, 0, 5.5), solid(*lamp))
        c.fill(ring(7, 31.5, 0, 1.8), solid(1, 1, 1, 0.6))
    return c


def glow(w, h, cx, cy, rx, ry):
    c = Canvas(w, h)

    def halo(x, y):
        d = math.hypot((x - cx) / rx, (y - cy) / ry)
        return (1.0, 0.62, 0.10, max(0.0, 0.6 * (1 - d)))
    c.fill(lambda x, y: math.hypot((x - cx) / rx, (y - cy) / ry) <= 1, halo)
    return c


def start_small():
    c = Canvas(20, 18)
    c.fill(triangle((5, 3), (5, 15), (16, 9)), solid(0.05, 0.50, 0.12))
    return c


def stop_small():
    c = Canvas(20, 18)
    c.fill(rounded(5, 4, 15, 14, 1.5), solid(0.75, 0.10, 0.08))
    return c


def no_connection():
    c = Canvas(120, 60)
    c.fill(rounded(0, 0, 119.5, 59.5, 10), solid(0.15, 0.15, 0.18, 0.85))
    c.fill(thick_line(40, 15, 80, 45, 4), solid(0.90, 0.15, 0.10))
    c.fill(thick_line(80, 15, 40, 45, 4), solid(0.90, 0.15, 0.10))
    return c


def close_button(on):
    c = Canvas(10, 10)
    c.fill(rounded(0, 0, 9.5, 9.5, 2), solid(0.85, 0.20, 0.15) if on else solid(0.45, 0.48, 0.55))
    c.fill(thick_line(2.5, 7, 7.5, 7, 0.9), solid(1, 1, 1))
    return c


def warning_sign(colour):
    c = Canvas(24, 24)
    c.fill(triangle((12, 1), (23, 22), (1, 22)), solid(*colour))
    c.fill(thick_line(12, 8, 12, 15, 1.4), solid(0, 0, 0))
    c.fill(ring(12, 19, 0, 1.5), solid(0, 0, 0))
    return c


def rec(on):
    c = Canvas(18, 12)
    c.fill(rounded(0, 0, 17.5, 11.5, 3), solid(0.25, 0.27, 0.30, 0.8))
    c.fill(ring(9, 6, 0, 3.8), solid(0.95, 0.10, 0.08) if on else solid(0.55, 0.55, 0.58))
    return c


def rem(colour):
    c = Canvas(18, 12)
    c.fill(rounded(0, 0, 17.5, 11.5, 3), solid(0.25, 0.27, 0.30, 0.8))
    c.fill(rounded(3, 3, 15, 9, 2), solid(*colour))
    return c


def main():
    label().save("Label")
    small_logo().save("SmallLogo")
    bar((0.55, 0.57, 0.60)).save("LabelGray")
    bar((0.90, 0.12, 0.08)).save("LabelRed")
    bar((1.00, 0.60, 0.05)).save("LabelOrange")
    bar((0.10, 0.80, 0.15)).save("LabelGreen")
    glow(BAR_W, BAR_H, 32, 33, 13, 10).save("LabelPlayMouseOver")
    glow(45, BAR_H, 18, 33, 18, 10).save("LabelSaveMouseOver")
    start_small().save("StartSmall")
    stop_small().save("StopSmall")
    no_connection().save("noConnection")
    close_button(False).save("CloseOff")
    close_button(True).save("CloseOn")
    warning_sign((0.90, 0.12, 0.08)).save("Error")
    warning_sign((1.00, 0.78, 0.10)).save("Warning")
    rec(False).save("RecOff")
    rec(True).save("RecOn")
    rem((0.50, 0.50, 0.52)).save("RemDisable")
    rem((0.10, 0.80, 0.15)).save("RemOn")
    rem((0.90, 0.55, 0.05)).save("RemOff")


if __name__ == "__main__":
    main()
