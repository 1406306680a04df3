#!/usr/bin/env python3
"""Writes the small ABR and tool-preset files the brush import tests read, by
the published layouts, with the byte-level pieces of the readers' own test
writer (tests/formats/adobe/adobewriter.py).

    brushfilewriter.py <folder>

writes <folder>/brushes.abr (version 6: two sampled tips, one raw and one
PackBits, a texture and three brush presets), <folder>/old.abr (version 2: two
sampled tips and no description) and <folder>/tools.tpl (one tip, one texture
and two tool presets), and each tip's coverage as <folder>/<identifier>.pixels,
one byte per pixel, rows top to bottom.
"""
import math
import os
import struct
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', '..', 'formats', 'adobe'))
import adobewriter as w  # noqa: E402

# Tips: identifier -> (side, compression). The sides are even and odd so that
# both kinds of centring are painted.
TIPS = {
    '$3f2a-rough-ink': (24, 0),
    '$91c0-chalk': (17, 1),
}
TEXTURE = '$77aa-grain'


def coverage(side, seed):
    """A soft disc with a notch and a ring: nothing symmetric, so a turned or
    mirrored tip would not pass for the right one."""
    out = bytearray()
    c = (side - 1) / 2.0
    for y in range(side):
        for x in range(side):
            r = math.hypot(x - c, y - c) / (side / 2.0)
            v = max(0.0, 1.0 - r) * 255
            if x > c and y < c / 2:
                v *= 0.3  # the notch, top right
            if abs(r - 0.5) < 0.08:
                v = 200 + seed  # the ring
            out.append(int(round(min(255, v))))
    return bytes(out)


def sampled_record(identifier, side, compression, data):
    if compression:
        data = w.packed_rows(data, side, side)
    return w.tip_v1(0, 0, side, side, data, 8, compression, identifier)


def text(value):
    # Descriptor texts end with a NUL in the files.
    return w.unicode(value, terminate=True)


def percent(value):
    return w.unit('#Prc', float(value))


def pixels(value):
    return w.unit('#Pxl', float(value))


def angle(value):
    return w.unit('#Ang', float(value))


def flag(value):
    return b'\x01' if value else b'\x00'


def tip_object(class_id, diameter, spacing, identifier=None, hardness=None, roundness=100, turn=0):
    items = [w.item('Dmtr', 'UntF', pixels(diameter)), w.item('Angl', 'UntF', angle(turn)),
             w.item('Rndn', 'UntF', percent(roundness)), w.item('Spcn', 'UntF', percent(spacing))]
    if hardness is not None:
        items.append(w.item('Hrdn', 'UntF', percent(hardness)))
    if identifier is not None:
        items.append(w.item('sampledData', 'TEXT', text(identifier)))
    return w.objc(class_id, items)


def dynamics(control, jitter=0, minimum=0, fade=25):
    return w.objc('brVr', [w.item('bVTy', 'long', w.be32(control)), w.item('fStp', 'long', w.be32(fade)),
                           w.item('jitter', 'UntF', percent(jitter)), w.item('Mnm ', 'UntF', percent(minimum))])


def brush_items(name, tip, texture=False, scatter=False):
    items = []
    if name is not None:
        items.append(w.item('Nm  ', 'TEXT', text(name)))
    items.append(w.item('Brsh', 'Objc', tip))
    items += [w.item('useTipDynamics', 'bool', flag(True)), w.item('minimumDiameter', 'UntF', percent(40)),
              w.item('szVr', 'Objc', dynamics(2)), w.item('angleDynamics', 'Objc', dynamics(0)),
              w.item('useScatter', 'bool', flag(scatter)), w.item('Cnt ', 'long', w.be32(2)),
              w.item('bothAxes', 'bool', flag(True)),
              w.item('scatterDynamics', 'Objc', dynamics(0, jitter=120)),
              w.item('useTexture', 'bool', flag(texture)), w.item('usePaintDynamics', 'bool', flag(True)),
              w.item('opVr', 'Objc', dynamics(2, minimum=20)), w.item('prVr', 'Objc', dynamics(0)),
              w.item('Wtdg', 'bool', flag(False)), w.item('Rpt ', 'bool', flag(False))]
    if texture:
        items += [w.item('Txtr', 'Objc', w.objc('Ptrn', [w.item('Nm  ', 'TEXT', text('Grain')),
                                                         w.item('Idnt', 'TEXT', text(TEXTURE))])),
                  w.item('textureScale', 'UntF', percent(50)), w.item('textureDepth', 'UntF', percent(80)),
                  w.item('textureBlendMode', 'enum', w.enum('BlnM', 'mul ')),
                  w.item('InvT', 'bool', flag(False)), w.item('TxtC', 'bool', flag(True))]
    return items


