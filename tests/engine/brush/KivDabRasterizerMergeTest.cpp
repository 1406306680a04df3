#include "engine/graph/KivDabRasterizer.h"
#include "engine/storage/KivPixelFormat.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <ostream>
#include <string>
#include <vector>

namespace {

using Merge = KivDabRasterizer::Merge;
using Kind = KivDabRasterizer::MergeKind;

// Bottom pixels of every colour level under every alpha: (v, 255 - v, v / 2, a)
// for v and a in 0…255, a row of 256 per alpha.
std::vector<uint8_t> everyBottom() {
    std::vector<uint8_t> pixels;
    for (int a = 0; a < 256; ++a)
        for (int v = 0; v < 256; ++v)
            pixels.insert(pixels.end(), {uint8_t(v), uint8_t(255 - v), uint8_t(v / 2), uint8_t(a)});
    return pixels;
}

// The merged pixel as the formula gives it, in 0…255 before rounding.
std::array<double, 4> expectedPixel(const Merge& pass, const uint8_t* b, const uint8_t* t) {
    const double k = t[3] / 255.0 * pass.opacity, ba = b[3] / 255.0;
    std::array<double, 4> o{};
    if (pass.kind == Kind::Eraser && !pass.lockAlpha) {
        for (int c = 0; c < 3; ++c) o[size_t(c)] = b[c];
        o[3] = b[3] * (1 - k);
        return o;
    }
    const double a = pass.lockAlpha ? ba : ba + (1 - ba) * k;
    const double f = pass.lockAlpha ? k : (a > 0 ? k / a : 0);
    for (int c = 0; c < 3; ++c) o[size_t(c)] = b[c] + (t[c] - b[c]) * f;
    o[3] = a * 255;
    return o;
}

struct MergeCase {
    const char* name;
    Merge pass;
    // Every top pixel's alpha; the colour varies along the row.
    std::vector<uint8_t> topAlphas;
    // The merge writes into the bottom itself.
    bool inPlace = false;
};

std::ostream& operator<<(std::ostream& out, const MergeCase& c) { return out << c.name; }

Merge mergeOf(Kind kind, float opacity, bool lockAlpha = false, float dither = 0) {
    Merge pass;
    pass.kind = kind;
    pass.opacity = opacity;
    pass.lockAlpha = lockAlpha;
    pass.ditherStrength = dither;
    pass.ditherSeed = 0.25f;
    pass.du = pass.dv = 1.0f / 256.0f;
    return pass;
}

class KivDabRasterizerMergeTest : public ::testing::TestWithParam<MergeCase> {};

// Over every bottom colour and alpha, a clear top leaves the bottom's bytes as
// they were, an opaque top at full opacity gives the top's, and everything else
// (part opacity, part alpha, alpha locked) is the formula within a level:
// also where a row mixes them and the output is the bottom itself.
TEST_P(KivDabRasterizerMergeTest, EveryBottomPixelMergesAsTheFormulaGivesIt) {
    const MergeCase& c = GetParam();
    const std::vector<uint8_t> bottom = everyBottom();
    const int width = 256, height = 256;
    std::vector<uint8_t> top(bottom.size());
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            uint8_t* p = top.data() + (size_t(y) * width + size_t(x)) * 4;
            const int alpha = c.topAlphas[size_t(x) % c.topAlphas.size()];
            p[0] = uint8_t((x * 7 + y) % 256), p[1] = uint8_t(255 - x), p[2] = uint8_t(y), p[3] = uint8_t(alpha);
        }
    std::vector<uint8_t> output = c.inPlace ? bottom : std::vector<uint8_t>(bottom.size(), 77);
    const auto target = [&](std::vector<uint8_t>& pixels) {
        return KivDabRasterizer::Target{pixels.data(), width, height, width * 4, KivPixelFormat::RGBA8};
    };
    std::vector<uint8_t> under = bottom;
    KivDabRasterizer::merge(c.pass, c.inPlace ? target(output) : target(under), target(top), target(output), 0, width,
                            0, height);
    int wrong = 0;
    for (size_t i = 0; i < bottom.size() / 4 && wrong < 5; ++i) {
        const uint8_t* b = bottom.data() + i * 4;
        const uint8_t* t = top.data() + i * 4;
        const uint8_t* o = output.data() + i * 4;
        const bool clear = t[3] == 0 && (c.pass.kind == Kind::Normal || c.pass.kind == Kind::Eraser);
        const bool opaque = t[3] == 255 && c.pass.kind == Kind::Normal && c.pass.opacity == 1.0f &&
                            !c.pass.lockAlpha && c.pass.ditherStrength == 0;
        const auto expected = expectedPixel(c.pass, b, t);
        for (int ch = 0; ch < 4; ++ch) {
            const double want = clear ? b[ch] : opaque ? t[ch] : expected[size_t(ch)];
            const double tolerance = clear || opaque ? 0 : 1;
            if (std::abs(o[ch] - want) > tolerance) {
                ADD_FAILURE() << "pixel " << i << " channel " << ch << ": " << int(o[ch]) << ", expected " << want
                              << " (bottom " << int(b[ch]) << "/" << int(b[3]) << ", top " << int(t[ch]) << "/"
                              << int(t[3]) << ")";
                ++wrong;
                break;
            }
        }
    }
}

