#!/usr/bin/env python3
"""Writes small PSD files for the reader's tests, by the published layout.

    psdwriter.py <case> <output file>    one case
    psdwriter.py --list                  the names of the cases
    psdwriter.py --all <folder>          every case as <folder>/<case>.psd

Every case is a few pixels; some are damaged or of forms the reader refuses
on purpose. Nothing here reads a PSD file.
"""
import os
import struct
import sys
import zlib


def be16(v):
    return struct.pack('>H', v & 0xffff)


def be32(v):
    return struct.pack('>I', v & 0xffffffff)


def pascal(name, multiple):
    raw = bytes([len(name)]) + name
    while len(raw) % multiple:
        raw += b'\0'
    return raw


def packbits(row):
    """Literal packets only: valid PackBits, enough for a reader's test."""
    out = b''
    for i in range(0, len(row), 128):
        chunk = row[i:i + 128]
        out += bytes([len(chunk) - 1]) + chunk
    return out


def channel(pixels, width, height, compression):
    if compression == 0:
        return be16(0) + pixels
    if compression == 1:
        rows = [packbits(pixels[y * width:(y + 1) * width]) for y in range(height)]
        return be16(1) + b''.join(be16(len(r)) for r in rows) + b''.join(rows)
    if compression not in (2, 3):
        return be16(2 if compression == 'bad-zip' else compression) + b'not zlib'
    data = bytearray(pixels)
    if compression == 3:
        for y in range(height):
            for x in range(width - 1, 0, -1):
                i = y * width + x
                data[i] = (data[i] - data[i - 1]) & 0xff
    return be16(compression) + zlib.compress(bytes(data))


def block(key, data):
    return b'8BIM' + key + be32(len(data)) + data


class Layer:
    def __init__(self, rect=(0, 0, 0, 0), planes=(), name=b'', blend=b'norm', opacity=255, flags=0,
                 mask=b'', blocks=(), compression=1, lengths=None, channel_data=None, clipping=0):
        self.rect, self.planes, self.name, self.blend = rect, list(planes), name, blend
        self.opacity, self.flags, self.mask, self.blocks = opacity, flags, mask, list(blocks)
        self.compression, self.lengths = compression, lengths
        self.channel_data, self.clipping = channel_data or {}, clipping

    def size(self, channel_id):
        top, left, bottom, right = self.rect
        if channel_id == -2 and len(self.mask) >= 16:
            top, left, bottom, right = struct.unpack('>4i', self.mask[:16])
        return right - left, bottom - top

    def data(self):
        out = []
        for i, (channel_id, pixels) in enumerate(self.planes):
            w, h = self.size(channel_id)
            compression = self.compression[i] if isinstance(self.compression, list) else self.compression
            if i in self.channel_data:
                out.append(self.channel_data[i])
            else:
                out.append(channel(pixels, w, h, compression) if w > 0 and h > 0 else be16(0))
        return out

    def record(self, datas):
        top, left, bottom, right = self.rect
        out = struct.pack('>4i', top, left, bottom, right) + be16(len(self.planes))
        for i, (channel_id, _) in enumerate(self.planes):
            length = self.lengths[i] if self.lengths else len(datas[i])
            out += struct.pack('>h', channel_id) + be32(length)
        extra = be32(len(self.mask)) + self.mask + be32(0) + pascal(self.name, 4)
        extra += b''.join(block(k, d) for k, d in self.blocks)
        return (out + b'8BIM' + self.blend + bytes([self.opacity, self.clipping, self.flags, 0]) + be32(len(extra)) +
                extra)


def psd(width, height, channels=3, layers=(), merged=None, mode=3, depth=8, count_word=None, resources=b'',
        colour_data=b'', merged_compression=1, section=None):
    layers = list(layers)
    datas = [layer.data() for layer in layers]
    info = b''
    if layers or count_word is not None:
        info = be16(len(layers) if count_word is None else count_word)
        info += b''.join(layer.record(d) for layer, d in zip(layers, datas))
        info += b''.join(b''.join(d) for d in datas)
    if section is None:
        section = (be32(len(info)) + info + be32(0)) if info else b''
    if merged is None:
        merged = bytes(width * height * channels)
    if merged_compression == 0:
        image = be16(0) + merged
    else:
        rows = [packbits(merged[i * width:(i + 1) * width]) for i in range(height * channels)]
        image = be16(1) + b''.join(be16(len(r)) for r in rows) + b''.join(rows)
    return (b'8BPS' + be16(1) + bytes(6) + be16(channels) + be32(height) + be32(width) + be16(depth) + be16(mode) +
            be32(len(colour_data)) + colour_data + be32(len(resources)) + resources + be32(len(section)) + section +
            image)


