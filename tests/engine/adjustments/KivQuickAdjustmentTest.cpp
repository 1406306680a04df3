#include "engine/adjustments/KivAdjustmentEdit.h"
#include "engine/adjustments/KivColorToTransparencyAdjustment.h"
#include "engine/adjustments/KivInvertAdjustment.h"
#include "engine/adjustments/KivQuickAdjustmentTool.h"
#include "engine/document/KivImage3.h"
#include "engine/document/KivLayer3.h"
#include "engine/document/KivMergerClass.h"
#include "engine/document/KivRootLayers.h"
#include "engine/document/KivSelectable.h"
#include "engine/graph/KivGraphProcessor.h"
#include "engine/graph/KivInvertOperation.h"
#include "engine/graph/KivNode3.h"
#include "engine/properties/KivColorPresetItem.h"
#include "engine/properties/KivRequests.h"
#include "engine/properties/NSUndoManagerDetails.h"
#include "engine/storage/KivMipmapBuffer.h"
#include "engine/storage/KivStorageManager.h"
#include "engine/storage/KivTiledBuffer.h"
#include "engine/tools/KivEvent.h"
#include "platform/NotificationCenter.h"
#include "platform/UndoManager.h"
#include "tests/engine/adjustments/ColorToTransparencyReference.h"
#include "tests/engine/document/DocumentGraphTest.h"
#include "tests/support/ImageComparison.h"

#include <QImage>

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

namespace {

constexpr int kWidth = 600;
constexpr int kHeight = 540;  // four 512-pixel tiles
constexpr int kTile = 512;

using Pixels = std::vector<uint8_t>;

// Colours varied over the picture, with a transparent band and a half-transparent one.
std::array<uint8_t, 4> picture(int x, int y) {
    const uint8_t alpha = y < 20 ? 0 : y < 40 ? 128 : 255;
    return {uint8_t(x * 7 % 256), uint8_t(y * 5 % 256), uint8_t((x + y) % 256), alpha};
}

// A soft selection: nothing on the left, a ramp across the tile border, all on the right.
uint8_t softMask(int x) { return uint8_t(std::clamp((x - 440) * 2, 0, 255)); }

// The adjusted pixel where the selection is, the original where it is not, mixed with premultiplied weights.
std::array<double, 4> selectedMix(const std::array<double, 4>& adjusted, const std::array<uint8_t, 4>& original,
                                  double m) {
    const double inside = adjusted[3] * m, outside = original[3] / 255.0 * (1 - m);
    const double alpha = inside + outside;
    std::array<double, 4> out{0, 0, 0, alpha};
    for (int c = 0; c < 3; ++c)
        out[std::size_t(c)] = alpha > 0 ? (adjusted[std::size_t(c)] * inside + original[std::size_t(c)] / 255.0 * outside) / alpha
                                        : original[std::size_t(c)] / 255.0;
    return out;
}

class KivQuickAdjustmentTest : public DocumentGraphTest {
protected:
    KivQuickAdjustmentTest() : DocumentGraphTest(CGSizeMake(kWidth, kHeight)) {}

    void SetUp() override {
        DocumentGraphTest::SetUp();
        KivAdjustmentEdit::registerBuiltInAdjustments();
        KivAdjustmentEdit::shared().reset();
        layer = KivLayer3::initWithImage(image);
        Pixels pixels;
        for (int y = 0; y < kHeight; ++y)
            for (int x = 0; x < kWidth; ++x) {
                const auto p = picture(x, y);
                pixels.insert(pixels.end(), p.begin(), p.end());
            }
        load(pixels);
        image->rootLayers()->attachMerger(layer, image->rootLayers()->numberOfMergers());
        image->activateMerger(layer);
        original = layerPixels();
    }
    void TearDown() override {
        KivAdjustmentEdit::shared().reset();
        layer.reset();
        DocumentGraphTest::TearDown();
    }

