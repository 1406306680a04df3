#include "KernelTestSupport.h"

#include "engine/brush/KivBlurSharpenDrawable.h"
#include "engine/document/KivImageSelect.h"
#include "engine/document/KivSelectable.h"
#include "engine/graph/KivBlendNormalOperation.h"
#include "engine/graph/KivCopyInput2Operation.h"
#include "engine/graph/KivDrawBlurSharpenFetchOperation.h"
#include "engine/graph/KivDrawBlurSharpenOperation.h"
#include "engine/graph/KivSumMergeOperation.h"
#include "engine/properties/KivProperties.h"
#include "engine/properties/NSUndoManagerDetails.h"
#include "engine/storage/KivGPUContext.h"
#include "platform/UndoManager.h"

#include <algorithm>
#include <optional>
#include <typeinfo>

namespace {

const CGRect kArea = CGRectMake(60, 60, 120, 120);

class KivBlurSharpenDrawableTest : public KernelTest {
protected:
    std::shared_ptr<KivBlurSharpenDrawable> processingDrawableOn(const std::shared_ptr<KivLayer3>& layer) {
        layer->addDrawableWithMode(6, KivDrawable3::drawableClass<KivBlurSharpenDrawable>());
        const auto drawable = std::dynamic_pointer_cast<KivBlurSharpenDrawable>(layer->drawable());
        if (drawable) drawable->setDabsOnTheCPU(onTheCPU_);
        return drawable;
    }

    // Where the dabs are laid: the CPU loops or the programs; the device's choice when unset.
    std::optional<bool> onTheCPU_;

