#include "engine/graph/KivDabPixels.h"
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

// A plain bottom (one row read by every row) of zeros takes a shorter way
// through the Normal merge into bytes; over a whole buffer of zeros the merge
// takes the long way. Both give the same bytes for every kind of top pixel,
// including those the stroke never holds (coverage above one, negative,
// infinite or not a number, colour beyond 0…1), at full and part opacity, from
// bytes and half floats over bytes and half floats; a plain row that is not
// all zeros gives what the same row does repeated.
TEST(KivDabRasterizerClearBottomMerge, GivesTheBytesOfTheMergeOverAWholeClearBuffer) {
    constexpr uint16_t kOne = 0x3C00, kHalf = 0x3800, kInfinite = 0x7C00, kNaN = 0x7E00, kNegativeZero = 0x8000,
                       kSmallest = 0x0001, kTwo = 0x4000, kMinusHalf = 0xB800;
    const std::vector<std::array<uint16_t, 4>> halves = {
        {kOne, kHalf, 0, kOne},       {kHalf, kOne, kHalf, kHalf},         {kOne, kOne, kOne, 0},
        {kHalf, 0, kOne, kSmallest},  {kTwo, kMinusHalf, kHalf, kHalf},    {kNaN, kHalf, kInfinite, kOne},
        {kOne, kHalf, 0, kInfinite},  {kOne, kHalf, kOne, kNaN},           {kOne, kOne, kOne, kMinusHalf},
        {kNegativeZero, kOne, 0, kTwo}, {kOne, kHalf, kHalf, kNegativeZero}, {0x3555, 0x2E66, 0x3BFF, 0x1400},
    };
    const int width = int(halves.size()) * 3 + 3, height = 3;  // whole vector steps and a few pixels more
    std::vector<uint8_t> topHalf, topBytes;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const auto& h = halves[std::size_t(x) % halves.size()];
            const uint8_t* raw = reinterpret_cast<const uint8_t*>(h.data());
            topHalf.insert(topHalf.end(), raw, raw + 8);
            for (int c = 0; c < 4; ++c) topBytes.push_back(uint8_t((x * 37 + y * 11 + c * 80) % 256));
        }
    for (int x = 0; x < width; ++x) topBytes[std::size_t(x) * 4 + 3] = uint8_t(std::array<int, 4>{0, 1, 128, 255}[std::size_t(x) % 4]);
    struct Case {
        int64_t top, bottom;
        float opacity;
        bool zeros;  // the plain row is all zeros
    };
    for (const Case c : {Case{KivPixelFormat::RGBAHalf, KivPixelFormat::RGBA8, 1.0f, true},
                         Case{KivPixelFormat::RGBAHalf, KivPixelFormat::RGBA8, 0.37f, true},
                         Case{KivPixelFormat::RGBAHalf, KivPixelFormat::RGBAHalf, 1.0f, true},
                         Case{KivPixelFormat::RGBA8, KivPixelFormat::RGBA8, 1.0f, true},
                         Case{KivPixelFormat::RGBA8, KivPixelFormat::RGBA8, 0.6f, true},
                         Case{KivPixelFormat::RGBAHalf, KivPixelFormat::RGBA8, 1.0f, false},
                         Case{KivPixelFormat::RGBA8, KivPixelFormat::RGBAHalf, 0.5f, false}}) {
        SCOPED_TRACE(testing::Message() << "top " << c.top << " bottom " << c.bottom << " opacity " << c.opacity
                                        << (c.zeros ? "" : ", plain row not clear"));
        const bool halfTop = c.top == KivPixelFormat::RGBAHalf, halfBottom = c.bottom == KivPixelFormat::RGBAHalf;
        std::vector<uint8_t> top = halfTop ? topHalf : topBytes;
        const int bottomBytes = halfBottom ? 8 : 4;
        std::vector<uint8_t> row(std::size_t(width * bottomBytes), 0);
        if (!c.zeros) row[row.size() - 1] = halfBottom ? 0x38 : 9;  // the last pixel's alpha
        std::vector<uint8_t> whole;
        for (int y = 0; y < height; ++y) whole.insert(whole.end(), row.begin(), row.end());
        const KivDabRasterizer::Target over{top.data(), width, height, width * (halfTop ? 8 : 4), c.top};
        const KivDabRasterizer::Target plain{row.data(), width, height, 0, c.bottom};
        const KivDabRasterizer::Target full{whole.data(), width, height, width * bottomBytes, c.bottom};
        const auto out = [&](std::vector<uint8_t>& pixels) {
            return KivDabRasterizer::Target{pixels.data(), width, height, width * 4, KivPixelFormat::RGBA8};
        };
        const Merge pass = mergeOf(Kind::Normal, c.opacity);
        // Spans of columns ending with one, two, three and four fours of pixels
        // short of a vector step, and a run within a four, over all rows, the
        // rows below the first, and the middle row alone: the rows outside are
        // left as they were.
        for (const auto& [left, right] : {std::pair{0, width}, std::pair{1, width - 1}, std::pair{2, width},
                                          std::pair{5, 7}, std::pair{3, 4}, std::pair{1, 11}, std::pair{4, 16},
                                          std::pair{6, 35}})
            for (const auto& [first, end] : {std::pair{0, height}, std::pair{1, height}, std::pair{1, 2}}) {
                SCOPED_TRACE(testing::Message() << "columns " << left << " to " << right << ", rows " << first
                                                << " to " << end);
                std::vector<uint8_t> shortWay(std::size_t(width * height * 4), 77), longWay = shortWay;
                KivDabRasterizer::merge(pass, plain, over, out(shortWay), left, right, first, end);
                KivDabRasterizer::merge(pass, full, over, out(longWay), left, right, first, end);
                EXPECT_EQ(shortWay, longWay);
            }
    }
}

