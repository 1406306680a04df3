#!/usr/bin/env python3
"""Writes CurveModelCases.h: twenty random tone curves (control points on the
1/255 grid, ascending x) with the table bytes of their per-segment cubic,
computed here in double precision from the formulas alone.

Run from this folder: python3 curve_model.py > CurveModelCases.h
"""
import random


def samples(points):
    s = [points[0][1]] * 256
    n = len(points)
    last = 0
    for j in range(n - 1):
        p1, p2, p3, p4 = points[max(j - 1, 0)], points[j], points[j + 1], points[min(j + 2, n - 1)]
        (x1, y1), (x2, y2), (x3, y3), (x4, y4) = p1, p2, p3, p4
        dx = x3 - x2
        first, final = p1 == p2, p3 == p4
        if first and final:
            c1, c2 = y2 + (y3 - y2) / 3, y2 + 2 * (y3 - y2) / 3
        elif first:
            c2 = y3 - dx * (y4 - y2) / (x4 - x2) / 3
            c1 = y2 + (c2 - y2) * 0.5
        elif final:
            c1 = y2 + dx * (y3 - y1) / (x3 - x1) / 3
            c2 = y3 + (c1 - y3) * 0.5
        else:
            c1 = y2 + dx * (y3 - y1) / (x3 - x1) / 3
            c2 = y3 - dx * (y4 - y2) / (x4 - x2) / 3
        last = 0
        for i in range(256):
            t = i / 255
            if not (x2 <= t <= x3):
                continue
            u = (t - x2) / dx
            w = 1 - u
            s[i] = min(1.0, max(0.0, y2 * w ** 3 + 3 * c1 * w * w * u + 3 * c2 * w * u * u + y3 * u ** 3))
            last = i
    for i in range(last + 1, 256):
        s[i] = points[-1][1]
    return s


def byte(v):
    return int(v * 255 + 0.5)


def main():
    rng = random.Random(20261213)
    print("// Written by curve_model.py: the expected bytes of twenty random curves.")
    print("#pragma once\n\n#include <array>\n#include <vector>\n")
    print("struct CurveModelCase {\n    std::vector<std::array<int, 2>> points;  // in 255ths\n"
          "    std::array<int, 256> bytes;\n};\n")
    print("inline const std::vector<CurveModelCase>& curveModelCases() {\n"
          "    static const std::vector<CurveModelCase> cases{")
    for _ in range(20):
        count = rng.randint(2, 6)
        xs = sorted(rng.sample(range(0, 256), count))
        pts = [(x, rng.randint(0, 255)) for x in xs]
        table = [byte(v) for v in samples([(x / 255, y / 255) for x, y in pts])]
        print("        {{%s},\n         {%s}}," % (", ".join("{%d, %d}" % p for p in pts),
                                                 ", ".join(str(b) for b in table)))
    print("    };\n    return cases;\n}")


main()