def resource(identifier, data, name=b''):
    out = b'8BIM' + be16(identifier) + pascal(name, 2) + be32(len(data)) + data
    return out + (b'\0' if len(data) % 2 else b'')


def rgba_layer(rect, rgba, **keywords):
    """A layer from its RGBA pixels, channels in the order -1, 0, 1, 2."""
    planes = [(-1, rgba[3::4]), (0, rgba[0::4]), (1, rgba[1::4]), (2, rgba[2::4])]
    return Layer(rect, planes, **keywords)


def fill(count, *pixel):
    return bytes(pixel) * count


def section_divider(name=b'</Layer group>'):
    return Layer(name=name, blocks=[(b'lsct', be32(3))])


def folder(name, type_=1, blend=b'pass'):
    return Layer(name=name, blocks=[(b'lsct', be32(type_) + b'8BIM' + blend + be32(0))])


def layered():
    """8 × 6 RGB: "Red" at the bottom; "Group" holding the half opaque "Blue"."""
    red = rgba_layer((0, 0, 6, 8), fill(48, 255, 0, 0, 255), name=b'Red', blocks=[(b'lyid', be32(1))])
    blue = rgba_layer((1, 2, 5, 6), fill(16, 0, 0, 255, 255), name=b'Blue', opacity=128,
                      blocks=[(b'lyid', be32(2))])
    merged = bytearray()
    plane = [[0] * 48 for _ in range(3)]
    for y in range(6):
        for x in range(8):
            inside = 1 <= y < 5 and 2 <= x < 6
            pixel = (127, 0, 128) if inside else (255, 0, 0)
            for c in range(3):
                plane[c][y * 8 + x] = pixel[c]
    for c in range(3):
        merged += bytes(plane[c])
    layers = [red, section_divider(), blue, folder(b'Group')]
    return psd(8, 6, 3, layers, bytes(merged), resources=resource(1069, be16(1) + be32(2)))


def mask_record(size, rect=(0, 0, 2, 2)):
    record = struct.pack('>4i', *rect) + bytes([0, 0])
    return record + bytes(size - len(record))


def masked(size):
    """A 2 × 2 layer with a user mask record of `size` bytes and a real mask channel −3."""
    layer = rgba_layer((0, 0, 2, 2), fill(4, 10, 20, 30, 255), name=b'Masked', mask=mask_record(size))
    layer.planes += [(-2, bytes([0, 64, 128, 255])), (-3, bytes([9, 9, 9, 9]))]
    return psd(2, 2, 3, [layer])


def zipped(compression):
    pixels = bytes(range(0, 240, 10))[:24]
    layer = Layer((0, 0, 2, 3), [(0, pixels[0:6]), (1, pixels[6:12]), (2, pixels[12:18])], name=b'Zip',
                  compression=compression)
    return psd(3, 2, 3, [layer])


def pattern(width, height, seed):
    return bytes((x * 5 + y * 11 + seed) & 0xff for y in range(height) for x in range(width))


def rgba_pattern(width, height, seed):
    return bytes((x * 3 + y * 13 + c + seed) & 0xff for y in range(height) for x in range(width) for c in range(4))


def tall_bands():
    """37 × 100 RGB, taller than a band of rows: a layer whose channels mix raw, PackBits and ZIP with and
    without prediction beside a real mask channel, two more of other rectangles, and a PackBits merged image
    whose channel c is (7x + 3y + 50c) & 255."""
    width, height = 37, 100
    mixed = Layer((0, 0, height, width), [(-1, pattern(width, height, 200)), (0, pattern(width, height, 0)),
                                          (1, pattern(width, height, 40)), (2, pattern(width, height, 80)),
                                          (-3, bytes(width * height))],
                  name=b'Mixed', compression=[1, 0, 3, 2, 0])
    others = [rgba_layer((3, 5, 100, 37), rgba_pattern(32, 97, 0), name=b'Offset'),
              rgba_layer((0, 0, 65, 20), rgba_pattern(20, 65, 9), name=b'Short')]
    merged = b''.join(bytes((x * 7 + y * 3 + c * 50) & 0xff for y in range(height) for x in range(width))
                      for c in range(3))
    return psd(width, height, 3, [mixed] + others, merged)