// The shorter way over a plain row of zeros, against the long way over a whole
// clear buffer, for every half float as a coverage (under varied colours) and
// as every colour channel (under coverages whole, part, least and greatest),
// at full, part and no opacity, over spans whose ends fall anywhere in a
// vector step.
TEST(KivDabRasterizerClearBottomMerge, GivesTheBytesOfTheLongWayForEveryHalfFloat) {
    const int width = 1 << 16, height = 2;
    std::vector<uint16_t> top;
    for (int x = 0; x < width; ++x) {
        const auto h = uint16_t(x);
        top.insert(top.end(), {uint16_t(x * 31 + 7), uint16_t(x ^ 0x8000), 0x3800, h});
    }
    constexpr std::array<uint16_t, 4> kCoverages = {0x3C00, 0x3800, 0x0001, 0x7BFF};
    for (int x = 0; x < width; ++x) {
        const auto h = uint16_t(x);
        top.insert(top.end(), {h, uint16_t(h ^ 0x8000), uint16_t(h + 0x1234), kCoverages[std::size_t(x) % 4]});
    }
    std::vector<uint8_t> row(std::size_t(width) * 4, 0), whole(std::size_t(width) * height * 4, 0);
    const KivDabRasterizer::Target over{reinterpret_cast<uint8_t*>(top.data()), width, height, width * 8,
                                        KivPixelFormat::RGBAHalf};
    const KivDabRasterizer::Target plain{row.data(), width, height, 0, KivPixelFormat::RGBA8};
    const KivDabRasterizer::Target full{whole.data(), width, height, width * 4, KivPixelFormat::RGBA8};
    for (const float opacity : {1.0f, 0.37f, 0.0f})
        for (const auto& [left, right] : {std::pair{0, width}, std::pair{3, width - 5}, std::pair{17, 30}}) {
            SCOPED_TRACE(testing::Message() << "opacity " << opacity << ", columns " << left << " to " << right);
            std::vector<uint8_t> shortWay(whole.size(), 77), longWay = shortWay;
            const auto out = [&](std::vector<uint8_t>& pixels) {
                return KivDabRasterizer::Target{pixels.data(), width, height, width * 4, KivPixelFormat::RGBA8};
            };
            const Merge pass = mergeOf(Kind::Normal, opacity);
            KivDabRasterizer::merge(pass, plain, over, out(shortWay), left, right, 0, height);
            KivDabRasterizer::merge(pass, full, over, out(longWay), left, right, 0, height);
            std::size_t differ = 0;
            while (differ < shortWay.size() && shortWay[differ] == longWay[differ]) ++differ;
            EXPECT_EQ(differ, shortWay.size()) << "first byte differing " << differ;
        }
}

