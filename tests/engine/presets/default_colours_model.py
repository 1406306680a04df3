#!/usr/bin/env python3
"""Independent model of the colours library's default group.

Prints the 56 expected colours (name, red, green, blue in 1/255 steps) as C++
table rows for KivColorsPresetContainerTest. It uses Python's own colour-space
conversions, not the program's.
"""
import colorsys
import struct

CRAYONS = [
    ("White", 1, 1, 1), ("Black", 0, 0, 0), ("Dark Grey", 0.25, 0.25, 0.25), ("Grey", 0.5, 0.5, 0.5),
    ("Light Grey", 0.75, 0.75, 0.75), ("Red", 0.85, 0.13, 0.13), ("Pink", 0.83, 0.13, 0.44),
    ("Purple", 0.55, 0.16, 0.66), ("Indigo", 0.35, 0.2, 0.68), ("Iris", 0.22, 0.28, 0.67),
    ("Denim", 0.21, 0.39, 0.74), ("Blue", 0.23, 0.55, 0.91), ("Cyan", 0.28, 0.7, 0.8),
    ("Sea", 0.22, 0.57, 0.52), ("Forest", 0.2, 0.54, 0.17), ("Green", 0.39, 0.69, 0.28),
    ("Pistachio", 0.72, 0.81, 0.32), ("Yellow", 0.97, 0.9, 0.33), ("Gold", 0.95, 0.74, 0.22),
    ("Orange", 0.93, 0.59, 0.17), ("Carrot", 0.9, 0.4, 0.25), ("Brown", 0.44, 0.32, 0.27),
]


def f32(x):
    return struct.unpack("f", struct.pack("f", x))[0]


def level(x):
    # The colour keeps red, green and blue as 32-bit floats in whole 1/255
    # steps: the product with 255 is taken in single precision, halves away
    # from zero.
    v = f32(f32(x) * 255.0)
    return int(v + 0.5)


rows = []
for name, r, g, b in CRAYONS:
    rows.append((name, r, g, b))
for name, r, g, b in CRAYONS[5:]:
    h, l, s = colorsys.rgb_to_hls(f32(r), f32(g), f32(b))
    rows.append(("Pastel " + name,) + colorsys.hls_to_rgb(h, min(l + 0.3, 1.0), min(s + 0.2, 1.0)))
for name, r, g, b in CRAYONS[5:]:
    h, s, v = colorsys.rgb_to_hsv(f32(r), f32(g), f32(b))
    rows.append(("Dark " + name,) + colorsys.hsv_to_rgb(h, s, max(v - 0.3, 0.0)))

for name, r, g, b in rows:
    print('    {"%s", %d, %d, %d},' % (name, level(r), level(g), level(b)))
