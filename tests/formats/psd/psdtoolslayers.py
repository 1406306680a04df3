#!/usr/bin/env python3
"""Prints what psd-tools reads of every layer of a PSD file, one line each in
psd-tools' order (each group before its children, bottom first): kind
("group" or "pixel"), name, the short name of the record, clipping (0 or 1),
opacity, blend key, rectangle, and the user mask as its rectangle and default
colour, or "-". With --composite, then one line: psd-tools' own composite of
the layers as RGBA bytes in hexadecimal.

    psdtoolslayers.py [--composite] <file.psd>
"""
import sys

from psd_tools import PSDImage


def text(name):
    """psd-tools gives a character beyond the first plane as its two UTF-16 units: joined here."""
    return name.encode('utf-16-le', 'surrogatepass').decode('utf-16-le')


def mask(layer):
    data = layer._record.mask_data
    if data is None:
        return '-'
    return '%d,%d,%d,%d,%d' % (data.left, data.top, data.right, data.bottom, data.background_color)


def main():
    composite = sys.argv[1] == '--composite'
    psd = PSDImage.open(sys.argv[-1])
    for layer in psd.descendants():
        record = layer._record
        print('\t'.join(['group' if layer.is_group() else 'pixel', text(layer.name), text(record.name),
                         str(int(record.clipping.value if hasattr(record.clipping, 'value') else record.clipping)),
                         str(record.opacity), record.blend_mode.value.decode('latin-1'),
                         '%d,%d,%d,%d' % (record.left, record.top, record.right, record.bottom), mask(layer)]))
    if composite:
        print(psd.composite(force=True).convert('RGBA').tobytes().hex())
    return 0


if __name__ == '__main__':
    sys.exit(main())