// The dithered Normal merge of whole rows gives the bytes of each pixel merged
// alone (a span of one column, which takes the merge's pixel-by-pixel way),
// over every bottom colour and alpha, at full and part opacity, with alpha
// locked or not, and at a weak and the strongest dither.
TEST(KivDabRasterizerDitheredMerge, RowsGiveTheBytesOfEachPixelMergedAlone) {
    const std::vector<uint8_t> bottom = everyBottom();
    const int width = 256, height = 256;
    constexpr std::array<int, 9> kAlphas = {0, 1, 37, 128, 200, 254, 255, 3, 90};
    std::vector<uint8_t> top(bottom.size());
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            uint8_t* p = top.data() + (std::size_t(y) * width + std::size_t(x)) * 4;
            p[0] = uint8_t((x * 7 + y) % 256), p[1] = uint8_t(255 - x), p[2] = uint8_t(y * 3);
            p[3] = uint8_t(kAlphas[std::size_t(x + y) % kAlphas.size()]);
        }
    const auto target = [&](std::vector<uint8_t>& pixels) {
        return KivDabRasterizer::Target{pixels.data(), width, height, width * 4, KivPixelFormat::RGBA8};
    };
    std::vector<uint8_t> under = bottom, over = top;
    for (const float opacity : {1.0f, 0.45f})
        for (const bool lockAlpha : {false, true})
            for (const float dither : {8.0f, 255.0f}) {
                SCOPED_TRACE(testing::Message() << "opacity " << opacity << (lockAlpha ? ", alpha locked" : "")
                                                << ", dither " << dither);
                const Merge pass = mergeOf(Kind::Normal, opacity, lockAlpha, dither);
                std::vector<uint8_t> rows(bottom.size(), 77), alone = rows;
                KivDabRasterizer::merge(pass, target(under), target(over), target(rows), 0, width, 0, height);
                for (int x = 0; x < width; ++x)
                    KivDabRasterizer::merge(pass, target(under), target(over), target(alone), x, x + 1, 0, height);
                std::size_t differ = 0;
                while (differ < rows.size() && rows[differ] == alone[differ]) ++differ;
                EXPECT_EQ(differ, rows.size()) << "first byte differing " << differ << ": " << int(rows[differ])
                                               << " against " << int(alone[differ]);
            }
}

// A 256 × 256 top of half floats over everyBottom(): colours of every kind of
// half float (negative, above 1, tiny, infinite, not a number) and coverages
// as odd, spread over the rows and columns.
std::vector<uint16_t> everyKindOfHalfTop() {
    const int width = 256, height = 256;
    constexpr std::array<uint16_t, 12> kCoverages = {0x0000, 0x3C00, 0x3800, 0x0001, 0x7BFF, 0x7C00,
                                                      0x7E00, 0xBC00, 0x3FFF, 0x2E66, 0x3BFF, 0x8000};
    std::vector<uint16_t> top;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const auto h = uint16_t(y * width + x);
            top.insert(top.end(), {uint16_t(h * 31 + 7), uint16_t(h ^ 0x8000), uint16_t(0x3800 + x % 64),
                                   kCoverages[std::size_t(x * 5 + y) % kCoverages.size()]});
        }
    return top;
}

// The Normal merge of half floats over bytes into bytes gives, for whole rows,
// the bytes of each pixel merged alone (a span of one column, which the merge
// lays in one step under masks): over every bottom colour and alpha, for top
// colours of every kind of half float (negative, above 1, tiny, infinite, not
// a number) and coverages as odd, at full, part and no opacity, with alpha
// locked or not, and for spans whose ends fall inside a vector's pixels.
TEST(KivDabRasterizerHalvesOverBytesMerge, RowsGiveTheBytesOfEachPixelMergedAlone) {
    const std::vector<uint8_t> bottom = everyBottom();
    const int width = 256, height = 256;
    std::vector<uint16_t> top = everyKindOfHalfTop();
    std::vector<uint8_t> under = bottom;
    const KivDabRasterizer::Target over{reinterpret_cast<uint8_t*>(top.data()), width, height, width * 8,
                                        KivPixelFormat::RGBAHalf};
    const auto target = [&](std::vector<uint8_t>& pixels) {
        return KivDabRasterizer::Target{pixels.data(), width, height, width * 4, KivPixelFormat::RGBA8};
    };
    for (const float opacity : {1.0f, 0.45f, 0.0f})
        for (const bool lockAlpha : {false, true})
            for (const auto& [left, right] : {std::pair{0, width}, std::pair{3, width - 2}, std::pair{5, 11}}) {
                SCOPED_TRACE(testing::Message() << "opacity " << opacity << (lockAlpha ? ", alpha locked" : "")
                                                << ", columns " << left << " to " << right);
                const Merge pass = mergeOf(Kind::Normal, opacity, lockAlpha);
                std::vector<uint8_t> rows(bottom.size(), 77), alone = rows;
                KivDabRasterizer::merge(pass, target(under), over, target(rows), left, right, 0, height);
                for (int x = left; x < right; ++x)
                    KivDabRasterizer::merge(pass, target(under), over, target(alone), x, x + 1, 0, height);
                std::size_t differ = 0;
                while (differ < rows.size() && rows[differ] == alone[differ]) ++differ;
                EXPECT_EQ(differ, rows.size()) << "first byte differing " << differ << ": " << int(rows[differ])
                                               << " against " << int(alone[differ]);
            }
}

