#include "engine/brush/KivBlurSharpenRasterizer.h"
#include "engine/storage/KivHalfFloats.h"
#include "engine/storage/KivPixelFormat.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace {

using Rasterizer = KivBlurSharpenRasterizer;
using Straight = std::array<double, 4>;

// The document: 300 × 260 pixels in tiles of 64 (those on the right and the
// bottom trimmed to the document), so that dabs cross tile edges.
constexpr int kWidth = 300, kHeight = 260, kTile = 64;

// A document of straight pixels held as the format holds them, tile by tile.
struct Document {
    int64_t format;
    int bytes;
    std::vector<std::vector<uint8_t>> tiles;
    Rasterizer::Buffer buffer;

    explicit Document(int64_t pixelFormat) : format(pixelFormat), bytes(pixelFormat == KivPixelFormat::RGBA8 ? 4 : 8) {
        buffer.format = format;
        buffer.right = kWidth;
        buffer.bottom = kHeight;
        for (int y = 0; y < kHeight; y += kTile)
            for (int x = 0; x < kWidth; x += kTile) {
                const int w = std::min(kTile, kWidth - x), h = std::min(kTile, kHeight - y);
                tiles.emplace_back(std::size_t(w * h * bytes));
                buffer.tiles.push_back({x, y, w, h, nullptr, w * bytes});
            }
        for (std::size_t i = 0; i < tiles.size(); ++i) buffer.tiles[i].pixels = tiles[i].data();
    }
    Document(const Document& other) : Document(other.format) { tiles = other.tiles; relink(); }
    Document& operator=(const Document&) = delete;

    void relink() {
        for (std::size_t i = 0; i < tiles.size(); ++i) buffer.tiles[i].pixels = tiles[i].data();
    }
    uint8_t* at(int x, int y) {
        const std::size_t i = std::size_t((y / kTile) * ((kWidth + kTile - 1) / kTile) + x / kTile);
        const auto& tile = buffer.tiles[i];
        return tiles[i].data() + std::ptrdiff_t(y - tile.y) * tile.bytesPerRow + std::ptrdiff_t(x - tile.x) * bytes;
    }
    // Every channel 8-bit, as a layer of bytes holds it; half floats hold the same values.
    void setBytes(int x, int y, const std::array<uint8_t, 4>& value) {
        uint8_t* p = at(x, y);
        for (int c = 0; c < 4; ++c) {
            if (format == KivPixelFormat::RGBA8) {
                p[c] = value[std::size_t(c)];
            } else {
                const uint16_t half = KivHalfFloats::narrow(float(value[std::size_t(c)]) / 255.0f);
                std::memcpy(p + 2 * c, &half, 2);
            }
        }
    }
    Straight get(int x, int y) {
        const uint8_t* p = at(x, y);
        Straight v{};
        for (int c = 0; c < 4; ++c) {
            if (format == KivPixelFormat::RGBA8) {
                v[std::size_t(c)] = p[c] / 255.0;
            } else {
                uint16_t half;
                std::memcpy(&half, p + 2 * c, 2);
                v[std::size_t(c)] = KivHalfFloats::widen(half);
            }
        }
        return v;
    }
};

// A soft round tip of bytes.
struct Tip {
    int side;
    std::vector<uint8_t> bytes;
    explicit Tip(int tipSide) : side(tipSide) {
        const double r = side / 2.0;
        for (int y = 0; y < side; ++y)
            for (int x = 0; x < side; ++x) {
                const double inside = (r - std::hypot(x + 0.5 - r, y + 0.5 - r)) / (0.6 * r);
                bytes.push_back(uint8_t(std::lround(std::clamp(inside, 0.0, 1.0) * 255)));
            }
    }
    // The tip as a texture samples it, in doubles: bilinear between texel
    // centres (or the nearest texel), clamped to the edge.
    double sample(double u, double v, bool nearest) const {
        const auto texel = [&](int x, int y) {
            return bytes[std::size_t(std::clamp(y, 0, side - 1) * side + std::clamp(x, 0, side - 1))] / 255.0;
        };
        if (nearest) return texel(int(std::floor(u * side)), int(std::floor(v * side)));
        const double x = u * side - 0.5, y = v * side - 0.5;
        const double fx = std::floor(x), fy = std::floor(y), wx = x - fx, wy = y - fy;
        const int ix = int(fx), iy = int(fy);
        return (texel(ix, iy) * (1 - wx) + texel(ix + 1, iy) * wx) * (1 - wy) +
               (texel(ix, iy + 1) * (1 - wx) + texel(ix + 1, iy + 1) * wx) * wy;
    }
};

