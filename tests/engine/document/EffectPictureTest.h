/*
 * Renders a two-layer document on the GL context and supplies the CPU side for checking it. SetUp
 * attaches the backdrop at index 0 and the shape at 1; a test fetches an effect of the shape by
 * key, changes it, and compares render with picture. Both return rows of RGBA bytes cropped to the
 * document, 96 × 80 × 4 = 30720 bytes, so they can be compared directly. The static helpers work
 * from the same inShape rule that paints the layer, which keeps the expected picture and the drawn
 * shape in step.
 */
#pragma once

#include "DocumentGraphTest.h"

#include "engine/graph/KivGaussianBlurOperation.h"
#include "engine/document/KivEffect.h"
#include "engine/document/KivEffectOperations.h"
#include "engine/document/KivEffectSet.h"
#include "engine/document/KivLayer3.h"
#include "engine/document/KivRootLayers.h"
#include "engine/graph/KivGraphProcessor.h"
#include "engine/graph/KivProcessingManager.h"
#include "engine/storage/KivStorage2.h"
#include "tests/support/ImageComparison.h"

#include <QImage>

#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <vector>

// A document of a plain backdrop under one layer holding an opaque painted
// shape (a rectangle with a notch), composited through the layer's effects and
// compared with pictures worked out on the CPU.
class EffectPictureTest : public DocumentGraphTest {
protected:
    // The unequal sides make a swap of x and y show up in a comparison.
    static constexpr int kWidth = 96;
    static constexpr int kHeight = 80;
    using RGB = std::array<double, 3>;

    EffectPictureTest() : DocumentGraphTest(CGSizeMake(kWidth, kHeight)) {}

    void SetUp() override {
        DocumentGraphTest::SetUp();
        // The maker is set for the whole class of operations, not for one document, so TearDown
        // takes it away again before the next test.
        KivEffectOperations::setGaussianBlurMaker([] { return KivGaussianBlurOperation::createOperation(); });
        backdrop = KivLayer3::initWithImage(image, image->size(),
                                            Color::colorWithRed(kBackdrop[0], kBackdrop[1], kBackdrop[2], 1));
        image->rootLayers()->attachMerger(backdrop, 0);
        QImage painted(kWidth, kHeight, QImage::Format_RGBA8888);
        // A new QImage holds undefined pixels, and the loop writes only those inside the shape, so
        // the rest must be cleared first.
        painted.fill(Qt::transparent);
        for (int y = 0; y < kHeight; ++y)
            for (int x = 0; x < kWidth; ++x)
                if (inShape(x, y))
                    painted.setPixelColor(x, y, QColor::fromRgbF(float(kContent[0]), float(kContent[1]), float(kContent[2])));
        shape = KivLayer3::initWithImage(image, painted, CGPointMake(0, 0));
        image->rootLayers()->attachMerger(shape, 1);
    }
    void TearDown() override {
        KivEffectOperations::setGaussianBlurMaker(nullptr);
        DocumentGraphTest::TearDown();
    }

    static bool inShape(int x, int y) {
        // The ranges exclude their upper ends: the block covers x 30 to 65 and y 22 to 51, 36 × 30
        // pixels. The notch removes 8 × 8 from its top edge, which gives effects inner corners to
        // handle as well as outer ones.
        const bool block = x >= 30 && x < 66 && y >= 22 && y < 52;
        const bool notch = x >= 44 && x < 52 && y >= 22 && y < 30;
        return block && !notch;
    }
    static double alphaAt(int x, int y) { return inShape(x, y) ? 1.0 : 0.0; }

    std::shared_ptr<KivEffect> effect(const QString& key) {
        // A function that returns a value cannot use ASSERT, so a failure is recorded here and
        // null comes back; callers assert on the result before using it.
        const auto set = std::dynamic_pointer_cast<KivEffectSet>(shape->effects());
        EXPECT_TRUE(set);
        const auto made = set ? set->effectForKey(key) : nullptr;
        EXPECT_TRUE(made);
        return made;
    }

    // The composite of the whole document, straight RGBA bytes.
    std::vector<uint8_t> render() {
        // Invalidating first makes the graph take up the latest property values, so a test can
        // change an effect and render again.
        image->invalidateGraph();
        image->updateGraphIfNecessary();
        auto& processor = KivProcessingManager::sharedInstance().graphProcessor();
        const auto storage = processor.getCleanStorageWithNode(image->displayNode(), CGPointMake(0, 0), 1);
        EXPECT_TRUE(storage);
        if (!storage) return {};
        // The pixels and the width are taken before the storage is unlocked, since the processor
        // may reuse it afterwards.
        const std::vector<uint8_t> pixels = pixelsOf(*storage);
        const int width = int(storage->width());
        KivGraphProcessor::auxUnlockOperationStorage(storage);
        EXPECT_GE(width, kWidth);
        std::vector<uint8_t> cropped;
        // The storage may be wider than the document, so rows are stepped by its own width. With a
        // width of 128, row 2 starts at byte 2 × 128 × 4 = 1024 and 384 bytes are kept.
        for (int y = 0; y < kHeight; ++y)
            cropped.insert(cropped.end(), pixels.begin() + (y * width) * 4, pixels.begin() + (y * width + kWidth) * 4);
        return cropped;
    }