// The pixel the Normal merge without dither gives, one at a time: the bytes and
// half floats widened, merged by the formula in floats in the merge's order,
// rounded back to bytes, with nothing shared between pixels.
void mergePixelAlone(const Merge& pass, const uint8_t* under, const uint8_t* over, uint8_t* out) {
    float b[4], t[4], o[4];
    KivDabPixels<KivPixelFormat::RGBA8>::load(under, b);
    KivDabPixels<KivPixelFormat::RGBAHalf>::load(over, t);
    const float k = t[3] * pass.opacity;
    const float a = pass.lockAlpha ? b[3] : b[3] + (1.0f - b[3]) * k;
    const float f = pass.lockAlpha ? k : (a > 0.0f ? k / a : 0.0f);
    for (int c = 0; c < 3; ++c) o[c] = b[c] + (t[c] - b[c]) * f;
    o[3] = a;
    KivDabPixels<KivPixelFormat::RGBA8>::store(out, o);
}

// Whole rows of half floats merged over bytes into bytes are, byte for byte,
// their pixels merged one at a time: over every bottom colour and alpha (0 and
// 255 among them), under tops of every kind of half float and coverage, at
// full, part and no opacity, alpha locked or not, into another picture or the
// bottom itself, over spans whose ends fall anywhere in a vector's sixteen
// pixels (a dab's clip is rarely a multiple of them), the pixels beside the
// span left as they were.
TEST(KivDabRasterizerHalvesOverBytesMerge, RowsGiveTheBytesOfThePixelsMergedOneAtATime) {
    const std::vector<uint8_t> bottom = everyBottom();
    const int width = 256, height = 256;
    std::vector<uint16_t> top = everyKindOfHalfTop();
    const KivDabRasterizer::Target over{reinterpret_cast<uint8_t*>(top.data()), width, height, width * 8,
                                        KivPixelFormat::RGBAHalf};
    const auto target = [&](std::vector<uint8_t>& pixels) {
        return KivDabRasterizer::Target{pixels.data(), width, height, width * 4, KivPixelFormat::RGBA8};
    };
    struct Case {
        float opacity;
        bool lockAlpha;
        int left, right;
        bool inPlace;
    };
    const Case cases[] = {
        {1.0f, false, 0, width, false},   {0.45f, false, 3, width - 2, false}, {0.0f, false, 5, 11, false},
        {1.0f, true, 1, 2, false},        {0.7f, true, 16, 51, false},         {1.0f, false, 9, 43, true},
        {0.3f, false, 0, 17, true},       {1.0f, true, 250, width, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "opacity " << c.opacity << (c.lockAlpha ? ", alpha locked" : "")
                                        << ", columns " << c.left << " to " << c.right
                                        << (c.inPlace ? ", into the bottom" : ""));
        const Merge pass = mergeOf(Kind::Normal, c.opacity, c.lockAlpha);
        std::vector<uint8_t> under = bottom, rows = c.inPlace ? bottom : std::vector<uint8_t>(bottom.size(), 77);
        std::vector<uint8_t> alone = rows;
        KivDabRasterizer::merge(pass, target(c.inPlace ? rows : under), over, target(rows), c.left, c.right, 0,
                                height);
        for (int y = 0; y < height; ++y)
            for (int x = c.left; x < c.right; ++x) {
                const std::size_t at = std::size_t(y) * width + std::size_t(x);
                mergePixelAlone(pass, bottom.data() + at * 4, reinterpret_cast<const uint8_t*>(top.data() + at * 4),
                                alone.data() + at * 4);
            }
        std::size_t differ = 0;
        while (differ < rows.size() && rows[differ] == alone[differ]) ++differ;
        EXPECT_EQ(differ, rows.size()) << "first byte differing " << differ << ": " << int(rows[differ])
                                       << " against " << int(alone[differ]);
    }
}