    void load(const Pixels& pixels) {
        layer->contentBuffer()->bufferInLevel(1)->loadRawBytes(pixels.data(), 5, CGSizeMake(kWidth, kHeight),
                                                                kWidth * 4, 4, CGPointZero);
    }

    void selectSoftly() {
        image->selectable()->selectRectangle(CGRectMake(0, 0, kWidth, kHeight));
        Pixels mask;
        for (int y = 0; y < kHeight; ++y)
            for (int x = 0; x < kWidth; ++x) mask.push_back(softMask(x));
        const auto selection = std::dynamic_pointer_cast<KivLoadContentMerger>(image->selectable());
        ASSERT_TRUE(selection);
        selection->contentBuffer()->bufferInLevel(1)->loadRawBytes(mask.data(), 0, CGSizeMake(kWidth, kHeight),
                                                                    kWidth, 1, CGPointZero);
        ASSERT_TRUE(image->hasSelection());
    }

    Pixels layerPixels() {
        const auto region =
            layer->contentBuffer()->bufferInLevel(1)->getRAMStorageWithRect(CGRectMake(0, 0, kWidth, kHeight));
        auto bytes = pixelsOf(*region);
        region->cleanup();
        return bytes;
    }

    static Pixels bytesOf(const std::vector<std::array<double, 4>>& pixels) {
        Pixels bytes;
        for (const auto& p : pixels)
            for (double v : p) bytes.push_back(uint8_t(std::lround(std::clamp(v, 0.0, 1.0) * 255)));
        return bytes;
    }

    // The first tile of what the layer shows (its content node), kTile × kTile.
    Pixels shownTile() {
        image->updateGraphIfNecessary();
        auto& processor = KivProcessingManager::sharedInstance().graphProcessor();
        const auto storage = processor.getCleanStorageWithNode(layer->realContentNode(), CGPointMake(0, 0), 1);
        EXPECT_TRUE(storage);
        if (!storage) return {};
        const Pixels all = pixelsOf(*storage);
        KivGraphProcessor::auxUnlockOperationStorage(storage);
        return all;
    }
    Pixels firstTileOf(const Pixels& whole) const {
        Pixels tile;
        for (int y = 0; y < kTile; ++y) {
            const auto row = whole.begin() + std::ptrdiff_t(y) * kWidth * 4;
            tile.insert(tile.end(), row, row + kTile * 4);
        }
        return tile;
    }

    KivAdjustmentEdit& edit() { return KivAdjustmentEdit::shared(); }

    std::shared_ptr<KivLayer3> layer;
    Pixels original;
};

// The built-in registration alone gives Levels in both forms and its layer type,
// as it does every other adjustment.
TEST_F(KivQuickAdjustmentTest, TheBuiltInRegistrationGivesLevels) {
    EXPECT_TRUE(KivAdjustmentEdit::hasAdjustment(QStringLiteral("KivLevelsAdjustment"), true));
    EXPECT_TRUE(KivAdjustmentEdit::hasAdjustment(QStringLiteral("KivLevelsAdjustment"), false));
    EXPECT_TRUE(KivMergerClass::classFromType(QStringLiteral("levels")));
    ASSERT_TRUE(edit().startQuickAdjustment(image, QStringLiteral("KivLevelsAdjustment")));
    EXPECT_TRUE(edit().isQuickAdjusting());
    edit().cancelQuickAdjustment();
    EXPECT_EQ(layerPixels(), original);
}

// Invert under a soft selection matches the CPU formula within one level; it is
// one undo step named after it, and undoing gives every byte back.
TEST_F(KivQuickAdjustmentTest, InvertUnderASoftSelectionIsOneStepMixedByTheMask) {
    selectSoftly();
    const std::size_t steps = image->undoManager()->undoCount();
    ASSERT_TRUE(edit().startQuickAdjustment(image, QStringLiteral("KivInvertAdjustment")));
    EXPECT_FALSE(edit().isQuickAdjusting()) << "no panel: applied and ended at once";
    EXPECT_FALSE(image->editState().quickAdjusting);
    EXPECT_TRUE(image->undoManager()->isUndoRegistrationEnabled());
    EXPECT_EQ(image->undoManager()->undoCount(), steps + 1);
    EXPECT_EQ(undoTitle(*image->undoManager()), QStringLiteral("Invert"));

    std::vector<std::array<double, 4>> expected;
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x) {
            const auto p = picture(x, y);
            const std::array<double, 4> inverted{1 - p[0] / 255.0, 1 - p[1] / 255.0, 1 - p[2] / 255.0, p[3] / 255.0};
            expected.push_back(selectedMix(inverted, p, softMask(x) / 255.0));
        }
    const Pixels after = layerPixels();
    // Transparent pixels are compared by their alpha only: their colour is whichever side covers them most.
    Pixels comparable = after, reference = bytesOf(expected);
    for (std::size_t i = 0; i < comparable.size(); i += 4)
        if (reference[i + 3] == 0)
            std::copy_n(reference.begin() + std::ptrdiff_t(i), 3, comparable.begin() + std::ptrdiff_t(i));
    EXPECT_TRUE(testsupport::pixelBytesNear(comparable, reference, kWidth, kHeight, 4, 1));

