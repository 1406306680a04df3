#!/usr/bin/env python3
"""Writes small descriptor, PAT, ABR, tool-preset, GRD, ACO and ASE files for
the readers' tests, by the published layouts.

    adobewriter.py --list             the names of the cases
    adobewriter.py --all <folder>     every case as <folder>/<case>.bin, and
                                      for each picture the reader should hand
                                      over, <folder>/<case>.<n>.pixels (n from
                                      0, in reading order)

Some cases are damaged on purpose. Nothing here reads such a file.
"""
import os
import struct
import sys


def be16(v):
    return struct.pack('>H', v & 0xffff)


def be32(v):
    return struct.pack('>I', v & 0xffffffff)


def pad4(n):
    return (4 - n % 4) % 4


def unicode(text, terminate=False):
    units = text.encode('utf-16-be') + (b'\0\0' if terminate else b'')
    return be32(len(units) // 2) + units


def key(text):
    raw = text.encode('ascii')
    return be32(0) + raw if len(raw) == 4 else be32(len(raw)) + raw


def pascal(text):
    raw = text.encode('latin-1')
    return bytes([len(raw)]) + raw


def packbits(row):
    """Runs of three or more as run packets, the rest as literals."""
    out = b''
    i = 0
    while i < len(row):
        run = 1
        while i + run < len(row) and run < 128 and row[i + run] == row[i]:
            run += 1
        if run >= 3:
            out += bytes([(257 - run) & 0xff, row[i]])
            i += run
            continue
        start = i
        while i < len(row) and i - start < 128:
            if i + 2 < len(row) and row[i] == row[i + 1] == row[i + 2]:
                break
            i += 1
        out += bytes([i - start - 1]) + row[start:i]
    return out


def packed_rows(plane, width_bytes, rows):
    lines = [packbits(plane[y * width_bytes:(y + 1) * width_bytes]) for y in range(rows)]
    return b''.join(be16(len(l)) for l in lines) + b''.join(lines)


def plane(width, height, channel, depth=8):
    """The test picture: stripes and runs, so that PackBits has both packet kinds."""
    out = bytearray()
    for y in range(height):
        for x in range(width):
            v = ((x // 3) * 37 + y * 11 + channel * 71 + 5)
            if depth == 16:
                out += be16(v * 257 + x)
            else:
                out.append(v & 0xff)
    return bytes(out)


def interleave(planes, depth):
    s = depth // 8
    n = len(planes)
    out = bytearray(len(planes[0]) * n)
    for i, p in enumerate(planes):
        for k in range(len(p) // s):
            out[(k * n + i) * s:(k * n + i + 1) * s] = p[k * s:(k + 1) * s]
    return bytes(out)


# --- descriptors ---------------------------------------------------------

def item(k, tag, payload):
    return key(k) + tag.encode('ascii') + payload


def objc(class_id, items, name=''):
    return unicode(name) + key(class_id) + be32(len(items)) + b''.join(items)


def descriptor(class_id, items):
    return be32(16) + objc(class_id, items)


def unit(tag, value):
    return tag.encode('ascii') + struct.pack('>d', value)


def enum(type_key, value_key):
    return key(type_key) + key(value_key)


def vlls(elements):
    return be32(len(elements)) + b''.join(tag.encode('ascii') + payload for tag, payload in elements)


DESCRIPTOR_CASES = {
    'desc-empty': lambda: descriptor('null', []),
    'desc-long-class': lambda: descriptor('brushPreset', []),
    'desc-items': lambda: descriptor('null', [
        item('Nm  ', 'TEXT', unicode('Soft', terminate=True)),
        item('Spcn', 'UntF', unit('#Prc', 50.0)),
        item('Angl', 'UntF', unit('#Foo', -3.5)),
        item('Md  ', 'enum', enum('BlnM', 'norm')),
        item('Mode', 'enum', enum('BlnM', 'zzzz')),
        item('Ornt', 'enum', enum('Ornt', 'Hrzn')),
        item('Intr', 'bool', b'\x01'),
        item('Cnt ', 'long', be32(-7)),
        item('Hrdn', 'doub', struct.pack('>d', 0.25)),
        item('Data', 'tdta', be32(3) + b'abc'),
        item('Lst ', 'VlLs', vlls([('long', be32(1)), ('TEXT', unicode('b')), ('Objc', objc('Pnt ', []))])),
        item('Brsh', 'Objc', objc('sampledBrush', [item('Dmtr', 'UntF', unit('#Pxl', 30.0))])),
        item('Txtr', 'Objc', objc('Ptrn', [item('Idnt', 'TEXT', unicode('id-1'))])),
        item('Dup ', 'long', be32(1)),
        item('Dup ', 'long', be32(2)),
    ]),
    # Types the reader does not keep, each passed by its layout, then a kept item.
    'desc-skipped-types': lambda: descriptor('null', [
        item('comp', 'comp', b'\0' * 8),
        item('type', 'type', unicode('x') + key('Clss')),
        item('alis', 'alis', be32(5) + b'12345'),
        item('UnFl', 'UnFl', b'#Pxl' + be32(2) + b'\0' * 16),
        item('GlbO', 'GlbO', objc('null', [item('a   ', 'long', be32(1))])),
        item('ref ', 'obj ', be32(3) + b'Clss' + unicode('') + key('Lyr ') + b'indx' + be32(2) +
             b'Enmr' + unicode('') + key('Lyr ') + key('Ordn') + key('Trgt')),
        item('Last', 'long', be32(9)),
    ]),
    # An unknown type ends the descriptor: the item after it is not read from its payload.
    'desc-unknown-type': lambda: descriptor('null', [
        item('Frst', 'long', be32(1)),
        item('Odd ', 'Zzzz', item('Fake', 'long', be32(2))),
        item('Then', 'long', be32(3)),
    ]),
    'desc-huge-count': lambda: be32(16) + unicode('') + key('null') + be32(0xffffffff) + item('One ', 'long', be32(1)),
    'desc-deep': lambda: be32(16) + deep(200),
    'desc-huge-text': lambda: descriptor('null', [item('Nm  ', 'TEXT', be32(0x7fffffff) + b'ab')]),
}


def deep(levels):
    inner = objc('null', [])
    for _ in range(levels):
        inner = objc('null', [item('In  ', 'Objc', inner)])
    return inner


# --- patterns ------------------------------------------------------------

def channel_block(data, height, width, depth, compression):
    body = be32(depth) + be32(0) + be32(0) + be32(height) + be32(width) + be16(depth) + bytes([compression]) + data
    return be32(len(body)) + body


def pattern_record(mode, width, height, identifier, colour_planes, depth=8, compression=0, alpha=None,
                   channel_count=24, written_at=None, name='Pat'):
    out = be32(1) + be32(mode) + be16(height) + be16(width) + unicode(name) + pascal(identifier)
    out += be32(3) + be32(0) + be32(0) + be32(0) + be32(height) + be32(width)
    out += be32(channel_count)
    row_bytes = width * depth // 8
    slots = written_at if written_at is not None else list(range(len(colour_planes)))
    for i in range(channel_count):
        if i in slots:
            p = colour_planes[slots.index(i)]
            data = p if compression == 0 else packed_rows(p, row_bytes, height)
            out += be32(1) + channel_block(data, height, width, depth, compression)
        else:
            out += be32(0)
    out += be32(0)
    if alpha is None:
        out += be32(0)
    else:
        data = alpha if compression == 0 else packed_rows(alpha, row_bytes, height)
        out += be32(1) + channel_block(data, height, width, depth, compression)
    return out


def pat_file(records):
    return b'8BPT' + be16(1) + be32(len(records)) + b''.join(records)


def grey(w, h, ident, compression=0, depth=8):
    return pattern_record(1, w, h, ident, [plane(w, h, 0, depth)], depth=depth, compression=compression)


def rgb(w, h, ident, alpha=False, compression=0, depth=8):
    planes = [plane(w, h, c, depth) for c in range(3)]
    return pattern_record(3, w, h, ident, planes, depth=depth, compression=compression,
                          alpha=plane(w, h, 3, depth) if alpha else None, written_at=[0, 5, 17])


def rgb_pixels(w, h, alpha=False, depth=8):
    return interleave([plane(w, h, c, depth) for c in range(4 if alpha else 3)], depth)


def indexed(w, h):
    return be32(1) + be32(2) + be16(h) + be16(w) + unicode('I') + pascal('idx') + b'\0' * 768


def short_pattern():
    # 4 × 3 pixels, but only 10 bytes of them.
    return pattern_record(1, 4, 3, 'short', [plane(4, 3, 0)[:10]], channel_count=1)


def damaged_channel_length():
    record = grey(4, 3, 'badlen')
    # The block's length field stands after version, mode, sides, name, id, 24, count and flag.
    at = 4 + 4 + 4 + len(unicode('Pat')) + len(pascal('badlen')) + 24 + 4 + 4
    return record[:at] + be32(0x00ffffff) + record[at + 4:]


PATTERN_CASES = {
    'pat-empty': (lambda: pat_file([]), []),
    'pat-grey': (lambda: pat_file([grey(4, 3, 'g1')]), [plane(4, 3, 0)]),
    'pat-grey-rle': (lambda: pat_file([grey(40, 9, 'g2', compression=1)]), [plane(40, 9, 0)]),
    'pat-rgb': (lambda: pat_file([rgb(5, 4, 'c1')]), [rgb_pixels(5, 4)]),
    'pat-rgba-rle': (lambda: pat_file([rgb(33, 6, 'c2', alpha=True, compression=1)]), [rgb_pixels(33, 6, True)]),
    'pat-grey16': (lambda: pat_file([grey(6, 2, 'g16', depth=16)]), [plane(6, 2, 0, 16)]),
    'pat-indexed': (lambda: pat_file([indexed(2, 2), grey(4, 3, 'after')]), []),
    # Two records of one identifier, and identifiers shaped like paths.
    'pat-hostile-names': (lambda: pat_file([grey(4, 3, '../x'), grey(5, 2, '../x'), grey(3, 3, '/etc/y')]),
                          [plane(4, 3, 0), plane(5, 2, 0), plane(3, 3, 0)]),
    'pat-huge-count': (lambda: b'8BPT' + be16(1) + be32(0xffffffff) + grey(4, 3, 'one'), [plane(4, 3, 0)]),
    'pat-huge-sides': (lambda: pat_file([pattern_record(1, 60000, 60000, 'big', [b''], channel_count=1),
                                         grey(4, 3, 'next')]), [plane(4, 3, 0)]),
    'pat-short-data': (lambda: pat_file([short_pattern(), grey(4, 3, 'next')]), [plane(4, 3, 0)]),
    'pat-length-past-end': (lambda: pat_file([damaged_channel_length(), grey(4, 3, 'next')]), []),
}


# --- brushes -------------------------------------------------------------

def tip_v1(top, left, bottom, right, data, depth=8, compression=0, identifier='tip', pad=0, trailer=b''):
    body = pascal(identifier) + b'\0' * 10 + be32(top) + be32(left) + be32(bottom) + be32(right)
    body += be16(depth) + bytes([compression]) + data + trailer
    return be32(len(body)) + body + b'\0' * pad4(len(body)) + b'\0' * pad


def tip(w, h, identifier, compression=0, depth=8):
    p = plane(w, h, 0, depth)
    data = p if compression == 0 else packed_rows(p, w * depth // 8, h)
    return tip_v1(10, 20, 10 + h, 20 + w, data, depth, compression, identifier), p


def section(tag, body):
    return b'8BIM' + tag + be32(len(body)) + body


def abr6(samples, patterns=b'', description=None, sub_version=1):
    desc = description if description is not None else descriptor('null', [
        item('Brsh', 'VlLs', vlls([('Objc', objc('brushPreset', [
            item('Nm  ', 'TEXT', unicode('One')),
            item('Brsh', 'Objc', objc('sampledBrush', [item('sampledData', 'TEXT', unicode('t1'))])),
            item('Md  ', 'enum', enum('BlnM', 'mul ')),
        ]))]))])
    return be16(6) + be16(sub_version) + section(b'samp', samples) + section(b'patt', patterns) + \
        b'8BIMdesc' + be32(len(desc)) + desc


def old_abr(version):
    sampled = be32(0) + be16(25) + (unicode('S') if version == 2 else b'') + b'\x01'
    sampled += be16(0) + be16(0) + be16(4) + be16(6) + b'\0' * 16 + be16(8) + b'\0' + plane(6, 4, 0)
    computed = be16(1) + be32(20) + b'\0' * 20 if version == 2 else be16(1) + be32(14) + b'\0' * 14
    return be16(version) + be16(2) + computed + be16(2) + be32(len(sampled)) + sampled


def padded_1002():
    # A tip whose record is 1002 bytes long: 2 bytes of padding follow it.
    w, h = 32, 30
    p = plane(w, h, 0)
    trailer = b'\0' * (1002 - (1 + 3 + 10 + 16 + 2 + 1 + len(p)))
    one = tip_v1(0, 0, h, w, p, identifier='pad', trailer=trailer)
    two, p2 = tip(3, 2, 'next')
    return abr6(one + two), [p, p2]


def abr_patterns():
    p = grey(4, 3, 'tex', compression=1)
    entry = be32(len(p)) + p + b'\0' * pad4(len(p))
    t, tp = tip(5, 5, 't1')
    return abr6(t, entry), [tp, plane(4, 3, 0)]


def abr_hostile():
    good, gp = tip(4, 4, '../x')
    dup, dp = tip(3, 3, '../x')
    wrapped = tip_v1(50, 0, 10, 4, b'\0' * 16, identifier='wrap')
    huge = tip_v1(0, 0, 60000, 60000, b'', identifier='huge')
    short = tip_v1(0, 0, 4, 4, b'\0' * 5, identifier='short')
    bad_rle = tip_v1(0, 0, 2, 4, be16(2) + be16(2) + b'\x00\x01\x00\x01', compression=1, identifier='badrle')
    return abr6(good + wrapped + huge + short + bad_rle + dup), [gp, dp]


def abr_leftover():
    t, p = tip(4, 4, 'a')
    return abr6(t + b'\0' * 6), [p]


def abr_sample_past_end():
    t, p = tip(4, 4, 'a')
    body = t + be32(0x7ffffff0) + pascal('b')
    return be16(6) + be16(1) + b'8BIMsamp' + be32(len(body)) + body, [p]


ABR_CASES = {
    'abr-v5': (lambda: be16(5) + b'\0' * 40, []),
    'abr-v1': (lambda: old_abr(1), [plane(6, 4, 0)]),
    'abr-v2': (lambda: old_abr(2), [plane(6, 4, 0)]),
    'abr-empty-sections': (lambda: abr6(b''), []),
    'abr-raw-64': (lambda: abr6(tip(64, 64, 't1')[0]), [plane(64, 64, 0)]),
    'abr-rle': (lambda: abr6(tip(70, 9, 't1', compression=1)[0]), [plane(70, 9, 0)]),
    'abr-16bit': (lambda: abr6(tip(7, 3, 't1', depth=16)[0]), [plane(7, 3, 0, 16)]),
    'abr-sub2': (lambda: abr6(be32(1 + 2 + 264 + 16 + 2 + 1 + 12 + 8) + pascal('s2') + b'\0' * 264 +
                              be32(0) + be32(0) + be32(3) + be32(4) + be16(8) + b'\0' + plane(4, 3, 0) + b'\0' * 8 +
                              b'\0' * pad4(1 + 2 + 264 + 16 + 2 + 1 + 12 + 8), sub_version=2), [plane(4, 3, 0)]),
    'abr-pad-1002': padded_1002,
    'abr-patterns': abr_patterns,
    'abr-hostile': abr_hostile,
    'abr-leftover': abr_leftover,
    'abr-sample-past-end': abr_sample_past_end,
    'abr-deep-description': (lambda: abr6(b'', description=be32(16) + deep(500)), []),
}


# --- tool presets --------------------------------------------------------

def tpl_section(tag, body):
    return b'8BIM' + tag + be32(len(body)) + body


def tools(names):
    out = be32(1) + be32(len(names))
    for n in names:
        out += unicode(n, terminate=True) + descriptor('null', [item('Md  ', 'enum', enum('BlnM', 'scrn')),
                                                               item('Opct', 'UntF', unit('#Prc', 80.0))])
    return b'8BIMtptp' + out


def tpl(*sections):
    return b'8BTP' + be32(1) + be32(0) + b''.join(sections)


def tpl_patterns():
    a = grey(4, 3, 'pa')
    b = grey(5, 3, 'pb')
    first = be32(len(a)) + a + b'\0' * pad4(len(a))
    second = be32(len(b)) + b + b'\0' * pad4(len(b))
    t, tp = tip(6, 2, 'tip')
    return tpl(tpl_section(b'tppa', first), b'8BIMzzzz' + be32(12) + b'\0' * 12, tpl_section(b'tpbd', t),
               tpl_section(b'tppa', second), tools(['A']), tools(['B', 'C'])), \
        [plane(4, 3, 0), tp, plane(5, 3, 0)]


TPL_CASES = {
    'tpl-signature-only': (lambda: b'8BTP', []),
    'tpl-header-only': (lambda: tpl(), []),
    'tpl-wrong-signature': (lambda: b'8BXX' + be32(1) + be32(0) + tools(['A']), []),
    'tpl-sections': tpl_patterns,
    'tpl-huge-tools': (lambda: tpl(b'8BIMtptp' + be32(1) + be32(0xffffffff) + unicode('A') +
                                   descriptor('null', [])), []),
    'tpl-unknown-past-end': (lambda: tpl(b'8BIMzzzz' + be32(0x7fffffff) + b'\0' * 4), []),
}

# --- gradients -----------------------------------------------------------

def grd_v3_stop(offset, midpoint, model, w, x, y, z, stop_type=0):
    return be32(offset) + be32(midpoint) + be16(model) + be16(w) + be16(x) + be16(y) + be16(z) + be16(stop_type)


def grd_v3_gradient(name, colour_stops, opacity_stops, name_bytes=None):
    raw = name_bytes if name_bytes is not None else name.encode('utf-8')
    out = bytes([len(raw)]) + raw + be16(len(colour_stops)) + b''.join(colour_stops)
    out += be16(len(opacity_stops)) + b''.join(be32(o) + be32(m) + be16(v) for o, m, v in opacity_stops)
    return out + b'\0' * 6


def grd_v3(gradients, count=None):
    return b'8BGR' + be16(3) + be16(len(gradients) if count is None else count) + b''.join(gradients)


def grd_v3_two():
    first = grd_v3_gradient('Stripes', [grd_v3_stop(0, 50, 0, 65535, 32768, 257, 0),
                                        grd_v3_stop(4096, 25, 2, 0, 65535, 0, 514, stop_type=1)],
                            [(0, 50, 255), (2048, 50, 128), (4096, 50, 127)])
    second = grd_v3_gradient(u'Gr\u00fcn', [grd_v3_stop(1024, 50, 0, 0, 65535, 0, 0)], [(0, 50, 255)])
    # A name that is not UTF-8 is taken byte for byte.
    third = grd_v3_gradient('', [], [], name_bytes=b'Caf\xe9')
    return grd_v3([first, second, third])


def doub(value):
    return struct.pack('>d', value)


def colour_stop(colour, location, midpoint=50, stop_type='UsrS'):
    items = [item('Clr ', 'Objc', colour)] if colour is not None else []
    return ('Objc', objc('Clrt', items + [item('Type', 'enum', enum('Clry', stop_type)),
                                          item('Lctn', 'long', be32(location)), item('Mdpn', 'long', be32(midpoint))]))


def opacity_stop(percent, location, midpoint=50):
    return ('Objc', objc('TrnS', [item('Opct', 'UntF', unit('#Prc', percent)), item('Lctn', 'long', be32(location)),
                                  item('Mdpn', 'long', be32(midpoint))]))


def colour(class_id, values):
    return objc(class_id, [item(k, 'doub', doub(v)) if not isinstance(v, tuple) else item(k, 'UntF', unit(*v))
                           for k, v in values])


def solid(name, form, colour_stops, opacity_stops, smoothness=4096.0):
    items = [item('Nm  ', 'TEXT', unicode(name, terminate=True)), form,
             item('Intr', 'doub', doub(smoothness)),
             item('Clrs', 'VlLs', vlls(colour_stops)), item('Trns', 'VlLs', vlls(opacity_stops))]
    return ('Objc', objc('Grdn', [item('Grad', 'Objc', objc('Grdn', items))]))


def noise(name):
    items = [item('Nm  ', 'TEXT', unicode(name, terminate=True)), item('GrdF', 'enum', enum('GrdF', 'ClNs')),
             item('ShTr', 'bool', b'\x01'), item('VctC', 'bool', b'\x00'), item('ClrS', 'enum', enum('ClrS', 'LbCl')),
             item('RndS', 'long', be32(1234)), item('Smth', 'long', be32(2048)),
             item('Mnm ', 'VlLs', vlls([('long', be32(v)) for v in (0, 10, 20, 0)])),
             item('Mxm ', 'VlLs', vlls([('long', be32(v)) for v in (100, 90, 80, 100)]))]
    return ('Objc', objc('Grdn', [item('Grad', 'Objc', objc('Grdn', items))]))


def grd_v5(gradients):
    return b'8BGR' + be16(5) + descriptor('null', [item('GrdL', 'VlLs', vlls(gradients))])


def grd_v5_cases():
    custom = item('GrdF', 'enum', enum('GrdF', 'CstS'))
    stops = [
        colour_stop(colour('RGBC', [('Rd  ', 255.0), ('Grn ', 128.0), ('Bl  ', 0.0)]), 0),
        colour_stop(colour('CMYC', [('Cyn ', 10.0), ('Mgnt', 20.0), ('Ylw ', 30.0), ('Blck', 40.0)]), 1024, 40),
        colour_stop(colour('Grsc', [('Gry ', 75.0)]), 2048),
        colour_stop(colour('HSBC', [('H   ', ('#Ang', 180.0)), ('Strt', 50.0), ('Brgh', 100.0)]), 2560),
        colour_stop(None, 3072, stop_type='FrgC'),
        # A book colour no book of the program has, and a colour class nobody knows: both left out.
        colour_stop(objc('BkCl', [item('Bk  ', 'TEXT', unicode('Book')), item('bookID', 'long', be32(3000)),
                                  item('bookKey', 'tdta', be32(6) + b'PMS 12')]), 3500),
        colour_stop(colour('XYZC', [('X   ', 1.0)]), 3600),
        colour_stop(colour('LbCl', [('Lmnc', 50.0), ('A   ', -20.0), ('B   ', 30.0)]), 4096),
    ]
    opacities = [opacity_stop(100.0, 0), opacity_stop(49.6, 4096, 30)]
    odd_form = ('Objc', objc('Grdn', [item('Grad', 'Objc', objc('Grdn', [item('GrdF', 'long', be32(7))]))]))
    nameless = ('Objc', objc('Grdn', [item('Grad', 'Objc', objc('Grdn', [custom]))]))
    return grd_v5([solid('Colours', custom, stops, opacities), odd_form, noise('Noisy'), nameless])


GRD_CASES = {
    'grd-empty': lambda: b'',
    'grd-v3': grd_v3_two,
    'grd-v3-huge-count': lambda: grd_v3([grd_v3_gradient('One', [grd_v3_stop(0, 50, 0, 1, 2, 3, 4)], [])],
                                        count=0xffff),
    'grd-v3-huge-stops': lambda: grd_v3([grd_v3_gradient('Whole', [], [(0, 50, 255)]),
                                         b'\x03Cut' + be16(0xffff) + grd_v3_stop(0, 50, 0, 1, 2, 3, 4)]),
    # Positions and midpoints far beyond their ranges (4096 and 100), opacity beyond 100 %.
    'grd-v3-out-of-range': lambda: grd_v3([grd_v3_gradient('Far', [grd_v3_stop(0, 50, 0, 65535, 0, 0, 0),
                                                                  grd_v3_stop(266240, 150, 0, 0, 0, 65535, 0),
                                                                  grd_v3_stop(0xffffffff, 0xffffffff, 0, 0, 0, 0, 0)],
                                                           [(0, 50, 65535), (300000, 200, 128)])]),
    'grd-v4': lambda: b'8BGR' + be16(4) + grd_v3([grd_v3_gradient('Four', [], [])])[6:],
    'grd-v5': grd_v5_cases,
    'grd-v5-huge-list': lambda: b'8BGR' + be16(5) + be32(16) + unicode('') + key('null') + be32(1) +
                                key('GrdL') + b'VlLs' + be32(0xffffffff) + b'Objc' + objc('Grdn', []),
}


# --- swatches ------------------------------------------------------------

def aco_entry(model, values):
    return be16(model) + b''.join(be16(v) for v in values)


def aco_name(text, length=None, terminate=True):
    units = text.encode('utf-16-be') + (b'\0\0' if terminate else b'')
    return be32(len(units) // 2 if length is None else length) + units


ACO_COLOURS = [(0, (65535, 32768, 0, 0), 'Orange'), (2, (0, 65535, 32768, 1000), 'Ink'),
               (8, (5000, 0, 0, 0), 'Grey'), (7, (5000, 0xff00, 300, 0), 'Lab')]


def aco_v1(colours=ACO_COLOURS):
    return be16(1) + be16(len(colours)) + b''.join(aco_entry(m, v) for m, v, _ in colours)


def aco_v2(colours=ACO_COLOURS):
    return be16(2) + be16(len(colours)) + b''.join(aco_entry(m, v) + aco_name(n) for m, v, n in colours)


ACO_CASES = {
    'aco-v1': aco_v1,
    'aco-v1-v2': lambda: aco_v1() + aco_v2(),
    'aco-v1-stray': lambda: aco_v1() + be16(7) + b'junk',
    # The names section's last name runs past the end of the data.
    'aco-v1-cut-v2': lambda: aco_v1() + aco_v2()[:-3],
    'aco-v2-names': lambda: be16(2) + be16(4) + aco_entry(0, (1, 2, 3, 0)) + be32(0) +
                            aco_entry(0, (4, 5, 6, 0)) + aco_name('') +
                            aco_entry(0, (7, 8, 9, 0)) + be32(3) + b'\xff\xfeA\0\0\0' +
                            aco_entry(0, (10, 11, 12, 0)) + aco_name('Next'),
    # Names written without their closing zero, as other programs do, and one with it.
    'aco-v2-unterminated': lambda: be16(2) + be16(4) + b''.join(
        aco_entry(0, (n, n, n, 0)) + aco_name(text, terminate=ends)
        for n, (text, ends) in enumerate([('Void', False), ('Ash', False), (u'Blind \u2713', False),
                                          ('Kept', True)])),
    'aco-v2-huge-count': lambda: be16(2) + be16(0xffff) + aco_entry(1, (1, 2, 3, 4)) + aco_name('One'),
    'aco-v2-huge-name': lambda: be16(2) + be16(2) + aco_entry(1, (1, 2, 3, 4)) + aco_name('One') +
                                aco_entry(1, (1, 2, 3, 4)) + be32(0xffff) + b'\0B\0\0',
    'aco-v3': lambda: be16(3) + be16(1) + aco_entry(0, (1, 2, 3, 4)),
}


def ase_name(text):
    units = text.encode('utf-16-be') + b'\0\0'
    return be16(len(units) // 2) + units


def ase_block(block_type, body):
    return be16(block_type) + be32(len(body)) + body


def ase_colour(name, model, values, colour_type=2, extra=b''):
    body = ase_name(name) + model.encode('ascii') + b''.join(struct.pack('>f', v) for v in values)
    return ase_block(0x0001, body + be16(colour_type) + extra)


def ase(blocks, count=None):
    return b'ASEF' + be16(1) + be16(0) + be32(len(blocks) if count is None else count) + b''.join(blocks)


ASE_CASES = {
    'ase-groups': lambda: ase([
        ase_colour('Before', 'RGB ', (1.0, 0.5, 0.25), colour_type=0),
        ase_block(0xC001, ase_name('Brand')),
        ase_colour('Ink', 'CMYK', (0.1, 0.2, 0.3, 0.4), colour_type=1),
        ase_colour('Grey', 'Gray', (0.75,)),
        ase_block(0xC002, b''),
        ase_colour('After', 'RGB ', (0.0, 1.0, 0.0)),
    ]),
    # Between two RGB colours: a Lab colour, a block of a type nobody knows
    # and an RGB colour with fields after its colour type.
    'ase-lab-unknown': lambda: ase([
        ase_colour('One', 'RGB ', (0.25, 0.5, 0.75)),
        ase_colour('Lab', 'LAB ', (50.0, -20.0, 30.0)),
        ase_block(0x0042, b'\x00\x01' * 7),
        ase_colour('Extra', 'RGB ', (0.5, 0.5, 0.5), extra=b'\xc0\x01\0\0\0\0'),
        ase_colour('Two', 'RGB ', (1.0, 0.0, 0.5), colour_type=1),
    ]),
    # Values that are not finite numbers leave their colours out, and only those.
    'ase-not-finite': lambda: ase([
        ase_colour('Good', 'RGB ', (0.25, 0.5, 0.75)),
        ase_colour('Bad', 'RGB ', (1.0, float('nan'), 0.0)),
        ase_colour('Endless', 'Gray', (float('-inf'),)),
        ase_colour('After', 'CMYK', (0.0, 0.0, 0.0, 1.0)),
    ]),
    'ase-zero-count': lambda: ase([ase_colour('Ghost', 'RGB ', (1.0, 1.0, 1.0))], count=0),
    'ase-huge-count': lambda: ase([ase_colour('One', 'Gray', (0.5,))], count=0xffffffff),
    'ase-length-past-end': lambda: ase([ase_colour('One', 'Gray', (0.5,)),
                                        be16(0x0001) + be32(0x7fffffff) + ase_name('Cut') + b'RGB '], count=3),
    'ase-name-past-block': lambda: ase([ase_block(0x0001, be16(0xffff) + b'\0A\0\0'),
                                        ase_colour('Next', 'Gray', (0.25,))]),
}


def all_cases():
    cases = {}
    for name, make in DESCRIPTOR_CASES.items():
        cases[name] = (make(), [])
    for table in (GRD_CASES, ACO_CASES, ASE_CASES):
        for name, make in table.items():
            cases[name] = (make(), [])
    for table in (PATTERN_CASES, ABR_CASES, TPL_CASES):
        for name, make in table.items():
            if callable(make):
                cases[name] = make()
            else:
                data, pixels = make
                cases[name] = (data(), pixels)
    return cases


def main():
    if sys.argv[1:] == ['--list']:
        print('\n'.join(all_cases()))
        return 0
    if len(sys.argv) == 3 and sys.argv[1] == '--all':
        for name, (data, pixels) in all_cases().items():
            with open(os.path.join(sys.argv[2], name + '.bin'), 'wb') as out:
                out.write(data)
            for n, p in enumerate(pixels):
                with open(os.path.join(sys.argv[2], '%s.%d.pixels' % (name, n)), 'wb') as out:
                    out.write(p)
        return 0
    print(__doc__, file=sys.stderr)
    return 2


if __name__ == '__main__':
    sys.exit(main())
