#!/usr/bin/env python3
"""Writes the picture of an X window dump (the screen file Xvfb keeps with -fbdir) as a PNG file.

Usage: xwd2png.py DUMP PNG
Only the standard library: the dump's 32-bit true-colour pixels become 8-bit RGB rows.
"""
import os
import struct
import sys
import zlib


def png_chunk(kind, payload):
    return (struct.pack(">I", len(payload)) + kind + payload +
            struct.pack(">I", zlib.crc32(kind + payload) & 0xFFFFFFFF))


def convert(dump_path, png_path):
    with open(dump_path, "rb") as dump:
        data = dump.read()
    (header_size, version, pixmap_format, _depth, width, height, _xoffset, byte_order, _unit, _bit_order,
     _pad, bits_per_pixel, bytes_per_line, _visual_class, red_mask, green_mask, blue_mask, _bits_per_rgb,
     _colormap_entries, colors) = struct.unpack(">20I", data[:80])
    if version != 7 or pixmap_format != 2 or bits_per_pixel != 32:
        raise ValueError("not a 32-bit true-colour window dump")
    pixels = data[header_size + 12 * colors:]
    if len(pixels) < bytes_per_line * height:
        raise ValueError("the dump is shorter than its picture")

    def byte_of(mask):  # where the mask's byte lies inside a pixel
        shift = (mask & -mask).bit_length() - 1
        return shift // 8 if byte_order == 0 else 3 - shift // 8

    red, green, blue = byte_of(red_mask), byte_of(green_mask), byte_of(blue_mask)
    rows = bytearray()
    for y in range(height):
        line = pixels[y * bytes_per_line:y * bytes_per_line + 4 * width]
        rgb = bytearray(3 * width)
        rgb[0::3] = line[red::4]
        rgb[1::3] = line[green::4]
        rgb[2::3] = line[blue::4]
        rows += b"\0" + rgb
    png = (b"\x89PNG\r\n\x1a\n" +
           png_chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0)) +
           png_chunk(b"IDAT", zlib.compress(bytes(rows), 6)) + png_chunk(b"IEND", b""))
    # Written beside the target and renamed, so a reader never sees half a picture.
    partial = png_path + ".part"
    with open(partial, "wb") as out:
        out.write(png)
    os.replace(partial, png_path)


if __name__ == "__main__":
    if len(sys.argv) != 3:
        sys.exit(__doc__)
    try:
        convert(sys.argv[1], sys.argv[2])
    except (OSError, ValueError, struct.error) as error:
        sys.exit("xwd2png: %s" % error)