    image->undoManager()->undo();
    EXPECT_EQ(layerPixels(), original);
}

// A whole-layer bake reaches the document's composite, also after undo and
// redo, and the baked pixels move with the layer (its new tiles belong to it).
TEST_F(KivQuickAdjustmentTest, WholeLayerBakeReachesTheCompositeAndMovesWithTheLayer) {
    // The composite's opaque part, from (dx, 40 + dy) on, and the same part of a layer picture moved by (dx, dy).
    constexpr int kTop = 40;
    const auto composite = [&](int dx, int dy) {
        const QImage shown = image->exportOSImage().convertToFormat(QImage::Format_RGBA8888);
        Pixels rows;
        EXPECT_EQ(shown.size(), QSize(kWidth, kHeight));
        if (shown.size() != QSize(kWidth, kHeight)) return rows;
        for (int y = kTop + dy; y < kHeight; ++y)
            rows.insert(rows.end(), shown.constScanLine(y) + dx * 4, shown.constScanLine(y) + kWidth * 4);
        return rows;
    };
    const auto moved = [](const Pixels& pixels, int dx, int dy) {
        Pixels rows;
        for (int y = kTop; y < kHeight - dy; ++y) {
            const auto row = pixels.begin() + std::ptrdiff_t(y) * kWidth * 4;
            rows.insert(rows.end(), row, row + (kWidth - dx) * 4);
        }
        return rows;
    };
    const auto near = [&](const Pixels& expected, int dx, int dy) {
        return testsupport::pixelBytesNear(composite(dx, dy), moved(expected, dx, dy), kWidth - dx,
                                           kHeight - kTop - dy, 4, 0);
    };
    ASSERT_TRUE(near(original, 0, 0));
    ASSERT_TRUE(edit().startQuickAdjustment(image, QStringLiteral("KivInvertAdjustment")));
    Pixels inverted = original;
    for (std::size_t i = 0; i < inverted.size(); ++i)
        if (i % 4 != 3) inverted[i] = uint8_t(255 - inverted[i]);
    EXPECT_TRUE(near(inverted, 0, 0));
    image->undoManager()->undo();
    EXPECT_TRUE(near(original, 0, 0));
    image->undoManager()->redo();
    EXPECT_TRUE(near(inverted, 0, 0));
    layer->offsetBy(CGPointMake(16, 8));
    image->invalidateGraph();
    EXPECT_TRUE(near(inverted, 16, 8));
}