    // An opaque picture of the colour each pixel should have.
    static std::vector<uint8_t> picture(const std::function<RGB(int x, int y)>& colourAt) {
        std::vector<uint8_t> bytes;
        for (int y = 0; y < kHeight; ++y)
            for (int x = 0; x < kWidth; ++x) {
                const RGB c = colourAt(x, y);
                // Clamped before scaling so that the byte cannot wrap, then rounded to nearest:
                // 0.25 gives 63.75 and so 64.
                for (double v : c) bytes.push_back(uint8_t(std::lround(std::clamp(v, 0.0, 1.0) * 255)));
                bytes.push_back(255);
            }
        return bytes;
    }

    static RGB mix(const RGB& below, const RGB& above, double amount) {
        RGB out{};
        // An amount of 0 gives the lower colour and 1 the upper. Going from 0.8 to 0 by 0.25 gives
        // 0.6.
        for (size_t c = 0; c < 3; ++c) out[c] = below[c] + (above[c] - below[c]) * amount;
        return out;
    }

    // A Gaussian blur of the shape's alpha (or of its inverse), worked out in
    // doubles: weights exp(−i²/2σ²) − 1/255 out to where they reach 1/255 at
    // radius + 1, σ² = (radius + 1)² / (2 ln 255), over twice their sum plus one;
    // along x and then y; outside the document reads as transparent.
    static std::vector<double> blurredAlpha(int radius, bool inverted) {
        // This is 2σ². For radius 3 it is 16 / ln 255, about 2.89, and the square root below comes
        // back to 4, so the weights run from 0 to 3.
        const double b = 2 * (double(radius) + 1) * (radius + 1) / (2 * std::log(255.0));
        const int count = int(std::ceil(std::sqrt(b * std::log(255.0))));
        std::vector<double> weights{1.0};
        // If rounding lifts the count by one, the extra weight is about zero, and the max keeps it
        // from turning negative.
        for (int i = 1; i < count; ++i) weights.push_back(std::max(0.0, std::exp(-double(i) * i / b) - 1 / 255.0));
        double sum = 0;
        for (size_t i = 1; i < weights.size(); ++i) sum += weights[i];
        // The sum leaves out the centre, whose weight is 1, and counts one side only, so the full
        // total is 2 × sum + 1. For radius 0 only the centre remains and the blur changes nothing.
        for (double& w : weights) w /= 2 * sum + 1;
        const auto source = [&](int x, int y) {
            // Tested before the inversion, so the outside is 0 for the inverted alpha too, which
            // therefore falls off towards the document's edges.
            if (x < 0 || y < 0 || x >= kWidth || y >= kHeight) return 0.0;
            return inverted ? 1 - alphaAt(x, y) : alphaAt(x, y);
        };
        // The second pass needs the finished first pass from rows above and below, so each pass
        // has its own array.
        std::vector<double> across(size_t(kWidth) * kHeight), result(across.size());
        const int n = int(weights.size());
        for (int y = 0; y < kHeight; ++y)
            for (int x = 0; x < kWidth; ++x) {
                double acc = 0;
                for (int i = -(n - 1); i < n; ++i) acc += weights[size_t(std::abs(i))] * source(x + i, y);
                across[size_t(y * kWidth + x)] = acc;
            }
        for (int y = 0; y < kHeight; ++y)
            for (int x = 0; x < kWidth; ++x) {
                double acc = 0;
                for (int i = -(n - 1); i < n; ++i) {
                    const int yy = y + i;
                    // Skipped rows count as zero and the weights are not rescaled for them,
                    // matching what source does along x.
                    if (yy >= 0 && yy < kHeight) acc += weights[size_t(std::abs(i))] * across[size_t(yy * kWidth + x)];
                }
                result[size_t(y * kWidth + x)] = acc;
            }
        return result;
    }
    // Reads 0 outside the document, so a caller can look up a shifted position without checking it
    // first.
    static double at(const std::vector<double>& values, int x, int y) {
        if (x < 0 || y < 0 || x >= kWidth || y >= kHeight) return 0.0;
        return values[size_t(y * kWidth + x)];
    }

    // The three channels differ in both colours, so swapped channels would show.
    static constexpr RGB kBackdrop{0.25, 0.35, 0.45};
    static constexpr RGB kContent{0.8, 0.3, 0.1};

    std::shared_ptr<KivLayer3> backdrop;
    std::shared_ptr<KivLayer3> shape;
};