// A stroke is mostly clear: tops whose groups of sixteen pixels are clear
// (every bit zero) beside groups holding one coloured pixel, clear pixels of
// negative zero or of colour without coverage, give the bytes of their pixels
// merged one at a time, over every bottom colour and alpha and over a plain
// clear row, at full and part opacity, alpha locked or not, into another
// picture or the bottom itself, over spans that begin and end inside a group.
TEST(KivDabRasterizerHalvesOverBytesMerge, ClearRunsGiveTheBytesOfThePixelsMergedOneAtATime) {
    const std::vector<uint8_t> bottom = everyBottom();
    const int width = 256, height = 256;
    constexpr uint16_t kNegativeZero = 0x8000, kHalf = 0x3800;
    std::vector<uint16_t> top(std::size_t(width) * height * 4, 0);
    for (int y = 0; y < height; ++y)
        for (int g = 0; g < width / 16; ++g) {
            uint16_t* const group = top.data() + (std::size_t(y) * width + std::size_t(g) * 16) * 4;
            switch ((g + y) % 5) {
                case 0:  // one coloured pixel, the rest clear
                    std::copy_n(std::array<uint16_t, 4>{kHalf, 0x3C00, 0x2E66, uint16_t(0x3000 + y)}.data(), 4,
                                group + (y % 16) * 4);
                    break;
                case 1: group[(y % 16) * 4 + 3] = kNegativeZero; break;
                case 2: group[(y % 16) * 4] = kHalf; break;  // colour without coverage
                default: break;                              // every bit zero
            }
        }
    const KivDabRasterizer::Target over{reinterpret_cast<uint8_t*>(top.data()), width, height, width * 8,
                                        KivPixelFormat::RGBAHalf};
    const auto target = [&](std::vector<uint8_t>& pixels) {
        return KivDabRasterizer::Target{pixels.data(), width, height, width * 4, KivPixelFormat::RGBA8};
    };
    const std::vector<uint8_t> zeros(std::size_t(width) * 4, 0);
    const KivDabRasterizer::Target clearRow{const_cast<uint8_t*>(zeros.data()), width, height, 0,
                                            KivPixelFormat::RGBA8};
    struct Case {
        float opacity;
        bool lockAlpha;
        int left, right;
        bool inPlace, overClear;
    };
    const Case cases[] = {
        {1.0f, false, 0, width, false, false}, {0.45f, false, 5, 250, false, false}, {1.0f, true, 16, 48, false, false},
        {1.0f, false, 3, 200, true, false},    {0.7f, true, 0, width, true, false},   {1.0f, false, 0, width, false, true},
        {0.3f, false, 7, 99, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "opacity " << c.opacity << (c.lockAlpha ? ", alpha locked" : "")
                                        << ", columns " << c.left << " to " << c.right
                                        << (c.inPlace ? ", into the bottom" : "") << (c.overClear ? ", over clear" : ""));
        const Merge pass = mergeOf(Kind::Normal, c.opacity, c.lockAlpha);
        std::vector<uint8_t> under = bottom, rows = c.inPlace ? bottom : std::vector<uint8_t>(bottom.size(), 77);
        std::vector<uint8_t> alone = rows;
        KivDabRasterizer::merge(pass, c.overClear ? clearRow : target(c.inPlace ? rows : under), over, target(rows),
                                c.left, c.right, 0, height);
        for (int y = 0; y < height; ++y)
            for (int x = c.left; x < c.right; ++x) {
                const std::size_t at = std::size_t(y) * width + std::size_t(x);
                mergePixelAlone(pass, c.overClear ? zeros.data() : bottom.data() + at * 4,
                                reinterpret_cast<const uint8_t*>(top.data() + at * 4), alone.data() + at * 4);
            }
        std::size_t differ = 0;
        while (differ < rows.size() && rows[differ] == alone[differ]) ++differ;
        EXPECT_EQ(differ, rows.size()) << "first byte differing " << differ << ": " << int(rows[differ])
                                       << " against " << int(alone[differ]);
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
