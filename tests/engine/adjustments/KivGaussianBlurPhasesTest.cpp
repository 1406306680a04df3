#include "engine/adjustments/KivEdgeDetectOperation.h"
#include "engine/adjustments/KivHighPassOperation.h"
#include "engine/adjustments/KivUnsharpMaskOperation.h"
#include "engine/graph/KivEdgeMode.h"
#include "engine/graph/KivGaussianBlurOperation.h"
#include "engine/graph/KivParameterValue.h"
#include "engine/graph/KivTiledBufferResampling.h"
#include "engine/storage/KivMipmapBuffer.h"
#include "engine/storage/KivStorage2.h"
#include "engine/storage/KivTiledBuffer.h"
#include "platform/Color.h"
#include "tests/engine/adjustments/FilteredPixels.h"
#include "tests/engine/adjustments/SharpenFiltersReference.h"
#include "tests/engine/graph/GaussianBlurReference.h"
#include "tests/engine/graph/GraphTestSupport.h"
#include "tests/engine/storage/MipmapBufferTestSupport.h"
#include "tests/support/ImageComparison.h"

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <utility>
#include <vector>

namespace {

using KivGaussianBlurOperationTest = GraphTest;

// A chain of phases whose last draws a clip, each earlier one only what the
// next reads (the rest of every output grey), writes inside the clip what the
// unclipped chain writes: the Gaussian blur, Unsharp Mask, High Pass and Edge
// Detect (blurred and not), on the program and on the CPU loops, for a clip
// inside the picture and one over its bottom-right edge.
TEST_F(KivGaussianBlurOperationTest, EveryPhaseDrawsOnlyWhatTheNextReads) {
    const int W = 150, H = 120;
    const std::vector<uint8_t> bytes = pictureBytes(W, H);
    struct Chain {
        const char* name;
        std::function<std::shared_ptr<KivOperation2>()> make;
        std::vector<std::pair<const char*, KivParameterValue>> parameters;
    };
    const std::vector<Chain> chains = {
        {"Gaussian radius 9", [] { return KivGaussianBlurOperation::createOperation(); }, {{"radius", 9.0}}},
        {"Unsharp Mask radius 6", [] { return KivUnsharpMaskOperation::createOperation(); },
         {{"radius", 6.0f}, {"amount", 1.5f}, {"threshold", 4}}},
        {"High Pass radius 11", [] { return KivHighPassOperation::createOperation(); },
         {{"radius", 11.0f}, {"amount", 2.0f}}},
        {"Edge Detect blur 3", [] { return KivEdgeDetectOperation::createOperation(); },
         {{"blurRadius", 3.0f}, {"amount", 1.0f}}},
        {"Edge Detect unblurred", [] { return KivEdgeDetectOperation::createOperation(); },
         {{"blurRadius", 0.0f}, {"amount", 1.0f}, {"color", 1}}},
    };
    for (const Chain& chain : chains)
        for (const bool cpu : {false, true})
            for (const CGRect clip : {CGRectMake(40, 30, 60, 50), CGRectMake(100, 90, 80, 80)}) {
                SCOPED_TRACE(testing::Message() << chain.name << (cpu ? ", CPU " : ", program ") << clip.origin.x);
                const auto op = chain.make();
                if (const auto blur = std::dynamic_pointer_cast<KivGaussianBlurOperation>(op))
                    blur->setOnTheCPU(cpu);
                else
                    op->setPixelLoopsOnTheCPU(cpu);
                for (const auto& [key, value] : chain.parameters) op->setParameter(value, QString::fromUtf8(key));
                const int phases = op->processingPhases();
                std::vector<std::optional<CGRect>> clips(std::size_t(phases), std::nullopt);
                clips.back() = clip;
                for (int phase = phases; phase > 1; --phase)
                    clips[std::size_t(phase) - 2] = op->phaseInputClip(phase, *clips[std::size_t(phase) - 1], 1);
                const auto run = [&](bool clipped) {
                    const auto input = storageWithPixels(W, H, 5, bytes, !cpu);
                    auto from = input;
                    for (int phase = 1; phase <= phases; ++phase) {
                        auto to = KivStorage2::initWithSize(CGSizeMake(W, H), Color::colorWithWhite(128 / 255.0, 1), 5);
                        op->setParameter(phase, QStringLiteral("phase"));
                        op->setInputStorage1(from);
                        op->setInputStorage2(phase > 1 && op->needsOriginalStorageInAllPhases() ? input : nullptr);
                        op->setOutputStorage(to);
                        op->setInputRect(CGRectMake(0, 0, W, H));
                        op->setOutputRect(CGRectMake(0, 0, W, H));
                        op->setDrawClip(clipped ? clips[std::size_t(phase) - 1] : std::nullopt);
                        op->process();
                        if (from != input) from->cleanup();
                        from = to;
                    }
                    op->setInputStorage1(nullptr);
                    op->setInputStorage2(nullptr);
                    op->setOutputStorage(nullptr);
                    op->setDrawClip(std::nullopt);
                    auto pixels = pixelsOf(*from);
                    from->cleanup();
                    input->cleanup();
                    return pixels;
                };
                const auto all = run(false), part = run(true);
                EXPECT_EQ(wrongAroundClip(part, all, clip, W, H), 0);
            }
}

// The tiled-buffer runner over two tiles side by side, up to the picture's
// edges (repeated beyond them), gives what the references written out on
// their own give, within 2 levels: the Gaussian blur at whole and fractional
// radii (a fraction once moved the result a pixel up and left and let the
// last row and column of an opaque picture through), and the operations that
// mix the blur with the original in their second phase.
TEST_F(KivGaussianBlurOperationTest, TheTiledBufferRunnerMatchesTheReferences) {
    const int W = 600, H = 50;
    const PixelAt opaque = [](int x, int y) {
        Pixel p = picture(x, y);
        p[3] = 255;
        return p;
    };
    const auto gaussian = [](double radius) {
        auto op = KivGaussianBlurOperation::createOperation();
        op->setParameter(radius, QStringLiteral("radius"));
        return std::static_pointer_cast<KivOperation2>(op);
    };
    struct Case {
        const char* name;
        PixelAt source;
        std::shared_ptr<KivOperation2> operation;
        std::vector<uint8_t> expected;
    };
    auto unsharp = KivUnsharpMaskOperation::createOperation();
    unsharp->setParameter(2.5f, QStringLiteral("radius"));
    unsharp->setParameter(1.5f, QStringLiteral("amount"));
    unsharp->setParameter(4, QStringLiteral("threshold"));
    auto highPass = KivHighPassOperation::createOperation();
    highPass->setParameter(6.0f, QStringLiteral("radius"));
    highPass->setParameter(2.0f, QStringLiteral("amount"));
    const std::vector<Case> cases = {
        {"Gaussian 4, opaque", opaque, gaussian(4), blurReference(opaque, W, H, 4)},
        {"Gaussian 3.5, opaque", opaque, gaussian(3.5), blurReference(opaque, W, H, 3.5f)},
        {"Gaussian 7.5, translucent", picture, gaussian(7.5), blurReference(picture, W, H, 7.5f)},
        {"Unsharp Mask 2.5", picture, unsharp, sharpenref::unsharpMask(picture, W, H, 2.5f, 1.5, 4)},
        {"High Pass 6", picture, highPass, sharpenref::highPass(picture, W, H, 6, 2)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.operation->setParameter(KivEdgeModeClamp, QStringLiteral("edgeMode"));
        const auto input = makeBufferWithPixels(W, H, c.source);
        const auto output = makeBuffer(CGRectMake(0, 0, W, H));
        output->bufferInLevel(1)->createMissingTiles();
        applyOperation(*c.operation, *input->bufferInLevel(1), nullptr, *output->bufferInLevel(1), KivEdgeModeClamp);
        const auto region = output->bufferInLevel(1)->getRAMStorageWithRect(CGRectMake(0, 0, W, H));
        const auto pixels = pixelsOf(*region);
        region->cleanup();
        EXPECT_TRUE(testsupport::pixelBytesNear(filtered::colourless(pixels, 2), filtered::colourless(c.expected, 2),
                                                W, H, 4, 2));
    }
}

}  // namespace