    // One round dab's kernel.
    static std::vector<uint8_t> referenceDab(const std::vector<uint8_t>& withMargin, CGRect area, const RoundDab& round,
                                             int blurOrSharpen) {
        const auto disc = discCoverage(round.diameter);
        return referenceKernel(withMargin, area, round.flow, blurOrSharpen, [&](int x, int y) {
            const int dx = x - round.x, dy = y - round.y;
            const bool inside = dx >= 0 && dy >= 0 && dx < round.diameter && dy < round.diameter;
            return inside ? disc[std::size_t(dy * round.diameter + dx)] / 255.0 : 0.0;
        });
    }
};

struct StrokeCase {
    const char* name;
    int blurOrSharpen;
    bool framebufferReads;
    double flow;
    bool onTheCPU;
    // Sharpening steepens stripe edges, where the rounding of the copy's half
    // floats shows by up to two steps.
    int tolerance;
};

class KivBlurSharpenStrokeTest : public KivBlurSharpenDrawableTest, public ::testing::WithParamInterface<StrokeCase> {};

// A dab reworks the layer's own pixels in the drawable's copy; the commit puts
// the result into the layer as one undo step and leaves the copy equal to the
// layer, and undoing brings both back.
TEST_P(KivBlurSharpenStrokeTest, ADabReworksTheLayerCopyAndIsCommittedAsOneStep) {
    const StrokeCase& stroke = GetParam();
    onTheCPU_ = stroke.onTheCPU;
    const auto layer = stripedLayer();
    const auto before = layerBytes(*layer, kArea);
    const auto source = layerWithMargin(*layer, kArea);
    const auto drawable = processingDrawableOn(layer);
    ASSERT_TRUE(drawable);
    EXPECT_TRUE(picturesNear(drawnBytes(*drawable, kArea), before, kArea));
    drawable->setFramebufferReads(stroke.framebufferReads);
    drawable->setBlurOrSharpen(stroke.blurOrSharpen);
    const RoundDab round{80, 70, 64, stroke.flow};

    drawable->drawStrokeArray(dabs({round}), false, true, false);
    const auto expected = referenceDab(source, kArea, round, stroke.blurOrSharpen);
    EXPECT_TRUE(picturesNear(drawnBytes(*drawable, kArea), expected, kArea, stroke.tolerance));
    EXPECT_NE(drawnBytes(*drawable, kArea), before);
    EXPECT_TRUE(picturesNear(compositeBytes(kArea), expected, kArea, stroke.tolerance));

    layer->setBlitReason(QStringLiteral("Blur"));
    drawable->blit();
    EXPECT_TRUE(picturesNear(layerBytes(*layer, kArea), expected, kArea, stroke.tolerance));
    EXPECT_TRUE(picturesNear(drawnBytes(*drawable, kArea), layerBytes(*layer, kArea), kArea));
    ASSERT_EQ(image->undoManager()->undoCount(), 1u);
    EXPECT_EQ(undoTitle(*image->undoManager()), QStringLiteral("Blur"));

    image->undoManager()->undo();
    EXPECT_EQ(layerBytes(*layer, kArea), before);
    EXPECT_TRUE(picturesNear(drawnBytes(*drawable, kArea), before, kArea));
}

INSTANTIATE_TEST_SUITE_P(Kernels, KivBlurSharpenStrokeTest,
                         ::testing::Values(StrokeCase{"BlurReadingFramebuffer", 0, true, 0.5, false, 1},
                                           StrokeCase{"BlurThroughCopies", 0, false, 1.0, false, 1},
                                           StrokeCase{"SharpenReadingFramebuffer", 1, true, 0.5, false, 2},
                                           StrokeCase{"SharpenThroughCopies", 1, false, 0.2, false, 2},
                                           StrokeCase{"BlurOnTheCPU", 0, true, 0.5, true, 1},
                                           StrokeCase{"BlurFullFlowOnTheCPU", 0, false, 1.0, true, 1},
                                           StrokeCase{"SharpenOnTheCPU", 1, true, 0.5, true, 2},
                                           StrokeCase{"SharpenLowFlowOnTheCPU", 1, false, 0.2, true, 2}),
                         [](const auto& info) { return std::string(info.param.name); });

// Dabs laid by the CPU loops (true) or drawn by the programs (false).
class KivBlurSharpenPathTest : public KivBlurSharpenDrawableTest, public ::testing::WithParamInterface<bool> {
protected:
    void SetUp() override {
        KivBlurSharpenDrawableTest::SetUp();
        onTheCPU_ = GetParam();
    }
};

INSTANTIATE_TEST_SUITE_P(Paths, KivBlurSharpenPathTest, ::testing::Values(false, true),
                         [](const auto& info) { return std::string(info.param ? "OnTheCPU" : "Programs"); });

// Dabs of one call over the corner of four tiles and past the document's
// bottom edge, each reworking what the one before left: the kernel reads
// across the tiles' edges and repeats the document's last row beyond it.
TEST_P(KivBlurSharpenPathTest, DabsAcrossTilesAndTheDocumentEdgeReadWhatTheDabBeforeLeft) {
    const CGRect area = CGRectMake(440, 440, 160, 160);
    const auto layer = stripedLayer(area);
    const auto drawable = processingDrawableOn(layer);
    drawable->setBlurOrSharpen(KivBlurSharpenDrawable::Sharpen);
    const std::vector<RoundDab> rounds{{470, 470, 64, 0.6}, {490, 500, 64, 0.6}, {540, 560, 64, 1.0}};
    drawable->drawStrokeArray(dabs(rounds), false, true, false);

    // Each dab reads the area as the dab before left it, its margin (which no
    // dab before the last reaches) from the layer; the document ends at the
    // area's bottom row, which stands for the row beyond.
    const auto around = layerBytes(*layer, CGRectMake(439, 439, 162, 161));
    std::vector<uint8_t> expected = layerBytes(*layer, area);
    for (const RoundDab& round : rounds) {
        std::vector<uint8_t> withMargin;
        for (int y = -1; y <= 160; ++y)
            for (int x = -1; x <= 160; ++x) {
                const int row = std::min(y, 159);
                const bool inside = x >= 0 && x < 160 && row >= 0;
                const auto& from = inside ? expected : around;
                const std::size_t at = inside ? std::size_t(row * 160 + x) : std::size_t((row + 1) * 162 + x + 1);
                withMargin.insert(withMargin.end(), from.begin() + std::ptrdiff_t(at * 4),
                                  from.begin() + std::ptrdiff_t(at * 4 + 4));
            }
        expected = referenceDab(withMargin, area, round, KivBlurSharpenDrawable::Sharpen);
    }
    EXPECT_TRUE(picturesNear(drawnBytes(*drawable, area), expected, area, 2));
}

// A dab across the selection's edge: outside the selection the layer keeps its
// pixels bit for bit; inside it takes the blurred ones.
TEST_P(KivBlurSharpenPathTest, OutsideTheSelectionTheLayerKeepsItsPixelsExactly) {
    const auto layer = stripedLayer();
    const auto before = layerBytes(*layer, kArea);
    const auto source = layerWithMargin(*layer, kArea);
    image->selectable()->selectRectangle(CGRectMake(60, 60, 50, 120));
    const auto drawable = processingDrawableOn(layer);
    const RoundDab round{80, 80, 64, 1.0};
    drawable->drawStrokeArray(dabs({round}), false, true, false);
    EXPECT_TRUE(KivOperationClassRef::of<KivSumMergeOperation>().isClassOf(drawable->mergeNode()->operation()));
    EXPECT_TRUE(drawable->selectionCutsCurrentContent());
    drawable->blit();

    const auto blurred = referenceDab(source, kArea, round, 0);
    const auto after = layerBytes(*layer, kArea);
    std::vector<uint8_t> expected = before;
    for (int y = 0; y < 120; ++y)
        for (int x = 0; x < 50; ++x)
            for (std::size_t c = 0; c < 4; ++c) {
                const std::size_t i = std::size_t(y * 120 + x) * 4 + c;
                expected[i] = blurred[i];
            }
    EXPECT_TRUE(picturesNear(after, expected, kArea));
    std::vector<uint8_t> outsideAfter, outsideBefore;
    for (int y = 0; y < 120; ++y)
        for (int x = 50; x < 120; ++x)
            for (std::size_t c = 0; c < 4; ++c) {
                const std::size_t i = std::size_t(y * 120 + x) * 4 + c;
                outsideAfter.push_back(after[i]);
                outsideBefore.push_back(before[i]);
            }
    EXPECT_EQ(outsideAfter, outsideBefore);
}

// On a transparency-locked layer the selected part of the copy is blended over
// the layer with the lock: transparent stripes stay transparent.
TEST_P(KivBlurSharpenPathTest, ALockedLayerKeepsItsTransparentPixelsInsideTheSelection) {
    const auto layer = stripedLayer();
    layer->properties()->setBool(true, QStringLiteral("lockTransparency"));
    const auto before = layerBytes(*layer, kArea);
    image->selectable()->selectRectangle(kArea);
    const auto drawable = processingDrawableOn(layer);
    drawable->drawStrokeArray(dabs({{70, 70, 64, 1.0}}), false, true, false);
    EXPECT_TRUE(KivOperationClassRef::of<KivBlendNormalOperation>().isClassOf(drawable->mergeNode()->operation()));
    EXPECT_FALSE(drawable->selectionCutsCurrentContent());
    drawable->blit();

    expectTransparentPixelsKept(before, layerBytes(*layer, kArea));
}

TEST_F(KivBlurSharpenDrawableTest, WithoutASelectionTheLayerShowsTheCopyUnchanged) {
    const auto layer = stripedLayer();
    const auto drawable = processingDrawableOn(layer);
    EXPECT_TRUE(KivOperationClassRef::of<KivCopyInput2Operation>().isClassOf(drawable->mergeNode()->operation()));
    EXPECT_FALSE(drawable->selectionCutsCurrentContent());
    EXPECT_FALSE(drawable->cleanAfterBlit());
}

// One draw operation serves blur and sharpen; the device decides which kind
// reads the pixels, and both filter linearly.
TEST_F(KivBlurSharpenDrawableTest, SwitchingBetweenBlurAndSharpenKeepsTheDrawOperation) {
    const auto layer = stripedLayer();
    const auto drawable = processingDrawableOn(layer);
    for (const bool reads : {false, true}) {
        drawable->setFramebufferReads(reads);
        drawable->updateDrawOperationWithSecondBrush(false);
        const auto operation = drawable->drawOperation();
        ASSERT_TRUE(operation);
        EXPECT_EQ(typeid(*operation) == typeid(KivDrawBlurSharpenFetchOperation), reads);
        EXPECT_EQ(operation->filtering(), GL_LINEAR);
        for (const int32_t mode : {KivBlurSharpenDrawable::Sharpen, KivBlurSharpenDrawable::Blur}) {
            drawable->setBlurOrSharpen(mode);
            drawable->updateDrawOperationWithSecondBrush(true);
            drawable->updateFromToolPropertiesWithSecondBrush(false);
            EXPECT_EQ(drawable->drawOperation(), operation);
            EXPECT_EQ(operation->parameter(KivParameterKey::blurOrSharpen).intValue(), mode);
        }
    }
}

// On a software renderer with the dabs on the CPU, the layer's tiles held in
// RAM are copied into the drawable's by the CPU and the copies stay in RAM:
// their half floats are the copy program's bit for bit, for every byte value,
// and a dab laid on them leaves what it leaves on the program's copy.
TEST_F(KivBlurSharpenDrawableTest, TheLayerInRAMIsCopiedInByTheCPUAsTheProgramCopiesIt) {
    if (!KivGPUContext::rendersOnTheCPU()) GTEST_SKIP() << "the renderer is not a software one";
    // Every byte value in every channel, across the edge of the first two tiles.
    const CGRect area = CGRectMake(384, 40, 256, 64);
    std::vector<uint8_t> pixels;
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 256; ++x)
            for (const int value : {x, 255 - x, (x * 7 + y) % 256, (x + y * 61) % 256}) pixels.push_back(uint8_t(value));
    const auto layer = attachedLayer();
    auto& content = *layer->contentBuffer()->bufferInLevel(1);
    const auto source = storageWithPixels(256, 64, KivPixelFormat::RGBA8, pixels, false);
    content.applyRAMStorage(*source, area);
    source->cleanup();
    // As a commit by the CPU loops leaves them (the program's copy moves them out).
    const auto keepLayerInRAM = [&] {
        for (const auto& tile : content.storagesInRect(area)) ASSERT_TRUE(tile->keepInRAM());
    };
    keepLayerInRAM();
    layer->changed();
    const auto raw = [](KivStrokeDrawable& drawable, CGRect rect) {
        const auto copy = drawable.contentBuffer()->bufferInLevel(1)->getRAMStorageWithRect(rect);
        auto bytes = pixelsOf(*copy);
        copy->cleanup();
        return bytes;
    };
    const auto lay = [&](KivStrokeDrawable& drawable) {
        drawable.setDabsOnTheCPU(true);
        drawable.drawStrokeArray(dabs({{480, 50, 48, 0.7}}), false, true, false);
        return raw(drawable, area);
    };

    onTheCPU_ = false;
    const auto drawable = processingDrawableOn(layer);
    ASSERT_TRUE(drawable);
    layer->clearDrawableAndRefresh();
    const auto programCopy = raw(*drawable, area);
    const auto programDab = lay(*drawable);

    drawable->setDabsOnTheCPU(true);
    keepLayerInRAM();
    layer->clearDrawableAndRefresh();
    for (const auto& tile : drawable->contentBuffer()->bufferInLevel(1)->storagesInRect(area)) {
        EXPECT_TRUE(tile->data8());
        EXPECT_EQ(tile->framebuffer(), KivStorage2::kNoGLName);
    }
    EXPECT_EQ(raw(*drawable, area), programCopy);
    const CGRect inFirstTile = CGRectMake(384, 40, 128, 64);
    EXPECT_TRUE(picturesNear(compositeBytes(inFirstTile), layerBytes(*layer, inFirstTile), inFirstTile, 0));
    EXPECT_EQ(lay(*drawable), programDab);
}

}  // namespace