struct Case {
    const char* name;
    int64_t format;
    int32_t blurOrSharpen;
    double flow;
    // The tip's top-left corner, side and turn in degrees.
    double x, y, side, degrees;
    bool nearest;
};

void PrintTo(const Case& c, std::ostream* out) { *out << c.name; }

// The document's pixels: straight values of every kind, some transparent, some opaque.
void fill(Document& document) {
    uint32_t state = 12345;
    const auto next = [&state] {
        state = state * 1664525u + 1013904223u;
        return uint8_t(state >> 24);
    };
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x) {
            const uint8_t alpha = (x / 3 + y / 5) % 4 == 0 ? 0 : ((x / 3) % 3 == 0 ? 255 : next());
            document.setBytes(x, y, {next(), next(), next(), alpha});
        }
}

Rasterizer::Dab dabOf(const Case& c, const Tip& tip) {
    Rasterizer::Dab dab;
    dab.tip = {tip.bytes.data(), tip.side, tip.side, tip.side, 1, c.nearest, false};
    const double turn = c.degrees * M_PI / 180.0;
    dab.originX = c.x;
    dab.originY = c.y;
    dab.acrossX = c.side * std::cos(turn);
    dab.acrossY = c.side * std::sin(turn);
    dab.downX = -c.side * std::sin(turn);
    dab.downY = c.side * std::cos(turn);
    dab.flow = float(c.flow);
    dab.blurOrSharpen = c.blurOrSharpen;
    return dab;
}

// The dab's coverage of the pixel (its centre taken to the tip), none outside the quad.
std::optional<double> coverageAt(const Rasterizer::Dab& dab, const Tip& tip, int x, int y) {
    const double det = dab.acrossX * dab.downY - dab.acrossY * dab.downX;
    const double rx = x + 0.5 - dab.originX, ry = y + 0.5 - dab.originY;
    const double u = (dab.downY * rx - dab.downX * ry) / det, v = (-dab.acrossY * rx + dab.acrossX * ry) / det;
    if (u < 0 || u >= 1 || v < 0 || v >= 1) return std::nullopt;
    return tip.sample(u, v, dab.tip.nearest);
}

// The dab worked out in doubles from the document before it: the 3 × 3
// kernel over premultiplied pixels (the edge pixels repeated beyond), its
// centre weight from the flow, mixed in by the coverage, the colour clamped.
std::vector<std::optional<Straight>> reference(Document& before, const Rasterizer::Dab& dab, const Tip& tip,
                                               const Case& c) {
    const double weight = c.blurOrSharpen == 1 ? -512 + c.flow * (-64 + 512) : 64 + c.flow * (0.25 - 64);
    std::vector<std::optional<Straight>> out(std::size_t(kWidth * kHeight));
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x) {
            const auto t = coverageAt(dab, tip, x, y);
            if (!t) continue;
            Straight sum{0, 0, 0, 0};
            for (int ny = -1; ny <= 1; ++ny)
                for (int nx = -1; nx <= 1; ++nx) {
                    const Straight p =
                        before.get(std::clamp(x + nx, 0, kWidth - 1), std::clamp(y + ny, 0, kHeight - 1));
                    const double k = nx == 0 && ny == 0 ? weight : 1;
                    for (std::size_t ch = 0; ch < 3; ++ch) sum[ch] += k * p[ch] * p[3];
                    sum[3] += k * p[3];
                }
            const Straight b = before.get(x, y);
            const double alpha = std::clamp(b[3] * (1 - *t) + sum[3] / (weight + 8) * *t, 0.0, 1.0);
            Straight p{b[0], b[1], b[2], alpha};
            if (alpha > 0)
                for (std::size_t ch = 0; ch < 3; ++ch)
                    p[ch] = std::clamp((b[ch] * b[3] * (1 - *t) + sum[ch] / (weight + 8) * *t) / alpha, 0.0, 1.0);
            out[std::size_t(y * kWidth + x)] = p;
        }
    return out;
}

// The case's tip and dab, and the document before the dab.
class KivBlurSharpenRasterizerTest : public ::testing::TestWithParam<Case> {
protected:
    KivBlurSharpenRasterizerTest()
        : tip(int(std::ceil(GetParam().side))), before(GetParam().format), dab(dabOf(GetParam(), tip)) {
        fill(before);
    }