def three_layers(count_word):
    layers = [rgba_layer((0, 0, 1, 1), fill(1, i, i, i, 255), name=b'L%d' % i, blocks=[(b'lyid', be32(10 + i))])
              for i in range(3)]
    selected = resource(1005, struct.pack('>IHHIHH', 72 << 16, 1, 1, 72 << 16, 1, 1))
    selected += resource(1069, be16(2) + be32(10) + be32(12), name=b'x')
    return psd(1, 1, 4, layers, count_word=count_word, resources=selected)


def unicode_name(name):
    """The 'luni' block: the count of UTF-16 units, the units, zeros to a multiple of 4."""
    units = name.encode('utf-16-be')
    data = be32(len(units) // 2) + units
    return (b'luni', data + bytes(-len(data) % 4))


def named(name, rgba, **keywords):
    """A 1 × 1 layer with the short name as the published layout has it (Mac Roman, at most 31) and 'luni'."""
    short = name.encode('mac_roman', errors='replace')[:31]
    return rgba_layer((0, 0, 1, 1), rgba, name=short, blocks=[unicode_name(name)], **keywords)


def unicode_names():
    names = ['Duck in foreground, rainbow in background', '\U0001F47D', '\u00c9bauche \u2713']
    return psd(1, 1, 3, [named(n, fill(1, 10 * i, 20, 30, 255)) for i, n in enumerate(names)])


def masked_by(mask, rect=(0, 0, 2, 2)):
    """A red 2 × 2 layer in a 4 × 2 image with the mask record `mask` and its channel bytes."""
    record, pixels = mask
    layer = rgba_layer(rect, fill((rect[2] - rect[0]) * (rect[3] - rect[1]), 255, 0, 0, 255), name=b'Masked',
                       mask=record)
    layer.planes.append((-2, pixels))
    return psd(4, 2, 3, [layer])


def mask_with(rect, default, pixels):
    return struct.pack('>4i', *rect) + bytes([default, 0, 0, 0]), pixels


def rle_channel(table, packed):
    return be16(1) + b''.join(be16(n) for n in table) + packed


def damaged_rle():
    """Three 4 × 2 layers, top "Fine": "Runs" has a run and a literal longer than their rows, "Cut" row counts
    beyond its bytes; every other channel is whole and opaque."""
    def layer(name, grey, damaged):
        made = rgba_layer((0, 0, 2, 4), fill(8, grey, grey, grey, 255), name=name)
        if damaged is not None:
            made.channel_data = {1: damaged}
        return made
    runs = rle_channel([2, 7], bytes([0xF9, 0x11]) + bytes([5, 1, 2, 3, 4, 5, 6]))
    cut = rle_channel([5, 200], bytes([3, 1, 2, 3, 4, 0xFD, 9]))
    return psd(4, 2, 3, [layer(b'Runs', 40, runs), layer(b'Cut', 80, cut), layer(b'Fine', 120, None)])


def short_merged():
    """A flattened 3 × 2 file whose PackBits merged image lacks its last byte."""
    return psd(3, 2, 3, merged=bytes(range(18)))[:-1]


def unread_features():
    """Layers whose look rests on blocks the reader passes over, and one that only carries an opaque fill opacity."""
    def layer(name, blocks, rect=(0, 0, 1, 1)):
        return rgba_layer(rect, fill((rect[2] - rect[0]) * (rect[3] - rect[1]), 90, 90, 90, 255) if rect[2] > rect[0]
                          else b'', name=name, blocks=blocks)
    return psd(1, 1, 3, [
        layer(b'Plain', [(b'iOpa', bytes([255, 0, 0, 0]))]),
        layer(b'Shadow', [(b'lfx2', bytes(8))]),
        layer(b'Tint', [(b'SoCo', bytes(8))], rect=(0, 0, -1, 0)),
        layer(b'Levels', [(b'levl', bytes(8))], rect=(0, 0, 0, 0)),
        layer(b'Outline', [(b'vmsk', bytes(8)), (b'lfx2', bytes(8))]),
        layer(b'Faded', [(b'iOpa', bytes([128, 0, 0, 0]))]),
    ])


CASES = {
    'layered': layered,
    'alpha-count': lambda: three_layers(0xFFFD),
    'plain-count': lambda: three_layers(3),
    'flattened': lambda: psd(2, 1, 3, merged=bytes([1, 2, 3, 4, 5, 6]), merged_compression=0),
    'empty-layer-info': lambda: psd(2, 1, 3, merged=bytes(6), section=be32(0) + b'\xAA' * 6),
    'attributes': lambda: psd(4, 4, 3, [
        rgba_layer((0, 0, 4, 4), bytes(range(64)), name=b'Multiply', blend=b'mul ', opacity=200),
        rgba_layer((1, 1, 3, 3), fill(4, 1, 2, 3, 128), name=b'Hidden', flags=2)]),
    'rgb-colour-data': lambda: psd(1, 1, 3, merged=bytes([7, 8, 9]), colour_data=bytes(8)),
    'indexed-palette': lambda: psd(1, 1, 3, mode=2, colour_data=bytes(768)),
    'latin1-name': lambda: psd(1, 1, 3, [rgba_layer((0, 0, 1, 1), fill(1, 1, 2, 3, 255), name=b'Caf\xe9',
                                                   blocks=[(b'luni', be32(4) + 'Café'.encode('utf-16-be'))])]),
    'depth-16': lambda: psd(1, 1, 3, depth=16),
    'depth-32': lambda: psd(1, 1, 3, depth=32),
    'lab-mode': lambda: psd(1, 1, 3, mode=9),
    'too-wide': lambda: psd(30001, 1, 3, merged=b''),
    'mask-20': lambda: masked(20),
    'mask-36': lambda: masked(36),
    'mask-56': lambda: masked(56),
    'mask-4': lambda: psd(2, 2, 3, [Layer((0, 0, 2, 2), [(0, bytes(4)), (-2, bytes(4))], mask=bytes(4))]),
    'zip': lambda: zipped(2),
    'tall-bands': tall_bands,
    'zip-prediction': lambda: zipped(3),
    'count-beyond-end': lambda: psd(1, 1, 3, count_word=200),
    'channel-length-beyond-end': lambda: psd(1, 1, 3, [Layer((0, 0, 1, 1), [(0, b'\x05')], compression=0,
                                                             lengths=[1 << 30])]),
    'huge-layer': lambda: psd(1, 1, 3, [Layer((0, 0, 40000, 40000), [], name=b'Huge')]),
    'backwards-layer': lambda: psd(1, 1, 3, [Layer((5, 5, 0, 0), [], name=b'Backwards')]),
    'unicode-names': unicode_names,
    'empty-mask-white': lambda: masked_by(mask_with((0, 0, 0, 0), 255, b'')),
    'empty-mask-black': lambda: masked_by(mask_with((0, 0, 0, 0), 0, b'')),
    'backwards-mask-black': lambda: masked_by(mask_with((0, 0, -1, 0), 0, b'')),
    'white-default-mask': lambda: masked_by(mask_with((0, 1, 1, 2), 255, b'\x00'), rect=(0, 0, 2, 4)),
    'backwards-fill': lambda: psd(2, 1, 3, [
        rgba_layer((0, 0, 1, 2), fill(2, 0, 200, 0, 255), name=b'Kept'),
        Layer((0, 0, -1, 0), [(-1, b''), (0, b''), (1, b''), (2, b'')], name=b'Colour Fill 1',
              blocks=[(b'SoCo', bytes(8))])]),
    'damaged-rle': damaged_rle,
    'short-merged': short_merged,
    'unread-features': unread_features,
    'spot-channel': lambda: psd(1, 1, 4, merged=bytes([1, 2, 3, 4]), merged_compression=0,
                                resources=resource(1077, be32(1) + be16(0) + bytes(8) + be16(100) + bytes([2]))),
    'bad-zip': lambda: psd(1, 1, 3, [Layer((0, 0, 1, 1), [(0, b'\x01')], compression='bad-zip')]),
    'unknown-compression': lambda: psd(1, 1, 3, [Layer((0, 0, 1, 1), [(0, b'\x01')], compression=7)]),
    'channel-table-beyond-end': lambda: psd(1, 1, 3, section=be32(8) + be16(1) + bytes(6)),
    'section-beyond-end': lambda: psd(1, 1, 3, section=be32(1 << 30)),
}


def main():
    if sys.argv[1:] == ['--list']:
        print('\n'.join(CASES))
        return 0
    if len(sys.argv) == 3 and sys.argv[1] == '--all':
        for name, make in CASES.items():
            with open(os.path.join(sys.argv[2], name + '.psd'), 'wb') as out:
                out.write(make())
        return 0
    if len(sys.argv) != 3 or sys.argv[1] not in CASES:
        print(__doc__, file=sys.stderr)
        return 2
    with open(sys.argv[2], 'wb') as out:
        out.write(CASES[sys.argv[1]]())
    return 0


if __name__ == '__main__':
    sys.exit(main())