// Invert twice gives back every byte, transparent pixels' colour included;
// each is one step, undone and redone byte for byte.
TEST_F(KivQuickAdjustmentTest, InvertTwiceRestoresEveryByte) {
    ASSERT_TRUE(edit().startQuickAdjustment(image, QStringLiteral("KivInvertAdjustment")));
    const Pixels once = layerPixels();
    EXPECT_EQ(once[0], uint8_t(255 - original[0]));
    EXPECT_EQ(once[3], 0);
    ASSERT_TRUE(edit().startQuickAdjustment(image, QStringLiteral("KivInvertAdjustment")));
    EXPECT_EQ(layerPixels(), original);
    image->undoManager()->undo();
    EXPECT_EQ(layerPixels(), once);
    image->undoManager()->undo();
    EXPECT_EQ(layerPixels(), original);
    image->undoManager()->redo();
    EXPECT_EQ(layerPixels(), once);
}

// While Color To Transparency is edited under a soft selection the layer shows
// what the bake writes, within two levels (colour compared where alpha carries
// it); Cancel shows the layer as it was.
TEST_F(KivQuickAdjustmentTest, PreviewShowsWhatTheBakeWritesAndCancelShowsTheLayer) {
    selectSoftly();
    ASSERT_EQ(shownTile().size(), std::size_t(kTile) * kTile * 4);
    ASSERT_TRUE(edit().startQuickAdjustment(image, QStringLiteral("KivColorToTransparencyAdjustment")));
    const auto adjustment = edit().activeQuickAdjustment();
    ASSERT_TRUE(adjustment);
    EXPECT_EQ(layer->realContentNode(), adjustment->mergeNode());
    adjustment->setColor(KivColorPresetItem::colorWithRed(0.2, 0.4, 0.6));
    Pixels preview = shownTile();

    ASSERT_TRUE(edit().applyQuickAdjustment());
    Pixels baked = firstTileOf(layerPixels());
    for (std::size_t i = 0; i < baked.size(); i += 4)
        if (baked[i + 3] < 16) {
            std::fill_n(baked.begin() + std::ptrdiff_t(i), 3, 0);
            std::fill_n(preview.begin() + std::ptrdiff_t(i), 3, 0);
        }
    EXPECT_TRUE(testsupport::pixelBytesNear(preview, baked, kTile, kTile, 4, 2));
    edit().endQuickAdjustment();
    image->undoManager()->undo();
    EXPECT_EQ(layer->realContentNode(), layer->firstMipmapNode());
    EXPECT_TRUE(testsupport::pixelBytesNear(shownTile(), firstTileOf(original), kTile, kTile, 4, 0));
}

// Through the edit: the colour picked by a touch reaches the bake, which is one
// step; Cancel and a tool switch leave the layer and the history alone.
TEST_F(KivQuickAdjustmentTest, ColorToTransparencyTakesThePickedColourAndBakesOnOk) {
    const QString className = QStringLiteral("KivColorToTransparencyAdjustment");
    const std::size_t steps = image->undoManager()->undoCount();
    ASSERT_TRUE(edit().startQuickAdjustment(image, className));
    ASSERT_TRUE(edit().isQuickAdjusting());
    EXPECT_FALSE(image->undoManager()->isUndoRegistrationEnabled());
    edit().endQuickAdjustment();
    EXPECT_TRUE(image->undoManager()->isUndoRegistrationEnabled());
    EXPECT_EQ(layerPixels(), original);

    ASSERT_TRUE(edit().startQuickAdjustment(image, className));
    const auto tool = std::static_pointer_cast<KivQuickAdjustmentTool>(KivQuickAdjustmentTool::itemClass().instantiate());
    ASSERT_TRUE(tool);
    EXPECT_TRUE(tool->needsColor());
    EXPECT_EQ(tool->adjustmentName(), QStringLiteral("Color To Transparency"));
    tool->deactivate();
    EXPECT_FALSE(edit().isQuickAdjusting());
    EXPECT_EQ(layerPixels(), original);
    EXPECT_EQ(image->undoManager()->undoCount(), steps);

    ASSERT_TRUE(edit().startQuickAdjustment(image, className));
    const auto picked = picture(300, 100);
    tool->endWithEvent(KivEvent::testEventWithLocation(CGPointMake(300.5, 100.5), KivEventPhase::Ended));
    const auto chosen = edit().activeQuickAdjustment()->color()->color();
    EXPECT_NEAR(chosen.red() * 255, picked[0], 0.5);
    EXPECT_NEAR(chosen.green() * 255, picked[1], 0.5);
    edit().applyThenEndQuickAdjustment();
    EXPECT_EQ(image->undoManager()->undoCount(), steps + 1);
    EXPECT_EQ(undoTitle(*image->undoManager()), QStringLiteral("Color To Transparency"));
    const Pixels after = layerPixels();
    EXPECT_TRUE(testsupport::pixelBytesNear(
        after, colorToTransparencyReference(original, {chosen.red(), chosen.green(), chosen.blue()}), kWidth, kHeight,
        4, 1));
    EXPECT_EQ(after[(std::size_t(100) * kWidth + 300) * 4 + 3], 0);
}

}  // namespace