def texture_entry():
    record = w.grey(8, 8, TEXTURE)
    return w.be32(len(record)) + record + b'\0' * w.pad4(len(record))


def brushes_abr(tips):
    samples = b''.join(sampled_record(i, s, c, tips[i]) for i, (s, c) in TIPS.items())
    presets = [
        w.objc('brushPreset', brush_items('$$$/Presets/Brushes/Name=Rough Ink',
                                          tip_object('sampledBrush', 24, 300, '$3F2A-ROUGH-INK'), texture=True)),
        w.objc('brushPreset', brush_items('Chalk', tip_object('sampledBrush', 17, 300, '$91c0-*'), scatter=True)),
        w.objc('brushPreset', brush_items('Hard Round 9', tip_object('computedBrush', 9, 25, hardness=100))),
    ]
    description = w.descriptor('null', [w.item('Brsh', 'VlLs', w.vlls([('Objc', p) for p in presets]))])
    return w.abr6(samples, texture_entry(), description)


def old_abr(tips):
    out = w.be16(2) + w.be16(len(TIPS))
    for identifier, (side, compression) in TIPS.items():
        data = tips[identifier] if compression == 0 else w.packed_rows(tips[identifier], side, side)
        body = w.be32(0) + w.be16(25) + w.unicode('') + b'\x01'
        body += w.be16(0) + w.be16(0) + w.be16(side) + w.be16(side) + b'\0' * 16
        body += w.be16(8) + bytes([compression]) + data
        out += w.be16(2) + w.be32(len(body)) + body
    return out


def tools_tpl(tips):
    identifier, (side, compression) = next(iter(TIPS.items()))
    sampled = sampled_record(identifier, side, compression, tips[identifier])
    settings = w.descriptor('null', brush_items(None, tip_object('sampledBrush', 24, 300, identifier), texture=True) +
                            [w.item('Md  ', 'enum', w.enum('BlnM', 'scrn')), w.item('Opct', 'UntF', percent(80)),
                             w.item('flow', 'long', w.be32(60)), w.item('Smoo', 'long', w.be32(10))])
    computed = w.descriptor('null', [w.item('Brsh', 'Objc', tip_object('computedBrush', 30, 10, hardness=50))])
    tools = w.be32(1) + w.be32(2)
    tools += text('$$$/Presets/ToolPresets/Name=Ink Tool') + settings
    tools += text('Soft Tool') + computed
    return w.tpl(w.tpl_section(b'tpbd', sampled), w.tpl_section(b'tppa', texture_entry()), b'8BIMtptp' + tools)


def main():
    if len(sys.argv) != 2:
        print(__doc__, file=sys.stderr)
        return 2
    folder = sys.argv[1]
    tips = {i: coverage(s, n * 17) for n, (i, (s, _)) in enumerate(TIPS.items())}
    files = {'brushes.abr': brushes_abr(tips), 'old.abr': old_abr(tips), 'tools.tpl': tools_tpl(tips)}
    for name, data in files.items():
        with open(os.path.join(folder, name), 'wb') as out:
            out.write(data)
    for identifier, data in tips.items():
        with open(os.path.join(folder, identifier + '.pixels'), 'wb') as out:
            out.write(data)
    return 0


if __name__ == '__main__':
    sys.exit(main())