    const Tip tip;
    Document before;
    const Rasterizer::Dab dab;
};

// Each pixel under the dab within a level of the reference (8-bit), or a
// thousandth (half floats), premultiplied so that the colour of nearly
// transparent pixels does not count; every pixel outside the dab's quad
// keeps its bits.
TEST_P(KivBlurSharpenRasterizerTest, ADabMatchesTheReferenceAndLeavesTheRestAlone) {
    const Case& c = GetParam();
    Document document(before);
    const auto expected = reference(before, dab, tip, c);
    (void)Rasterizer::lay(dab, document.buffer);

    const bool bytes = c.format == KivPixelFormat::RGBA8;
    const double tolerance = bytes ? 1.0 : 1.0e-3;
    int under = 0;
    double largest = 0;
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x) {
            const auto& wanted = expected[std::size_t(y * kWidth + x)];
            if (!wanted) {
                ASSERT_EQ(0, std::memcmp(document.at(x, y), before.at(x, y), std::size_t(document.bytes)))
                    << "outside the dab at " << x << ", " << y;
                continue;
            }
            ++under;
            const Straight got = document.get(x, y);
            for (std::size_t ch = 0; ch < 4; ++ch) {
                const double g = ch == 3 ? got[3] : got[ch] * got[3];
                const double w = ch == 3 ? (*wanted)[3] : (*wanted)[ch] * (*wanted)[3];
                // In levels where the pixels are bytes, the reference's value rounded as theirs are.
                const double difference = bytes ? std::abs(std::round(g * 255) - std::round(w * 255)) : std::abs(g - w);
                largest = std::max(largest, difference);
                ASSERT_LE(difference, tolerance) << "channel " << ch << " at " << x << ", " << y;
            }
        }
    EXPECT_GT(under, 100);
    RecordProperty("largestDifference", std::to_string(largest));
}

// The vector loop gives the scalar loop's bits.
TEST_P(KivBlurSharpenRasterizerTest, TheVectorLoopsGiveTheScalarLoopsBits) {
    Document scalar(before), widest(before);
    (void)Rasterizer::lay(dab, scalar.buffer, Rasterizer::Vectors::None);
    (void)Rasterizer::lay(dab, widest.buffer, Rasterizer::Vectors::Widest);
    EXPECT_TRUE(widest.tiles == scalar.tiles);
}

INSTANTIATE_TEST_SUITE_P(
    Dabs, KivBlurSharpenRasterizerTest,
    ::testing::Values(Case{"BlurFullFlowInOneTile", KivPixelFormat::RGBA8, 0, 1.0, 10, 8, 32, 0, false},
                      Case{"BlurLowFlowAcrossFourTiles", KivPixelFormat::RGBA8, 0, 0.2, 45.3, 47.6, 33, 0, false},
                      Case{"SharpenHalfFlowAcrossFourTiles", KivPixelFormat::RGBA8, 1, 0.5, 40.5, 40.5, 40, 0, false},
                      Case{"SharpenFullFlowTurned", KivPixelFormat::RGBA8, 1, 1.0, 60, 30, 36, 30, false},
                      Case{"BlurTurnedMirrored", KivPixelFormat::RGBA8, 0, 0.7, 50, 20, 30, 200, false},
                      Case{"SharpenHardEdged", KivPixelFormat::RGBA8, 1, 0.8, 20.25, 50.75, 24, 0, true},
                      Case{"BlurPastTheDocumentsCorners", KivPixelFormat::RGBA8, 0, 0.9, 275, 240, 40, 0, false},
                      Case{"SharpenPastTheDocumentsTopLeft", KivPixelFormat::RGBA8, 1, 0.6, -12, -9, 30, 0, false},
                      Case{"BlurLargeOnTheWorkerPool", KivPixelFormat::RGBA8, 0, 1.0, 5, 2, 270, 0, false},
                      Case{"SharpenLargeOnTheWorkerPool", KivPixelFormat::RGBA8, 1, 0.4, 14.5, -3.5, 280, 0, false},
                      Case{"BlurHalfFloats", KivPixelFormat::RGBAHalf, 0, 0.6, 45.3, 47.6, 33, 0, false},
                      Case{"SharpenHalfFloatsTurned", KivPixelFormat::RGBAHalf, 1, 0.9, 60, 30, 36, 30, false},
                      Case{"SharpenHalfFloatsLarge", KivPixelFormat::RGBAHalf, 1, 0.7, 8, 0, 270, 0, false}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
