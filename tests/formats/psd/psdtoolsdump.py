#!/usr/bin/env python3
"""Prints what psd-tools reads from a PSD file, one line per layer record that
has pixels, bottom first: name, opacity, visibility, blend key, rectangle and
the RGBA pixels of the rectangle in hexadecimal.

    psdtoolsdump.py <file.psd>
"""
import sys

from psd_tools import PSDImage


def text(name):
    """psd-tools gives a character beyond the first plane as its two UTF-16 units: joined here."""
    return name.encode('utf-16-le', 'surrogatepass').decode('utf-16-le')


def main():
    psd = PSDImage.open(sys.argv[1])
    for layer in psd.descendants():
        if layer.is_group():
            continue
        record = layer._record
        left, top, right, bottom = record.left, record.top, record.right, record.bottom
        pixels = layer.topil().convert('RGBA').tobytes().hex() if right > left and bottom > top else ''
        print('\t'.join([text(layer.name), str(record.opacity), str(int(layer.visible)),
                         record.blend_mode.value.decode('latin-1'), '%d,%d,%d,%d' % (top, left, bottom, right),
                         pixels]))
    return 0


if __name__ == '__main__':
    sys.exit(main())