// The pass of a layer with nothing below it gives its input's bytes back at
// full opacity, whatever their colour and alpha, and at part opacity scales
// the alpha alone (within a level); opaque, its alpha is whole.
TEST(KivDabRasterizerSingleMerge, LaysItsOnlyInputAtItsOpacity) {
    const std::vector<uint8_t> input = everyBottom();
    const int width = 256, height = 256;
    struct Case {
        float opacity;
        bool opaqueResult;
    };
    for (const Case c : {Case{1.0f, false}, Case{0.4f, false}, Case{1.0f, true}}) {
        SCOPED_TRACE(testing::Message() << "opacity " << c.opacity << (c.opaqueResult ? ", opaque" : ""));
        Merge pass = mergeOf(Kind::Single, c.opacity);
        pass.opaqueResult = c.opaqueResult;
        std::vector<uint8_t> source = input, output(input.size(), 77);
        const KivDabRasterizer::Target in{source.data(), width, height, width * 4, KivPixelFormat::RGBA8};
        const KivDabRasterizer::Target out{output.data(), width, height, width * 4, KivPixelFormat::RGBA8};
        KivDabRasterizer::merge(pass, in, in, out, 0, width, 0, height);
        int wrong = 0;
        for (std::size_t i = 0; i < input.size() && wrong < 5; ++i) {
            const bool alpha = i % 4 == 3;
            const double want = !alpha ? input[i] : c.opaqueResult ? 255 : input[i] * double(c.opacity);
            const double tolerance = alpha && c.opacity < 1.0f ? 1 : 0;
            if (std::abs(output[i] - want) > tolerance) {
                ADD_FAILURE() << "byte " << i << ": " << int(output[i]) << ", expected " << want;
                ++wrong;
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, KivDabRasterizerMergeTest,
    ::testing::Values(MergeCase{"OpaqueTopAtFullOpacity", mergeOf(Kind::Normal, 1), {255}},
                      MergeCase{"ClearTopDitheredAtPartOpacity", mergeOf(Kind::Normal, 0.5f, false, 8), {0}},
                      MergeCase{"ClearTopWithAlphaLocked", mergeOf(Kind::Normal, 1, true), {0}},
                      MergeCase{"ClearTopErased", mergeOf(Kind::Eraser, 1), {0}},
                      MergeCase{"OpaqueTopAtPartOpacity", mergeOf(Kind::Normal, 0.5f), {255}},
                      MergeCase{"OpaqueTopWithAlphaLocked", mergeOf(Kind::Normal, 1, true), {255}},
                      MergeCase{"OpaqueTopErased", mergeOf(Kind::Eraser, 1), {255}},
                      MergeCase{"MixedRowIntoTheBottom", mergeOf(Kind::Normal, 1), {255, 255, 0, 128, 0, 0, 1, 254},
                                true},
                      MergeCase{"MixedRowErasedIntoTheBottom", mergeOf(Kind::Eraser, 0.75f), {0, 255, 90, 0}, true}),
    [](const ::testing::TestParamInfo<MergeCase>& info) { return std::string(info.param.name); });

}  // namespace
