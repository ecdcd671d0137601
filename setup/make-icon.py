#!/usr/bin/env python3
"""Draws the setup's icon and writes it as kalvoren-menu.ico beside this file.

The picture: a sheet of paper with a folded corner and three coloured rows,
the registry entries, with a green arrow pointing out of it to the right, the
script that is made from them. Each size is drawn from the same shapes in unit
coordinates and smoothed by 4x4 supersampling. The output is deterministic;
run this again only to change the picture, and commit the .ico it writes.
"""

import os
import struct

SIZES = (16, 32, 48)
SAMPLES = 4

PAPER = (250, 250, 246)
EDGE = (90, 96, 110)
FOLD = (205, 210, 220)
ROWS = ((200, 60, 50), (50, 110, 200), (230, 160, 30))
ARROW = (40, 150, 70)


def sheet(x, y):
    """Returns the colour of the sheet at (x, y), or None outside it."""
    left, right, top, bottom, fold = 0.12, 0.72, 0.04, 0.96, 0.18
    if not (left <= x <= right and top <= y <= bottom):
        return None
    if x > right - fold and y < top + fold:
        # The folded corner: cut off above the diagonal, shaded below it.
        if (x - (right - fold)) > (y - top):
            return None
        return FOLD
    border = 0.045
    if (x < left + border or x > right - border or y > bottom - border
            or y < top + border
            or (x > right - fold - border / 2 and y < top + fold + border / 2
                and abs((x - (right - fold)) - (y - top)) < border)):
        return EDGE
    for index, colour in enumerate(ROWS):
        row_top = 0.32 + index * 0.19
        if left + 0.1 <= x <= right - 0.1 and row_top <= y <= row_top + 0.09:
            return colour
    return PAPER


def arrow(x, y):
    """Returns the arrow's colour at (x, y), or None outside it."""
    shaft_top, shaft_bottom = 0.56, 0.76
    if 0.46 <= x <= 0.72 and shaft_top <= y <= shaft_bottom:
        return ARROW
    # The head: a triangle from x = 0.70 to its tip at x = 0.98.
    middle, half = (shaft_top + shaft_bottom) / 2, 0.24
    if 0.70 <= x <= 0.98:
        reach = half * (0.98 - x) / 0.28
        if abs(y - middle) <= reach:
            return ARROW
    return None


def pixel(px, py, size):
    """Averages the supersampled colours of one pixel into BGRA bytes."""
    red = green = blue = alpha = 0
    for sy in range(SAMPLES):
        for sx in range(SAMPLES):
            x = (px + (sx + 0.5) / SAMPLES) / size
            y = (py + (sy + 0.5) / SAMPLES) / size
            colour = arrow(x, y) or sheet(x, y)
            if colour is not None:
                red += colour[0]
                green += colour[1]
                blue += colour[2]
                alpha += 1
    if alpha == 0:
        return b"\0\0\0\0"
    return bytes((blue // alpha, green // alpha, red // alpha,
                  alpha * 255 // (SAMPLES * SAMPLES)))


def image(size):
    """One icon image: header, 32-bit colour rows bottom up, then the mask."""
    header = struct.pack("<IiiHHIIiiII", 40, size, size * 2, 1, 32, 0, 0,
                         0, 0, 0, 0)
    rows = []
    mask_rows = []
    mask_stride = ((size + 31) // 32) * 4
    for py in reversed(range(size)):
        colours = [pixel(px, py, size) for px in range(size)]
        rows.append(b"".join(colours))
        mask = bytearray(mask_stride)
        for px, colour in enumerate(colours):
            if colour[3] == 0:
                mask[px // 8] |= 0x80 >> (px % 8)
        mask_rows.append(bytes(mask))
    return header + b"".join(rows) + b"".join(mask_rows)


def main():
    images = [image(size) for size in SIZES]
    directory = struct.pack("<HHH", 0, 1, len(images))
    offset = len(directory) + 16 * len(images)
    entries = b""
    for size, data in zip(SIZES, images):
        entries += struct.pack("<BBBBHHII", size, size, 0, 0, 1, 32,
                               len(data), offset)
        offset += len(data)
    path = os.path.join(os.path.dirname(os.path.abspath(__file__)),
                        "kalvoren-menu.ico")
    with open(path, "wb") as out:
        out.write(directory + entries + b"".join(images))


if __name__ == "__main__":
    main()
