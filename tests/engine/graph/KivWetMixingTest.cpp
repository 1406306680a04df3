#include "engine/graph/KivWetMixing.h"
#include "engine/storage/KivHalfFloats.h"
#include "engine/storage/KivPixelFormat.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstring>
#include <vector>

namespace {

using Pixel = std::array<double, 4>;

// The pick-up written out from its rule: the brush's paint b takes in the
// canvas s by alpha, premultiplied where either is partly transparent.
Pixel pickedUp(const Pixel& b, const Pixel& s, double alpha) {
    if (b[3] == 0) return {s[0], s[1], s[2], s[3] * alpha};
    if (s[3] == 0) return {b[0], b[1], b[2], b[3] * (1 - alpha)};
    const double A = b[3] * (1 - alpha) + s[3] * alpha;
    if (A <= 0.0001) return b;
    Pixel out{0, 0, 0, A};
    for (int c = 0; c < 3; ++c) out[std::size_t(c)] = (b[std::size_t(c)] * b[3] * (1 - alpha) + s[std::size_t(c)] * s[3] * alpha) / A;
    return out;
}

struct MixCase {
    const char* name;
    Pixel paint, canvas;
};

// One row of every case the pick-up tells apart, seven pixels wide so that
// the last stands alone after the pairs.
const std::array<MixCase, 7> kCases{{
    {"clear paint", {0, 0, 0, 0}, {0.2, 0.4, 0.6, 0.5}},
    {"clear canvas", {0.9, 0.1, 0.3, 0.8}, {0.5, 0.5, 0.5, 0}},
    {"both opaque", {0.9, 0.1, 0.3, 1}, {0.2, 0.7, 0.4, 1}},
    {"partly transparent", {0.9, 0.1, 0.3, 0.6}, {0.2, 0.7, 0.4, 0.3}},
    {"opaque paint over a faint canvas", {0.25, 0.5, 0.75, 1}, {1, 0, 0, 0.125}},
    {"next to nothing", {0.5, 0.5, 0.5, 0.0001}, {0.1, 0.2, 0.3, 0.00005}},
    {"last pixel of the row", {0.3, 0.6, 0.9, 0.7}, {0.8, 0.4, 0.1, 0.9}},
}};

std::vector<uint16_t> halves(const std::vector<Pixel>& pixels) {
    std::vector<uint16_t> out;
    for (const Pixel& p : pixels)
        for (double v : p) out.push_back(KivHalfFloats::narrow(float(v)));
    return out;
}

// Half-float and 8-bit rows, two rows each, against the rule on the pixels as
// stored (the inputs rounded to their format first), within one step of the format.
TEST(KivWetMixing, EveryCaseOfThePickUpFollowsTheRule) {
    for (const float alpha : {0.5f, 0.2f, 1.0f}) {
        std::vector<Pixel> paint, canvas;
        for (int row = 0; row < 2; ++row)
            for (const MixCase& c : kCases) {
                paint.push_back(c.paint);
                canvas.push_back(c.canvas);
            }
        const int width = int(kCases.size()), height = 2;
        // Half floats.
        std::vector<uint16_t> wet = halves(paint), under = halves(canvas);
        KivWetMixing::mix({reinterpret_cast<uint8_t*>(wet.data()), width, height, width * 8, KivPixelFormat::RGBAHalf},
                          {reinterpret_cast<uint8_t*>(under.data()), width, height, width * 8, KivPixelFormat::RGBAHalf},
                          alpha);
        for (std::size_t i = 0; i < paint.size(); ++i) {
            Pixel b, s;
            for (std::size_t c = 0; c < 4; ++c) {
                b[c] = KivHalfFloats::widen(KivHalfFloats::narrow(float(paint[i][c])));
                s[c] = KivHalfFloats::widen(KivHalfFloats::narrow(float(canvas[i][c])));
            }
            const Pixel expected = pickedUp(b, s, alpha);
            for (std::size_t c = 0; c < 4; ++c)
                EXPECT_NEAR(KivHalfFloats::widen(wet[i * 4 + c]), expected[c], 1.0 / 1024)
                    << kCases[i % kCases.size()].name << ", row " << i / kCases.size() << ", channel " << c
                    << ", alpha " << alpha;
        }
        // Bytes.
        std::vector<uint8_t> wet8, under8;
        for (std::size_t i = 0; i < paint.size(); ++i)
            for (std::size_t c = 0; c < 4; ++c) {
                wet8.push_back(uint8_t(paint[i][c] * 255 + 0.5));
                under8.push_back(uint8_t(canvas[i][c] * 255 + 0.5));
            }
        const std::vector<uint8_t> paint8 = wet8;
        KivWetMixing::mix({wet8.data(), width, height, width * 4, KivPixelFormat::RGBA8},
                          {under8.data(), width, height, width * 4, KivPixelFormat::RGBA8}, alpha);
        for (std::size_t i = 0; i < paint.size(); ++i) {
            Pixel b, s;
            for (std::size_t c = 0; c < 4; ++c) {
                b[c] = paint8[i * 4 + c] / 255.0;
                s[c] = under8[i * 4 + c] / 255.0;
            }
            const Pixel expected = pickedUp(b, s, alpha);
            for (std::size_t c = 0; c < 4; ++c)
                EXPECT_NEAR(wet8[i * 4 + c], expected[c] * 255, 1.0)
                    << kCases[i % kCases.size()].name << " (bytes), channel " << c << ", alpha " << alpha;
        }
    }
}

// Runs of every length up to two of the widest vector steps and a little
// more, of every case in turn, of opaque paint over an opaque canvas (mixed
// by the opaque case alone), and of those with one pixel's canvas faint or
// one pixel's paint partly clear (which must keep its own case): each pixel
// follows the rule whether it is mixed in a full step or in the short last
// one, and the wet content's pixels after the run keep their bits.
TEST(KivWetMixing, RunsOfEveryLengthFollowTheRule) {
    enum class Run { EveryCase, Opaque, OneFaintCanvas, OnePartlyClearPaint };
    const MixCase& opaque = kCases[2];
    for (const Run run : {Run::EveryCase, Run::Opaque, Run::OneFaintCanvas, Run::OnePartlyClearPaint})
        for (int width = 1; width <= 20; ++width) {
            std::vector<Pixel> paint, canvas;
            for (int x = 0; x < width + 1; ++x) {
                const MixCase& c = run == Run::EveryCase ? kCases[std::size_t(x * 3 + width) % kCases.size()] : opaque;
                paint.push_back(c.paint);
                canvas.push_back(c.canvas);
            }
            if (run == Run::OneFaintCanvas) canvas[std::size_t(width / 2)] = kCases[4].canvas;
            if (run == Run::OnePartlyClearPaint) paint[std::size_t(width - 1)] = kCases[3].paint;
            std::vector<uint16_t> wet = halves(paint), under = halves(canvas);
            const std::vector<uint16_t> before = wet;
            KivWetMixing::mixRun(reinterpret_cast<uint8_t*>(wet.data()), reinterpret_cast<const uint8_t*>(under.data()),
                                 width, KivPixelFormat::RGBAHalf, 0.4f);
            for (std::size_t i = 0; i < std::size_t(width); ++i) {
                Pixel b, s;
                for (std::size_t c = 0; c < 4; ++c) {
                    b[c] = KivHalfFloats::widen(before[i * 4 + c]);
                    s[c] = KivHalfFloats::widen(under[i * 4 + c]);
                }
                const Pixel expected = pickedUp(b, s, 0.4);
                for (std::size_t c = 0; c < 4; ++c)
                    EXPECT_NEAR(KivHalfFloats::widen(wet[i * 4 + c]), expected[c], 1.0 / 1024)
                        << "run " << int(run) << " of " << width << ", pixel " << i << ", channel " << c;
            }
            EXPECT_EQ(std::memcmp(wet.data() + std::size_t(width) * 4, before.data() + std::size_t(width) * 4, 8), 0)
                << "run " << int(run) << " of " << width;
        }
}

// The next row handed to a run (to be fetched ahead) is only a hint: rows of
// every case and length, of half floats and bytes, come out bit for bit as
// they do without it, and the next row, though it holds other pixels, is
// neither taken in nor changed.
TEST(KivWetMixing, TheNextRowHandedToARunIsNeitherReadNorWritten) {
    for (const int64_t format : {KivPixelFormat::RGBAHalf, KivPixelFormat::RGBA8})
        for (int width = 1; width <= 20; ++width) {
            const std::size_t bytes = format == KivPixelFormat::RGBAHalf ? 8 : 4;
            const std::size_t row = std::size_t(width) * bytes;
            // Two rows each of the wet content and the canvas: the first mixed, the second handed as next.
            std::vector<uint8_t> wet(2 * row), under(2 * row);
            for (std::size_t x = 0; x < 2 * std::size_t(width); ++x) {
                const MixCase& c = kCases[(x * 3 + std::size_t(width)) % kCases.size()];
                const MixCase& other = kCases[(x * 5 + 1) % kCases.size()];
                const Pixel& paint = x < std::size_t(width) ? c.paint : other.paint;
                const Pixel& canvas = x < std::size_t(width) ? c.canvas : other.canvas;
                for (std::size_t k = 0; k < 4; ++k) {
                    if (bytes == 8) {
                        const uint16_t p = KivHalfFloats::narrow(float(paint[k]));
                        const uint16_t s = KivHalfFloats::narrow(float(canvas[k]));
                        std::memcpy(&wet[x * 8 + k * 2], &p, 2);
                        std::memcpy(&under[x * 8 + k * 2], &s, 2);
                    } else {
                        wet[x * 4 + k] = uint8_t(paint[k] * 255 + 0.5);
                        under[x * 4 + k] = uint8_t(canvas[k] * 255 + 0.5);
                    }
                }
            }
            std::vector<uint8_t> alone = wet;
            KivWetMixing::mixRun(alone.data(), under.data(), width, format, 0.4f);
            std::vector<uint8_t> hinted = wet;
            KivWetMixing::mixRun(hinted.data(), under.data(), width, format, 0.4f, hinted.data() + row,
                                 under.data() + row);
            EXPECT_EQ(std::memcmp(hinted.data(), alone.data(), row), 0)
                << "run of " << width << ", " << bytes << " bytes a pixel";
            EXPECT_EQ(std::memcmp(hinted.data() + row, wet.data() + row, row), 0)
                << "next row of a run of " << width << ", " << bytes << " bytes a pixel";
        }
}

// Only the part both targets cover is mixed: the wet content's pixels past the canvas keep their bits.
TEST(KivWetMixing, PixelsPastTheCanvasKeepTheirPaint) {
    std::vector<uint16_t> wet = halves({{0.9, 0.1, 0.3, 0.8}, {0.9, 0.1, 0.3, 0.8}, {0.9, 0.1, 0.3, 0.8}});
    std::vector<uint16_t> under = halves({{0.2, 0.4, 0.6, 1}, {0.2, 0.4, 0.6, 1}});
    const std::vector<uint16_t> before = wet;
    KivWetMixing::mix({reinterpret_cast<uint8_t*>(wet.data()), 3, 1, 24, KivPixelFormat::RGBAHalf},
                      {reinterpret_cast<uint8_t*>(under.data()), 2, 1, 16, KivPixelFormat::RGBAHalf}, 0.5f);
    EXPECT_NE(std::memcmp(wet.data(), before.data(), 16), 0);
    EXPECT_EQ(std::memcmp(wet.data() + 8, before.data() + 8, 8), 0);
}

}  // namespace
