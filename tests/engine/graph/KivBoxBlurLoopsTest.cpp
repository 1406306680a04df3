#include "engine/graph/KivBoxBlurLoops.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <vector>

namespace {

constexpr int kLoopsWidth = 97;
constexpr int kLoopsHeight = 83;

// Colour and translucency that change from pixel to pixel, fully transparent in places.
std::vector<uint8_t> loopsPicture() {
    std::vector<uint8_t> bytes(std::size_t(kLoopsWidth) * kLoopsHeight * 4);
    for (int y = 0; y < kLoopsHeight; ++y)
        for (int x = 0; x < kLoopsWidth; ++x) {
            uint8_t* p = bytes.data() + (std::size_t(y) * kLoopsWidth + std::size_t(x)) * 4;
            const uint32_t h = (uint32_t(x) * 73856093u) ^ (uint32_t(y) * 19349663u);
            p[0] = uint8_t(h >> 3);
            p[1] = uint8_t(x * 5 + y);
            p[2] = uint8_t(h >> 11);
            p[3] = (x / 9 + y / 7) % 4 == 0 ? 0 : uint8_t(40 + (h >> 17) % 216);
        }
    return bytes;
}

// One pass written out tap by tap in doubles: the pixel, its neighbours at
// 1 … ceil(ρ) on both sides (edges repeated), the outermost pair weighted
// ρ − (ceil(ρ) − 1), premultiplied, over 2ρ + 1, back to straight bytes.
std::vector<uint8_t> loopsReference(const std::vector<uint8_t>& in, double rho, bool alongY) {
    const int k = int(std::ceil(rho));
    std::vector<uint8_t> out(in.size());
    for (int y = 0; y < kLoopsHeight; ++y)
        for (int x = 0; x < kLoopsWidth; ++x) {
            double s[4] = {0, 0, 0, 0};
            for (int i = -k; i <= k; ++i) {
                const int px = alongY ? x : std::clamp(x + i, 0, kLoopsWidth - 1);
                const int py = alongY ? std::clamp(y + i, 0, kLoopsHeight - 1) : y;
                const uint8_t* p = in.data() + (std::size_t(py) * kLoopsWidth + std::size_t(px)) * 4;
                const double w = std::abs(i) == k && k > 0 ? rho - (k - 1) : 1.0;
                const double a = p[3] / 255.0;
                for (int c = 0; c < 3; ++c) s[c] += w * p[c] / 255.0 * a;
                s[3] += w * a;
            }
            uint8_t* o = out.data() + (std::size_t(y) * kLoopsWidth + std::size_t(x)) * 4;
            const double alpha = s[3] / (2 * rho + 1);
            for (int c = 0; c < 3; ++c)
                o[c] = s[3] > 0 ? uint8_t(std::lround(std::clamp(s[c] / s[3], 0.0, 1.0) * 255)) : 0;
            o[3] = uint8_t(std::lround(std::clamp(alpha, 0.0, 1.0) * 255));
        }
    return out;
}

int largestDifference(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
    int most = 0;
    for (std::size_t i = 0; i < a.size(); ++i) most = std::max(most, std::abs(int(a[i]) - int(b[i])));
    return most;
}

constexpr std::ptrdiff_t kRowBytes = std::ptrdiff_t(kLoopsWidth) * 4;

std::vector<uint8_t> alongRows(const std::vector<uint8_t>& in, const KivBoxBlurLoops& loops, int firstX, int endX) {
    std::vector<uint8_t> out(in.size(), 0);
    KivBoxBlurLoops::Scratch scratch;
    for (int y = 0; y < kLoopsHeight; ++y)
        loops.blurRow(in.data() + y * kRowBytes, kLoopsWidth, firstX, endX, out.data() + y * kRowBytes + firstX * 4,
                      scratch);
    return out;
}

// Down the columns in pieces: `bands` × `strips` calls, as the pass shares them out.
std::vector<uint8_t> downColumns(const std::vector<uint8_t>& in, const KivBoxBlurLoops& loops, int bands, int strips) {
    std::vector<uint8_t> out(in.size(), 0);
    KivBoxBlurLoops::Scratch scratch;
    for (int band = 0; band < bands; ++band)
        for (int strip = 0; strip < strips; ++strip)
            loops.blurColumns(in.data(), kRowBytes, kLoopsHeight, kLoopsWidth * strip / strips,
                              kLoopsWidth * (strip + 1) / strips, kLoopsHeight * band / bands,
                              kLoopsHeight * (band + 1) / bands, out.data(), kRowBytes, scratch);
    return out;
}

// Each radius along both axes against the taps written out, within one level;
// down the columns the same bytes however the rows and columns are cut, and
// along a row the same bytes for a part of it as for the whole row.
TEST(KivBoxBlurLoopsTest, EachPassMatchesItsTapsWhereverItIsCut) {
    const std::vector<uint8_t> picture = loopsPicture();
    for (const double rho : {0.0, 0.1, 1.0, 2.5, 7.0, 40.0, 150.0}) {
        SCOPED_TRACE(rho);
        const KivBoxBlurLoops loops(rho);
        const auto across = alongRows(picture, loops, 0, kLoopsWidth);
        EXPECT_LE(largestDifference(across, loopsReference(picture, rho, false)), 1);
        // A part of each row, its windows reading beyond the part.
        const auto part = alongRows(picture, loops, 13, 61);
        for (int y = 0; y < kLoopsHeight; ++y)
            ASSERT_TRUE(std::equal(part.begin() + y * kRowBytes + 13 * 4, part.begin() + y * kRowBytes + 61 * 4,
                                   across.begin() + y * kRowBytes + 13 * 4))
                << "row " << y;
        const auto down = downColumns(picture, loops, 1, 1);
        EXPECT_LE(largestDifference(down, loopsReference(picture, rho, true)), 1);
        for (const auto& [bands, strips] : {std::pair{5, 1}, std::pair{1, 6}, std::pair{4, 3}, std::pair{83, 2}})
            EXPECT_EQ(downColumns(picture, loops, bands, strips), down) << bands << " bands, " << strips << " strips";
    }
}

}  // namespace
