#include "engine/graph/KivDabRasterizer.h"
#include "engine/storage/KivHalfFloats.h"
#include "engine/storage/KivPixelFormat.h"
#include "tests/support/ImageComparison.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <optional>
#include <ostream>
#include <vector>

namespace {

using Dab = KivDabRasterizer::Dab;

// A soft round tip of side × side texels: half floats, or bytes.
struct Tip {
    std::vector<uint16_t> halves;
    std::vector<uint8_t> bytes;
    KivDabRasterizer::Plane plane;

    Tip(int side, bool half, bool nearest) {
        const float r = float(side) / 2.0f;
        const auto value = [&](int x, int y) {
            const float d = std::hypot(float(x) + 0.5f - r, float(y) + 0.5f - r);
            return std::clamp((r - d) / std::max(0.6f * r, 0.5f), 0.0f, 1.0f);
        };
        for (int y = 0; y < side; ++y)
            for (int x = 0; x < side; ++x) {
                halves.push_back(KivHalfFloats::narrow(value(x, y)));
                bytes.push_back(uint8_t(std::lround(value(x, y) * 255.0f)));
            }
        if (half)
            plane = {reinterpret_cast<const uint8_t*>(halves.data()), side, side, side * 2, 2, nearest, true};
        else
            plane = {bytes.data(), side, side, side, 1, nearest, false};
    }
};

// The coverage the dab gives the pixel (x, y) when every pixel centre is taken
// to the tip on its own: through the inverse of the dab's sides, the tip then
// sampled there as a texture is; none outside the quad.
std::optional<float> coverageAt(const Dab& dab, int x, int y) {
    const double det = dab.acrossX * dab.downY - dab.acrossY * dab.downX;
    const double rx = x + 0.5 - dab.originX, ry = y + 0.5 - dab.originY;
    const double u = dab.downY / det * rx + -dab.downX / det * ry;
    const double v = -dab.acrossY / det * rx + dab.acrossX / det * ry;
    if (u < 0 || u >= 1 || v < 0 || v >= 1) return std::nullopt;
    return KivDabRasterizer::sample(dab.tip, float(u), float(v)) * dab.flow;
}

struct DabCase {
    double radius, offsetX, offsetY;
    // The dab turned by this many degrees (0: its sides along the axes); mirrored across.
    double degrees = 0;
    bool mirrored = false;
    bool halfTip = true, nearest = false;
    // The tip's side over the dab's (a dab's rows then step over tip rows, or
    // several read the same ones), and the dab upside down.
    double tipScale = 1;
    bool flipped = false;
};

void PrintTo(const DabCase& c, std::ostream* out) {
    *out << "radius " << c.radius << " at +(" << c.offsetX << ", " << c.offsetY << "), turned " << c.degrees
         << (c.mirrored ? ", mirrored" : "") << (c.halfTip ? ", half tip" : ", byte tip")
         << (c.nearest ? ", nearest" : "") << ", tip " << c.tipScale << " of the dab"
         << (c.flipped ? ", upside down" : "");
}

class KivDabRasterizerTest : public ::testing::TestWithParam<DabCase> {
protected:
    // The dab of the case over a clear target with a margin of 3 pixels.
    Dab dabOf(const DabCase& c, const Tip& tip) const {
        Dab dab;
        dab.tip = tip.plane;
        dab.flow = 0.7f;
        const double side = 2 * c.radius, turn = c.degrees * M_PI / 180.0;
        const double cx = 3 + c.radius + c.offsetX, cy = 3 + c.radius + c.offsetY;
        const double sign = c.mirrored ? -1 : 1;
        dab.acrossX = sign * side * std::cos(turn);
        dab.acrossY = sign * side * std::sin(turn);
        dab.downX = (c.flipped ? -1 : 1) * -side * std::sin(turn);
        dab.downY = (c.flipped ? -1 : 1) * side * std::cos(turn);
        dab.originX = cx - (dab.acrossX + dab.downX) / 2;
        dab.originY = cy - (dab.acrossY + dab.downY) / 2;
        return dab;
    }
    static int sideOf(const DabCase& c) { return int(std::ceil(2 * c.radius * 1.5)) + 8; }
    static Tip tipOf(const DabCase& c) {
        return Tip(std::max(1, int(std::ceil(2 * c.radius * c.tipScale))), c.halfTip, c.nearest);
    }
};

// Every pixel of a half-float target gets the coverage of its own centre,
// found pixel by pixel, to the bit; pixels outside the quad stay clear. The
// cases put pixel centres on the dab's edges (offsets of whole and half
// pixels, sides of odd lengths) and just inside and outside them.
TEST_P(KivDabRasterizerTest, MonoDabCoversEachPixelAsItsOwnCentreOnTheTip) {
    const DabCase c = GetParam();
    const Tip tip = tipOf(c);
    const Dab dab = dabOf(c, tip);
    const int side = sideOf(c);
    std::vector<uint16_t> pixels(std::size_t(side) * std::size_t(side) * 4, 0);
    const KivDabRasterizer::Target target{reinterpret_cast<uint8_t*>(pixels.data()), side, side, side * 8,
                                          KivPixelFormat::RGBAHalf};
    KivDabRasterizer::lay(dab, target, 0, side);

    std::vector<uint8_t> actual, expected;
    int covered = 0;
    for (int y = 0; y < side; ++y)
        for (int x = 0; x < side; ++x) {
            const std::optional<float> t = coverageAt(dab, x, y);
            covered += t ? 1 : 0;
            const uint16_t want = t ? KivHalfFloats::narrow(std::min(*t, 1.0f)) : 0;
            const uint16_t got = pixels[(std::size_t(y) * std::size_t(side) + std::size_t(x)) * 4 + 3];
            actual.insert(actual.end(), {uint8_t(got >> 8), uint8_t(got & 0xff)});
            expected.insert(expected.end(), {uint8_t(want >> 8), uint8_t(want & 0xff)});
            EXPECT_EQ(pixels[(std::size_t(y) * std::size_t(side) + std::size_t(x)) * 4], 0) << x << ", " << y;
        }
    EXPECT_GT(covered, 0);
    // The alpha halves, high byte then low byte, as a grey picture twice as wide.
    EXPECT_TRUE(testsupport::pixelBytesNear(actual, expected, side * 2, side, 1, 0));
}

// The red of a one-component target blended over by the coverage, rounded as
// bytes: the same pixels, in the format of the second tip's buffer.
TEST_P(KivDabRasterizerTest, BlendedRedDabCoversTheSamePixelsInBytes) {
    const DabCase c = GetParam();
    const Tip tip = tipOf(c);
    Dab dab = dabOf(c, tip);
    dab.accumulation = KivDabRasterizer::Accumulation::BlendedRed;
    const int side = sideOf(c);
    std::vector<uint8_t> actual(std::size_t(side) * std::size_t(side), 40), expected(actual.size());
    const KivDabRasterizer::Target target{actual.data(), side, side, side, KivPixelFormat::OneComponent8};
    KivDabRasterizer::lay(dab, target, 0, side);
    for (int y = 0; y < side; ++y)
        for (int x = 0; x < side; ++x) {
            const std::optional<float> t = coverageAt(dab, x, y);
            const float red = 40.0f / 255.0f;
            const float blended = t ? *t + red * (1.0f - *t) : red;
            expected[std::size_t(y) * std::size_t(side) + std::size_t(x)] =
                uint8_t(int(std::clamp(blended, 0.0f, 1.0f) * 255.0f + 0.5f));
        }
    EXPECT_TRUE(testsupport::pixelBytesNear(actual, expected, side, side, 1, 0));
}

// Dabs laid together lay what each lays on its own, to the bit, where the
// tip changes from one dab to the next in one way at a time: the same texels
// read as another plane (narrower, shorter, taller, with longer rows, as
// bytes, as two-byte pixels of bytes, bytes of one byte a pixel against
// two), other texels of the same shape, or a tip too large to keep. Each tip is read again after the other, and the dabs are of
// several sizes, so that rows kept from a dab are read by others.
TEST(KivDabRasterizerDabs, DabsLaidTogetherLayWhatEachLaysAlone) {
    // Half floats in 0…1, no two rows alike; their low bytes vary as much.
    std::vector<uint16_t> texels(std::size_t(140) * 140), others(texels.size());
    for (std::size_t i = 0; i < texels.size(); ++i) {
        texels[i] = KivHalfFloats::narrow(float((i * 37) % 101) / 100.0f);
        others[i] = KivHalfFloats::narrow(float((i * 53) % 97) / 96.0f);
    }
    const auto plane = [](const std::vector<uint16_t>& of, int width, int height, int bytesPerRow, int bytesPerPixel,
                          bool half) {
        return KivDabRasterizer::Plane{reinterpret_cast<const uint8_t*>(of.data()), width, height, bytesPerRow,
                                       bytesPerPixel, false, half};
    };
    const KivDabRasterizer::Plane tip = plane(texels, 20, 20, 40, 2, true);
    KivDabRasterizer::Plane nearest = tip;
    nearest.nearest = true;
    struct Change {
        const char* name;
        KivDabRasterizer::Plane first, other;
    };
    const Change changes[] = {
        {"narrower", tip, plane(texels, 14, 20, 40, 2, true)},
        {"shorter", tip, plane(texels, 20, 12, 40, 2, true)},
        {"taller", tip, plane(texels, 20, 28, 40, 2, true)},
        {"longer rows", tip, plane(texels, 20, 20, 56, 2, true)},
        {"bytes", tip, plane(texels, 20, 20, 40, 1, false)},
        {"two-byte pixels of bytes", tip, plane(texels, 20, 20, 40, 2, false)},
        {"one-byte pixels against two", plane(texels, 20, 20, 40, 2, false), plane(texels, 20, 20, 40, 1, false)},
        {"other texels", tip, plane(others, 20, 20, 40, 2, true)},
        {"too large to keep", tip, plane(texels, 130, 130, 280, 2, true)},
        {"read nearest", tip, nearest},
    };
    const int side = 48;
    for (const Change& change : changes)
        for (const auto accumulation : {KivDabRasterizer::Accumulation::Mono, KivDabRasterizer::Accumulation::Blended}) {
            SCOPED_TRACE(testing::Message() << change.name << ", accumulation " << int(accumulation));
            std::vector<Dab> dabs;
            for (int k = 0; k < 6; ++k) {
                Dab dab;
                dab.accumulation = accumulation;
                dab.tip = k % 2 ? change.other : change.first;
                dab.flow = 0.6f;
                dab.applyColour = true;
                dab.colour[0] = 0.7f, dab.colour[1] = 0.2f, dab.colour[2] = 0.4f;
                const double size = 9.5 + 7.25 * (k % 3);
                dab.originX = 2.3 + 3.1 * k;
                dab.originY = 1.6 + 2.7 * k;
                dab.acrossX = size;
                dab.downY = size * 1.25;
                dabs.push_back(dab);
            }
            std::vector<uint16_t> alone(std::size_t(side) * side * 4, 0);
            const KivDabRasterizer::Target aloneTarget{reinterpret_cast<uint8_t*>(alone.data()), side, side, side * 8,
                                                       KivPixelFormat::RGBAHalf};
            for (const Dab& dab : dabs) KivDabRasterizer::lay(dab, aloneTarget, 0, side);
            std::vector<uint16_t> together(alone.size(), 0);
            const KivDabRasterizer::Target togetherTarget{reinterpret_cast<uint8_t*>(together.data()), side, side,
                                                          side * 8, KivPixelFormat::RGBAHalf};
            KivDabRasterizer::lay(dabs, togetherTarget, 0, side);
            EXPECT_NE(alone, std::vector<uint16_t>(alone.size(), 0));
            EXPECT_TRUE(together == alone);
        }
}

// The smudge's mix of the wet content w into the pixel b by the coverage t,
// written out from its rule: the colours mixed straight where both are
// opaque, else premultiplied and divided again, the pixel's colour kept under
// wet content that is all but clear.
std::array<float, 4> smudged(const std::array<float, 4>& b, const std::array<float, 4>& w, float t) {
    if (b[3] == 1.0f && w[3] == 1.0f)
        return {b[0] * (1.0f - t) + w[0] * t, b[1] * (1.0f - t) + w[1] * t, b[2] * (1.0f - t) + w[2] * t, 1.0f};
    const float A = b[3] * (1.0f - t) + w[3] * t;
    std::array<float, 4> out{b[0], b[1], b[2], A};
    if (w[3] > 0.001f)
        for (std::size_t c = 0; c < 3; ++c) out[c] = (b[c] * b[3] * (1.0f - t) + w[c] * w[3] * t) / A;
    return out;
}

struct SmudgeCase {
    std::array<float, 4> pixel, wet;
};

// Every case the smudge tells apart, a prime number of them so that along a
// row each lands beside every other and on both halves of a vector step.
const std::array<SmudgeCase, 7> kSmudgeCases{{
    {{0.9f, 0.1f, 0.3f, 1.0f}, {0.2f, 0.7f, 0.4f, 1.0f}},       // both opaque
    {{0.9f, 0.1f, 0.3f, 0.6f}, {0.2f, 0.7f, 0.4f, 0.3f}},       // both partly transparent
    {{0.25f, 0.5f, 0.75f, 1.0f}, {1.0f, 0.0f, 0.0f, 0.125f}},   // opaque pixel, faint wet paint
    {{0.0f, 0.0f, 0.0f, 0.0f}, {0.3f, 0.6f, 0.9f, 0.7f}},       // clear pixel
    {{0.4f, 0.8f, 0.2f, 0.5f}, {0.9f, 0.9f, 0.9f, 0.0005f}},    // wet content all but clear
    {{0.0f, 0.0f, 0.0f, 0.0f}, {0.0f, 0.0f, 0.0f, 0.0f}},       // nothing on either
    {{0.6f, 0.3f, 0.1f, 1.0f}, {0.1f, 0.2f, 0.3f, 1.0f}},       // opaque again, after the odd ones
}};

// Lays an upright wet dab (`dab`: its accumulation, flow, colour and load
// set) of a round half-float tip tipSide texels wide, 2 pixels in from the
// corner of a half-float target 4 pixels wider, its wet content lying pixel on
// pixel under it; the target's pixels and the wet content are those of
// caseOf(x, y) at each pixel. Each covered pixel must come out as rule(b, w, t)
// gives for its pixel b, wet texel w and coverage t, to the bit of its half
// float; pixels the tip leaves uncovered keep theirs.
template <typename CaseOf, typename Rule>
void expectWetDabLaidByTheRule(Dab dab, int tipSide, const CaseOf& caseOf, const Rule& rule) {
    const int side = tipSide + 4, origin = 2;
    const Tip tip(tipSide, true, false);
    std::vector<uint16_t> wet(std::size_t(tipSide) * tipSide * 4), pixels(std::size_t(side) * side * 4);
    for (int y = 0; y < side; ++y)
        for (int x = 0; x < side; ++x)
            for (std::size_t c = 0; c < 4; ++c) {
                pixels[(std::size_t(y) * side + std::size_t(x)) * 4 + c] = KivHalfFloats::narrow(caseOf(x, y).pixel[c]);
                if (x >= origin && x < origin + tipSide && y >= origin && y < origin + tipSide)
                    wet[(std::size_t(y - origin) * tipSide + std::size_t(x - origin)) * 4 + c] =
                        KivHalfFloats::narrow(caseOf(x, y).wet[c]);
            }
    const std::vector<uint16_t> before = pixels;

    dab.tip = tip.plane;
    dab.originX = dab.originY = origin;
    dab.acrossX = dab.downY = tipSide;
    dab.wet.pixels = reinterpret_cast<const uint8_t*>(wet.data());
    dab.wet.width = dab.wet.height = tipSide;
    dab.wet.bytesPerRow = tipSide * 8;
    dab.wet.half = true;
    const KivDabRasterizer::Target target{reinterpret_cast<uint8_t*>(pixels.data()), side, side, side * 8,
                                          KivPixelFormat::RGBAHalf};
    KivDabRasterizer::lay(dab, target, 0, side);

    int mixed = 0, kept = 0;
    for (int y = 0; y < side; ++y)
        for (int x = 0; x < side; ++x) {
            const std::size_t at = (std::size_t(y) * side + std::size_t(x)) * 4;
            std::array<uint16_t, 4> want{before[at], before[at + 1], before[at + 2], before[at + 3]};
            const std::optional<float> t = coverageAt(dab, x, y);
            if (t && *t > 0.0f) {
                std::array<float, 4> b{}, w{};
                for (std::size_t c = 0; c < 4; ++c) {
                    b[c] = KivHalfFloats::widen(before[at + c]);
                    w[c] = KivHalfFloats::widen(
                        wet[(std::size_t(y - origin) * tipSide + std::size_t(x - origin)) * 4 + c]);
                }
                const std::array<float, 4> out = rule(b, w, *t);
                for (std::size_t c = 0; c < 4; ++c) want[c] = KivHalfFloats::narrow(out[c]);
                ++mixed;
            } else {
                ++kept;
            }
            for (std::size_t c = 0; c < 4; ++c)
                EXPECT_EQ(pixels[at + c], want[c]) << "pixel " << x << ", " << y << ", channel " << c;
        }
    EXPECT_GT(mixed, 0);
    EXPECT_GT(kept, 0);
}

// An upright smudge dab of an odd width (the last pixel of each row on its
// own): each covered pixel mixes in the wet texel over it by the rule.
TEST(KivDabRasterizerWet, SmudgeDabMixesEachPixelByTheRule) {
    Dab dab;
    dab.accumulation = KivDabRasterizer::Accumulation::Wet;
    dab.flow = 0.8f;
    dab.wet.paintLoad = -1;
    dab.wet.smudges = true;
    expectWetDabLaidByTheRule(
        dab, 13, [](int x, int y) { return kSmudgeCases[std::size_t(x * 3 + y) % kSmudgeCases.size()]; }, smudged);
}

// Wet paint's lay of the wet content w and the paint `colour` into the pixel b
// by the coverage t, written out from its rule: the colours mixed straight
// where both are opaque, else the wet content laid over by its alpha times the
// coverage (its own colour where nothing is left); then, with a load above 0,
// the paint deposited by the coverage times the load over what is there (the
// paint's colour where all but nothing is, or the wet content's under an all
// but empty load).
std::array<float, 4> painted(const std::array<float, 4>& b, const std::array<float, 4>& w, float t, float load,
                             const std::array<float, 3>& colour) {
    std::array<float, 4> out{};
    if (b[3] == 1.0f && w[3] == 1.0f) {
        for (std::size_t c = 0; c < 3; ++c) out[c] = b[c] * (1.0f - t) + w[c] * t;
        out[3] = 1.0f;
    } else {
        const float wt = w[3] * t;
        out[3] = b[3] * (1.0f - wt) + wt;
        for (std::size_t c = 0; c < 3; ++c) out[c] = w[c];
        if (out[3] > 0.0f) {
            const float a = wt / out[3];
            for (std::size_t c = 0; c < 3; ++c) out[c] = b[c] * (1.0f - a) + w[c] * a;
        }
    }
    if (load > 0.0f) {
        const float deposit = t * load, F = out[3] * (1.0f - deposit) + deposit;
        for (std::size_t c = 0; c < 3; ++c)
            out[c] = F > 0.0001f ? out[c] * (1.0f - deposit / F) + colour[c] * (deposit / F)
                                 : load > 0.0001f ? colour[c] : w[c];
        out[3] = F;
    }
    return out;
}

// Every case wet paint tells apart, a prime number of them so that along a
// row each lands in every lane of a vector step and in its short last step.
const std::array<SmudgeCase, 11> kPaintCases{{
    {{0.9f, 0.1f, 0.3f, 1.0f}, {0.2f, 0.7f, 0.4f, 1.0f}},       // both opaque
    {{0.9f, 0.1f, 0.3f, 0.6f}, {0.2f, 0.7f, 0.4f, 0.3f}},       // both partly transparent
    {{0.25f, 0.5f, 0.75f, 1.0f}, {1.0f, 0.0f, 0.0f, 0.125f}},   // opaque pixel, faint wet content
    {{0.0f, 0.0f, 0.0f, 0.0f}, {0.3f, 0.6f, 0.9f, 0.7f}},       // clear pixel
    {{0.4f, 0.8f, 0.2f, 0.5f}, {0.9f, 0.9f, 0.9f, 0.0f}},       // clear wet content
    {{0.0f, 0.0f, 0.0f, 0.0f}, {0.5f, 0.25f, 0.125f, 0.0f}},    // nothing on either
    {{1.0f, 1.0f, 1.0f, 1.0f}, {0.0f, 0.0f, 0.0f, 0.999f}},     // wet content all but opaque
    {{0.0f, 1.0f, 0.0f, 0.001f}, {1.0f, 0.0f, 1.0f, 1.0f}},     // pixel all but clear, opaque wet content
    {{0.6f, 0.3f, 0.1f, 1.0f}, {0.1f, 0.2f, 0.3f, 1.0f}},       // opaque again, after the odd ones
    {{0.7f, 0.2f, 0.9f, 0.25f}, {0.3f, 0.8f, 0.1f, 0.75f}},     // partly transparent, other alphas
    {{0.125f, 0.25f, 0.5f, 1.0f}, {0.5f, 0.25f, 0.125f, 0.5f}}, // opaque pixel, half-clear wet content
}};

// An upright wet paint dab wider than a vector step of pixels (its rows'
// covered runs of every length, their last steps short): each covered pixel
// takes the wet content over it and the paint by the rule. Loads that
// deposit, one all but empty and none at all.
TEST(KivDabRasterizerWet, WetPaintDabLaysEachPixelByTheRule) {
    const std::array<float, 3> colour{0.3f, 0.55f, 0.8f};
    for (const float load : {0.6f, 0.00005f, -1.0f}) {
        SCOPED_TRACE(load);
        Dab dab;
        dab.accumulation = KivDabRasterizer::Accumulation::Wet;
        dab.flow = 0.8f;
        std::copy(colour.begin(), colour.end(), dab.colour);
        dab.wet.paintLoad = load;
        expectWetDabLaidByTheRule(
            dab, 37, [](int x, int y) { return kPaintCases[std::size_t(x + 5 * y) % kPaintCases.size()]; },
            [&](const std::array<float, 4>& b, const std::array<float, 4>& w, float t) {
                return painted(b, w, t, load, colour);
            });
    }
}

// Steps of pixels wholly over opaque paint (or, for wet paint, an opaque
// canvas) skip the divides the other cases need; one pixel of another case
// anywhere in a step must keep its step from that. Every other row is all
// one case, the rows between hold one pixel of both partly transparent, at
// a column moving along with the row, so it lands in every lane of a step.
TEST(KivDabRasterizerWet, OnePixelOfAnotherCaseKeepsItsStepFromTheOpaqueSkip) {
    const std::array<float, 3> colour{0.3f, 0.55f, 0.8f};
    const SmudgeCase opaque{{0.9f, 0.1f, 0.3f, 1.0f}, {0.2f, 0.7f, 0.4f, 1.0f}};
    const SmudgeCase overOpaque{{0.25f, 0.5f, 0.75f, 1.0f}, {1.0f, 0.0f, 0.0f, 0.125f}};
    const SmudgeCase partly{{0.9f, 0.1f, 0.3f, 0.6f}, {0.2f, 0.7f, 0.4f, 0.3f}};
    for (const SmudgeCase& most : {opaque, overOpaque})
        for (const float load : {0.6f, -1.0f}) {
            SCOPED_TRACE(testing::Message() << "wet alpha " << most.wet[3] << ", load " << load);
            Dab dab;
            dab.accumulation = KivDabRasterizer::Accumulation::Wet;
            std::copy(colour.begin(), colour.end(), dab.colour);
            dab.wet.paintLoad = load;
            dab.wet.smudges = load < 0.0f;
            expectWetDabLaidByTheRule(
                dab, 37, [&](int x, int y) { return y % 2 == 0 && x == 2 + (y * 7) % 37 ? partly : most; },
                [&](const std::array<float, 4>& b, const std::array<float, 4>& w, float t) {
                    return load < 0.0f ? smudged(b, w, t) : painted(b, w, t, load, colour);
                });
        }
}

// A large upright wet dab laid in bands of rows reading its columns worked
// out once lays the bits it lays in one go: a smudge and wet paint, into half
// floats and bytes, wider than a run of the loops (two runs, the second
// short), hanging over the target's left and top edges or inside it. The
// columns of the dab moved down (over a tile under another) are its own, and
// are answered for it; those made for another target (another width) or the
// dab moved across are not read: those lays are their own too. The columns
// are made in the storage of others made and cleared before them, which must
// leave nothing of those.
struct BandedWetCase {
    bool smudges;
    int64_t format;
    double originX, originY;
};

class KivDabRasterizerBandedWetTest : public ::testing::TestWithParam<BandedWetCase> {};

TEST_P(KivDabRasterizerBandedWetTest, BandsReadingColumnsWorkedOutOnceLayWhatTheDabLaysAtOnce) {
    const BandedWetCase& c = GetParam();
    const int tipSide = 300, wetSide = 451, width = 340, height = 330;
    const int bytes = c.format == KivPixelFormat::RGBAHalf ? 8 : 4;
    const Tip tip(tipSide, true, false);
    std::vector<uint16_t> wet(std::size_t(wetSide) * wetSide * 4);
    for (std::size_t i = 0; i < wet.size(); ++i)
        wet[i] = KivHalfFloats::narrow(i % 4 == 3 ? float((i / 4) % 3) / 2.0f : float(i % 11) / 10.0f);
    std::vector<uint8_t> start(std::size_t(width) * height * std::size_t(bytes));
    for (std::size_t i = 0; i < start.size(); ++i) start[i] = uint8_t(i * 29 % 251);
    Dab dab;
    dab.accumulation = KivDabRasterizer::Accumulation::Wet;
    dab.tip = tip.plane;
    dab.flow = 0.9f;
    dab.colour[0] = 0.3f;
    dab.colour[2] = 0.8f;
    dab.originX = c.originX;
    dab.originY = c.originY;
    dab.acrossX = dab.downY = tipSide;
    dab.wet.pixels = reinterpret_cast<const uint8_t*>(wet.data());
    dab.wet.width = dab.wet.height = wetSide;
    dab.wet.bytesPerRow = wetSide * 8;
    dab.wet.half = true;
    dab.wet.scaleX = dab.wet.scaleY = float(tipSide) / float(wetSide);
    dab.wet.paintLoad = c.smudges ? -1.0f : 0.6f;
    dab.wet.smudges = c.smudges;
    // The columns read: the dab's own, the wider target's, the dab's moved down or across.
    enum class Columns { Own, OfTheWider, MovedDown, MovedAcross };
    const auto laid = [&](int narrower, bool banded, Columns of) {
        std::vector<uint8_t> pixels = start;
        const KivDabRasterizer::Target target{pixels.data(), width - narrower, height, width * bytes, c.format};
        if (!banded) {
            KivDabRasterizer::lay(dab, target, 0, height);
            return pixels;
        }
        const KivDabRasterizer::Target wider{pixels.data(), width, height, width * bytes, c.format};
        Dab moved = dab;
        if (of == Columns::MovedDown) moved.originY += 40;
        if (of == Columns::MovedAcross) moved.originX += 3;
        // Columns made and cleared before, of another size and place: these are made in their storage.
        KivDabRasterizer::WetColumnsStore made;
        Dab before = dab;
        before.originX -= 37.5;
        before.acrossX = 500;
        EXPECT_TRUE(made.of(before, wider));
        made.clear();
        const KivDabRasterizer::WetColumns* columns = made.of(moved, of == Columns::OfTheWider ? wider : target);
        EXPECT_TRUE(columns);
        if (of != Columns::OfTheWider) {
            EXPECT_EQ(made.of(dab, target) == columns, of != Columns::MovedAcross);
        }
        for (int y = 0; y < height; y += 8)
            KivDabRasterizer::lay(dab, target, columns, y, std::min(height, y + 8));
        return pixels;
    };
    const std::vector<uint8_t> atOnce = laid(0, false, Columns::Own);
    EXPECT_NE(atOnce, start);
    for (const Columns of : {Columns::Own, Columns::MovedDown, Columns::MovedAcross})
        EXPECT_TRUE(laid(0, true, of) == atOnce) << int(of);
    EXPECT_TRUE(laid(20, true, Columns::OfTheWider) == laid(20, false, Columns::Own));
}

INSTANTIATE_TEST_SUITE_P(Cases, KivDabRasterizerBandedWetTest,
                         ::testing::Values(BandedWetCase{true, KivPixelFormat::RGBAHalf, 20.25, 10.5},
                                           BandedWetCase{false, KivPixelFormat::RGBAHalf, -30.5, -12.75},
                                           BandedWetCase{true, KivPixelFormat::RGBA8, -30.5, 14.0},
                                           BandedWetCase{false, KivPixelFormat::RGBA8, 20.25, -12.75}));

// The wet rows a band of an upright wet dab's rows reads, as answered for the
// band alone (wetRowsOf) and for band after band of the dab (WetRows): laying
// the band reads no wet row outside them (a wet content changed there leaves
// the band as it was) and reads the first and the last of them (either changed
// alone changes it). A square tip covers every pixel of its rows, so that
// each row on the tip reads its wet row. The dab hangs over the target's top
// edge or lies inside it, upside down, or its wet content turned round (a
// turn of half a circle reads the rows in reverse); bands of 16 rows cut
// through it, and some miss it or the tip's rows.
struct WetRowsCase {
    double originY, downY;
    float scaleY, cosAngle;
};

class KivDabRasterizerWetRowsTest : public ::testing::TestWithParam<WetRowsCase> {};

TEST_P(KivDabRasterizerWetRowsTest, ABandReadsTheWetRowsAnsweredForItAndNoOthers) {
    const WetRowsCase& c = GetParam();
    const int tipSide = 20, wetWidth = 50, wetHeight = 61, width = 48, height = 112;
    const std::vector<uint16_t> square(std::size_t(tipSide) * tipSide, KivHalfFloats::narrow(1.0f));
    // Each wet row its own colour, none of them the changed one.
    std::vector<uint16_t> wet(std::size_t(wetWidth) * wetHeight * 4);
    for (std::size_t i = 0; i < wet.size(); ++i)
        wet[i] = KivHalfFloats::narrow(i % 4 == 3 ? 1.0f : 0.2f + float((i / 4 / wetWidth) % 23) / 50.0f);
    const auto changed = [&](int first, int end) {
        std::vector<uint16_t> rows = wet;
        for (int y = std::max(first, 0); y < std::min(end, wetHeight); ++y)
            for (int x = 0; x < wetWidth * 4; ++x)
                rows[std::size_t(y) * wetWidth * 4 + std::size_t(x)] = KivHalfFloats::narrow(x % 4 == 3 ? 1.0f : 0.95f);
        return rows;
    };
    std::vector<uint8_t> start(std::size_t(width) * height * 8);
    for (std::size_t i = 0; i < start.size(); ++i) start[i] = uint8_t(i * 29 % 251);
    Dab dab;
    dab.accumulation = KivDabRasterizer::Accumulation::Wet;
    dab.tip = {reinterpret_cast<const uint8_t*>(square.data()), tipSide, tipSide, tipSide * 2, 2, false, true};
    dab.flow = 0.9f;
    dab.originX = 5.5;
    dab.originY = c.originY;
    dab.acrossX = 40;
    dab.downY = c.downY;
    dab.wet.width = wetWidth;
    dab.wet.height = wetHeight;
    dab.wet.bytesPerRow = wetWidth * 8;
    dab.wet.half = true;
    dab.wet.cosAngle = c.cosAngle;
    dab.wet.scaleX = 1.0f;
    dab.wet.scaleY = c.scaleY;
    dab.wet.paintLoad = -1.0f;
    dab.wet.smudges = true;
    const auto laid = [&](const std::vector<uint16_t>& content, int first, int end) {
        std::vector<uint8_t> pixels = start;
        Dab reading = dab;
        reading.wet.pixels = reinterpret_cast<const uint8_t*>(content.data());
        KivDabRasterizer::lay(reading, {pixels.data(), width, height, width * 8, KivPixelFormat::RGBAHalf}, first, end);
        return pixels;
    };
    const KivDabRasterizer::Target target{nullptr, width, height, width * 8, KivPixelFormat::RGBAHalf};
    const KivDabRasterizer::WetRows wetRows(dab, target);
    int bandsReading = 0;
    for (int first = -16; first < height + 16; first += 16) {
        const int end = first + 16;
        const auto read = wetRows.of(first, end);
        ASSERT_TRUE(read);
        EXPECT_EQ(KivDabRasterizer::wetRowsOf(dab, target, first, end), read) << first;
        const std::vector<uint8_t> asLaid = laid(wet, first, end);
        EXPECT_TRUE(laid(changed(-1, read->first), first, end) == asLaid) << first;
        EXPECT_TRUE(laid(changed(read->second, wetHeight + 1), first, end) == asLaid) << first;
        if (read->first >= read->second) {
            EXPECT_TRUE(asLaid == start) << first;
            continue;
        }
        ++bandsReading;
        EXPECT_FALSE(laid(changed(read->first, read->first + 1), first, end) == asLaid) << first;
        EXPECT_FALSE(laid(changed(read->second - 1, read->second), first, end) == asLaid) << first;
    }
    EXPECT_GE(bandsReading, 3);
}

INSTANTIATE_TEST_SUITE_P(Cases, KivDabRasterizerWetRowsTest,
                         ::testing::Values(WetRowsCase{10.25, 70.0, 1.0f, 1.0f}, WetRowsCase{-20.5, 70.0, 0.6f, 1.0f},
                                           WetRowsCase{90.75, -70.0, 1.0f, 1.0f},
                                           WetRowsCase{30.5, 64.0, 0.8f, -1.0f}));

// The mono build-up of the coverage t into the straight pixel p: alpha grows
// as a + (1 − a) t (nudged up by 1/2048 against the half floats' rounding in
// the fetch variant), or towards the maximum alpha by t where it is capped;
// the colour moves towards the dab's by t over the grown alpha, and is the
// dab's where nothing stays.
std::array<float, 4> builtUp(const std::array<float, 4>& p, float t, bool nudged, float maxAlpha, bool colour,
                             const float dabColour[3]) {
    const float a = p[3];
    float A = a + (1.0f - a) * t;
    if (nudged) A = std::max(a, A) * (1.0f + 1.0f / 2048.0f);
    const float alpha = maxAlpha < 1.0f ? a + (std::max(maxAlpha, a) - a) * t : std::min(A, 1.0f);
    std::array<float, 4> out = p;
    if (colour)
        for (std::size_t c = 0; c < 3; ++c) out[c] = alpha > 0.0f ? p[c] + (dabColour[c] - p[c]) * t / A : dabColour[c];
    out[3] = alpha;
    return out;
}

// Pixels a dab builds up on: clear, faint, half, above a cap, opaque, already
// at the second of kBuildUpColours (half and opaque, one with its blue −0),
// and a prime number of them, so that along a row each lands beside every
// other and on both halves of a vector step.
const std::array<std::array<float, 4>, 7> kBuildUpPixels{{
    {0.0f, 0.0f, 0.0f, 0.0f},
    {0.2f, 0.4f, 0.6f, 0.05f},
    {0.9f, 0.1f, 0.3f, 0.5f},
    {0.3f, 0.7f, 0.2f, 0.8f},
    {0.5f, 0.5f, 0.25f, 1.0f},
    {0.25f, 1.0f, 0.0f, 0.5f},
    {0.25f, 1.0f, -0.0f, 1.0f},
}};

// Dab colours: one no half float holds, and two that pixels can hold exactly,
// with a blue of 0 and of −0.
const std::array<std::array<float, 3>, 3> kBuildUpColours{{
    {0.1f, 0.8f, 0.45f},
    {0.25f, 1.0f, 0.0f},
    {0.25f, 1.0f, -0.0f},
}};

// An upright dab over pixels of every kind: each covered pixel
// is built up by the rule from its own coverage, to the bit of its half float,
// for the plain and the nudged build-up, with and without colour, capped and
// not; pixels the tip leaves alone keep theirs. Every other row lays the
// kinds in runs of four from the dab's first column, so that whole vector
// steps meet pixels all at the dab's colour.
TEST(KivDabRasterizerMono, UprightDabBuildsUpEachPixelByTheRule) {
    const int tipSide = 13, side = tipSide + 4, origin = 2;
    const Tip tip(tipSide, true, false);
    std::vector<uint16_t> before(std::size_t(side) * side * 4);
    for (int y = 0; y < side; ++y)
        for (int x = 0; x < side; ++x) {
            const int kind = y % 2 ? x * 2 + y : (x + 4 - origin) / 4 + y;
            for (std::size_t c = 0; c < 4; ++c)
                before[(std::size_t(y) * side + std::size_t(x)) * 4 + c] =
                    KivHalfFloats::narrow(kBuildUpPixels[std::size_t(kind) % kBuildUpPixels.size()][c]);
        }
    // Rows of 13, 14 and 15 pixels end in every count of pixels left over from whole vector steps.
    for (const int width : {13, 14, 15})
        for (const bool nudged : {false, true})
            for (const bool colour : {false, true})
                for (const float maxAlpha : {1.0f, 0.6f})
                    for (const auto& dabColour : kBuildUpColours) {
                        SCOPED_TRACE(testing::Message() << width << " wide, " << (nudged ? "nudged" : "plain")
                                                        << (colour ? ", colour " : "") << dabColour[0] << " "
                                                        << dabColour[1] << " " << dabColour[2] << ", max alpha "
                                                        << maxAlpha);
                        Dab dab;
                        dab.accumulation =
                            nudged ? KivDabRasterizer::Accumulation::MonoNudged : KivDabRasterizer::Accumulation::Mono;
                        dab.tip = tip.plane;
                        dab.flow = 0.9f;
                        dab.maxAlpha = maxAlpha;
                        dab.applyColour = colour;
                        dab.colour[0] = dabColour[0], dab.colour[1] = dabColour[1], dab.colour[2] = dabColour[2];
                        dab.originX = dab.originY = origin;
                        dab.acrossX = width;
                        dab.downY = tipSide;
                        std::vector<uint16_t> pixels = before;
                        const KivDabRasterizer::Target target{reinterpret_cast<uint8_t*>(pixels.data()), side, side,
                                                              side * 8, KivPixelFormat::RGBAHalf};
                        KivDabRasterizer::lay(dab, target, 0, side);
                        int builtUpPixels = 0, wrong = 0;
                        for (int y = 0; y < side; ++y)
                            for (int x = 0; x < side; ++x) {
                                const std::size_t at = (std::size_t(y) * side + std::size_t(x)) * 4;
                                std::array<uint16_t, 4> want{before[at], before[at + 1], before[at + 2],
                                                             before[at + 3]};
                                if (const std::optional<float> t = coverageAt(dab, x, y)) {
                                    std::array<float, 4> p{};
                                    for (std::size_t c = 0; c < 4; ++c) p[c] = KivHalfFloats::widen(before[at + c]);
                                    const auto out = builtUp(p, *t, nudged, maxAlpha, colour, dab.colour);
                                    for (std::size_t c = 0; c < 4; ++c) want[c] = KivHalfFloats::narrow(out[c]);
                                    ++builtUpPixels;
                                }
                                for (std::size_t c = 0; c < 4 && wrong < 5; ++c)
                                    if (pixels[at + c] != want[c]) {
                                        ADD_FAILURE() << "pixel " << x << ", " << y << ", channel " << c;
                                        ++wrong;
                                    }
                            }
                        EXPECT_GT(builtUpPixels, tipSide * tipSide / 2);
                    }
}

INSTANTIATE_TEST_SUITE_P(
    RadiiAndOffsets, KivDabRasterizerTest,
    ::testing::Values(DabCase{0.5, 0, 0}, DabCase{0.75, 0.25, 0.5}, DabCase{1, 0.5, 0.5}, DabCase{1.5, 0.5, 0},
                      DabCase{2, 0.999, 0.001}, DabCase{3.5, 0.25, 0.75}, DabCase{7, 0.5, 0.5},
                      DabCase{16, 0, 0.5}, DabCase{16.3, 0.37, 0.61}, DabCase{40.5, 0.5, 0.25},
                      DabCase{2.5, 0.5, 0.5, 0, false, false, true}, DabCase{16, 0.25, 0.5, 0, false, false, false},
                      DabCase{7, 0.5, 0.5, 0, true}, DabCase{16.3, 0.37, 0.61, 0, true, false, true},
                      DabCase{7, 0.5, 0.5, 30}, DabCase{16, 0.25, 0.25, 90}, DabCase{16.3, 0.37, 0.61, 200, true},
                      DabCase{16.3, 0.37, 0.61, 0, false, true, false, 2.6},
                      DabCase{9, 0.5, 0.25, 0, false, true, false, 0.4},
                      DabCase{16.3, 0.37, 0.61, 0, false, true, false, 1, true},
                      DabCase{12.5, 0.25, 0.5, 0, true, true, false, 3.3, true},
                      DabCase{7.5, 0.5, 0.5, 0, false, false, true, 2.2, true}));

}  // namespace
