#pragma once

#include "DrawableTestSupport.h"

#include "engine/graph/KivTiledBufferOperations.h"

#include <functional>

// Layers of stripes for the blur and sharpen kernels, and the kernels computed
// on the CPU.
class KernelTest : public DrawableTest {
protected:
    explicit KernelTest(CGSize size = CGSizeMake(1024, 600)) : DrawableTest(size) {}

    // The stripes the layer starts with, some of them transparent.
    static constexpr CGRect kStriped = CGRect{CGPoint{40, 40}, CGSize{180, 180}};

    // A layer of 3-pixel vertical stripes of changing colour and alpha over the area.
    std::shared_ptr<KivLayer3> stripedLayer(CGRect area = kStriped) {
        const auto layer = attachedLayer();
        auto& buffer = *layer->contentBuffer()->bufferInLevel(1);
        for (int i = 0; i * 3 < int(area.size.width); ++i) {
            const double alpha = i % 5 == 4 ? 0.0 : 0.4 + 0.15 * (i % 5);
            const Color colour = Color::colorWithRed((i * 37 % 256) / 255.0, (i * 91 % 256) / 255.0,
                                                      (i * 53 % 256) / 255.0, alpha);
            fillWithColor(buffer, colour, CGRectMake(area.origin.x + i * 3, area.origin.y, 3, area.size.height));
        }
        layer->changed();
        return layer;
    }

    // Every pixel transparent before is transparent after, and there were some; the rest changed.
    static void expectTransparentPixelsKept(const std::vector<uint8_t>& before, const std::vector<uint8_t>& after) {
        int transparent = 0;
        for (std::size_t i = 3; i < after.size(); i += 4)
            if (before[i] == 0) {
                ++transparent;
                EXPECT_EQ(after[i], 0) << "pixel " << i / 4;
            }
        EXPECT_GT(transparent, 0);
        EXPECT_NE(after, before);
    }

    std::vector<uint8_t> layerWithMargin(KivLoadContentMerger& layer, CGRect area) {
        return layerBytes(layer, CGRectInset(area, -1, -1));
    }

    // The coverage of the tip at a document pixel, 0 to 1.
    using Coverage = std::function<double(int x, int y)>;

    // The kernel at the flow over 8-bit straight pixels read with a one-pixel
    // margin around `area`, mixed in by the coverage, as the draw operation
    // computes it.
    static std::vector<uint8_t> referenceKernel(const std::vector<uint8_t>& withMargin, CGRect area, double flow,
                                                int blurOrSharpen, const Coverage& coverage) {
        const int w = int(area.size.width), h = int(area.size.height), side = w + 2;
        const auto at = [&](int x, int y) {
            Straight p{};
            for (std::size_t c = 0; c < 4; ++c) p[c] = withMargin[std::size_t((y + 1) * side + x + 1) * 4 + c] / 255.0;
            return p;
        };
        const double weight = blurOrSharpen == 1 ? -512 + flow * (-64 + 512) : 64 + flow * (0.25 - 64);
        std::vector<Straight> out;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                const Straight b = at(x, y);
                const double t = coverage(x + int(area.origin.x), y + int(area.origin.y));
                Straight sum{0, 0, 0, 0};
                for (int ny = -1; ny <= 1; ++ny)
                    for (int nx = -1; nx <= 1; ++nx) {
                        const Straight p = at(x + nx, y + ny);
                        const double k = nx == 0 && ny == 0 ? weight : 1;
                        for (std::size_t c = 0; c < 3; ++c) sum[c] += k * p[c] * p[3];
                        sum[3] += k * p[3];
                    }
                const double alpha = std::clamp(b[3] * (1 - t) + sum[3] / (weight + 8) * t, 0.0, 1.0);
                Straight p{0, 0, 0, alpha};
                for (std::size_t c = 0; c < 3; ++c)
                    p[c] = alpha > 0 ? std::clamp((b[c] * b[3] * (1 - t) + sum[c] / (weight + 8) * t) / alpha, 0.0, 1.0)
                                     : b[c];
                out.push_back(p);
            }
        return toBytes(out);
    }
};
