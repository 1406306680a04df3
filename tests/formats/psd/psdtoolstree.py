#!/usr/bin/env python3
"""Prints the layer tree psd-tools reads from a PSD file, one line per layer in
psd-tools' order (each group before its children, bottom first): depth, kind
("open", "closed" or "pixel"), name, opacity, visibility, blend key,
rectangle, mask (rectangle and "disabled", or "-"), the layer's RGBA pixels
and the mask's pixels in hexadecimal. The name is psd-tools' (the Unicode
name block when there is one).

    psdtoolstree.py <file.psd>
"""
import sys

from psd_tools import PSDImage


def text(name):
    """psd-tools gives a character beyond the first plane as its two UTF-16 units: joined here."""
    return name.encode('utf-16-le', 'surrogatepass').decode('utf-16-le')
from psd_tools.constants import SectionDivider, Tag


def kind(layer):
    if not layer.is_group():
        return 'pixel'
    block = layer._record.tagged_blocks.get_data(Tag.SECTION_DIVIDER_SETTING)
    return 'closed' if block.kind == SectionDivider.CLOSED_FOLDER else 'open'


def mask(layer):
    data = layer._record.mask_data
    if data is None:
        return '-'
    flags = data.flags
    pixels = layer.mask.topil().tobytes().hex() if data.right > data.left and data.bottom > data.top else ''
    return '%d,%d,%d,%d,%d\t%s' % (data.top, data.left, data.bottom, data.right, int(flags.mask_disabled), pixels)


def walk(group, depth):
    for layer in group:
        record = layer._record
        pixels = ''
        if not layer.is_group() and record.right > record.left and record.bottom > record.top:
            pixels = layer.topil().convert('RGBA').tobytes().hex()
        print('\t'.join([str(depth), kind(layer), text(layer.name), str(record.opacity), str(int(layer.visible)),
                         record.blend_mode.value.decode('latin-1'),
                         '%d,%d,%d,%d' % (record.top, record.left, record.bottom, record.right), pixels, mask(layer)]))
        if layer.is_group():
            walk(layer, depth + 1)


def main():
    walk(PSDImage.open(sys.argv[1]), 0)
    return 0


if __name__ == '__main__':
    sys.exit(main())