namespace {

// Every colour byte set to the largest red of the area: it needs the whole area at once.
class LargestRedAdjustment : public KivAdjustment2 {
public:
    QString adjustmentName() const override { return QStringLiteral("Largest Red"); }
    QString controllerName() const override { return {}; }
    std::shared_ptr<KivOperation2> createAdjustmentOperation() const override {
        return KivInvertOperation::createOperation();
    }
    void resetAdjustments() override {}
    bool singleStorageProcessing() const override { return true; }
    void prepareWithWholeArea(const KivStorage2& pixels, const std::vector<uint8_t>&) override {
        largest = 0;
        for (int y = 0; y < pixels.height(); ++y)
            for (int x = 0; x < pixels.width(); ++x)
                largest = std::max(largest, pixels.data8()[std::ptrdiff_t(y) * pixels.bytesPerRow() + x * 4]);
    }
    void adjustRow(uint8_t* rgba, std::size_t count) const override {
        for (std::size_t i = 0; i < count; ++i) std::fill_n(rgba + i * 4, 3, largest);
    }
    uint8_t largest = 0;

protected:
    MergerPtr instantiate() const override { return std::make_shared<LargestRedAdjustment>(); }
};

// A bake from one copy of the layer is refused, with an alert and nothing
// written or recorded, when the copy is beyond the storage manager's limits;
// within them it sees the whole layer and is one step.
TEST_F(KivQuickAdjustmentTest, SingleStorageBakeIsCheckedAgainstTheLimitsFirst) {
    std::vector<QVariantMap> alerts;
    NotificationCenter::defaultCenter()->addObserver(this, KivShowAlertRequestNotification, nullptr,
                                                     [&](const Notification& n) { alerts.push_back(n.object().toMap()); });
    const auto adjustment = KivAdjustment2::makeQuick<LargestRedAdjustment>(image, layer);
    const std::size_t steps = image->undoManager()->undoCount();
    KivStorageManager& storage = KivStorageManager::sharedInstance();
    const uint64_t pixels = storage.maxImagePixels();
    storage.setMaxImagePixels(uint64_t(kWidth) * kHeight - 1);
    EXPECT_FALSE(adjustment->applyQuickAdjustment());
    storage.setMaxImagePixels(pixels);
    ASSERT_EQ(alerts.size(), 1u);
    EXPECT_EQ(alerts[0].value("title").toString(), QStringLiteral("Largest Red"));
    EXPECT_FALSE(alerts[0].value("description").toString().isEmpty());
    EXPECT_EQ(image->undoManager()->undoCount(), steps);
    EXPECT_EQ(layerPixels(), original);

    ASSERT_TRUE(adjustment->applyQuickAdjustment());
    EXPECT_EQ(image->undoManager()->undoCount(), steps + 1);
    const Pixels after = layerPixels();
    uint8_t largest = 0;
    for (std::size_t i = 0; i < original.size(); i += 4) largest = std::max(largest, original[i]);
    EXPECT_EQ(after[0], largest);
    EXPECT_EQ(after[after.size() - 2], largest);
    NotificationCenter::defaultCenter()->removeObserver(this);
    adjustment->cleanup();
}

}  // namespace
