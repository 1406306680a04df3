#include "engine/adjustments/KivClearFilter.h"
#include "engine/adjustments/KivClearInvertedFilter.h"
#include "engine/adjustments/KivFilterPreview.h"
#include "engine/adjustments/KivGaussianBlurFilter.h"
#include "engine/brush/KivBlurSharpenDrawable.h"
#include "engine/brush/KivPaintStroke.h"

#include "engine/document/KivImage3.h"
#include "engine/document/KivLayer3.h"
#include "engine/document/KivRootLayers.h"
#include "engine/document/KivSelectable.h"
#include "engine/properties/NSUndoManagerDetails.h"
#include "engine/storage/KivMipmapBuffer.h"
#include "engine/storage/KivPixelFormat.h"
#include "engine/storage/KivStorage2.h"
#include "engine/storage/KivStorage2Lock.h"
#include "engine/storage/KivTiledBuffer.h"
#include "platform/MainQueue.h"
#include "platform/NotificationCenter.h"
#include "platform/UndoManager.h"
#include "tests/engine/adjustments/FilteredPixels.h"
#include "tests/engine/graph/GaussianBlurReference.h"
#include "tests/engine/document/DocumentGraphTest.h"
#include "tests/support/ImageComparison.h"

#include <gtest/gtest.h>

#include <QSet>

#include <algorithm>

#include <vector>

namespace {

constexpr int kWidth = 600;
constexpr int kHeight = 540;  // four 512-pixel tiles

// A soft selection: nothing on the left, a ramp across the tile border, all on the right.
uint8_t softMask(int x, int) { return uint8_t(std::clamp((x - 440) * 2, 0, 255)); }

struct MaskCase {
    const char* name;
    bool selected, inverted, locked;
};

class KivFilterableTest : public DocumentGraphTest {
protected:
    KivFilterableTest() : DocumentGraphTest(CGSizeMake(kWidth, kHeight)) {}

    void SetUp() override {
        DocumentGraphTest::SetUp();
        layer = KivLayer3::initWithImage(image);
        std::vector<uint8_t> pixels;
        for (int y = 0; y < kHeight; ++y)
            for (int x = 0; x < kWidth; ++x) {
                const Pixel p = picture(x, y);
                pixels.insert(pixels.end(), p.begin(), p.end());
            }
        layer->contentBuffer()->bufferInLevel(1)->loadRawBytes(pixels.data(), 5, CGSizeMake(kWidth, kHeight),
                                                                kWidth * 4, 4, CGPointZero);
        layer->setNameQuiet(QStringLiteral("Picture"));
        image->rootLayers()->attachMerger(layer, image->rootLayers()->numberOfMergers());
        image->activateMerger(layer);
        original = layerPixels();
        NotificationCenter::defaultCenter()->addObserver(this, QStringLiteral("MVProgressUpdate"), nullptr,
                                                         [this](const Notification& n) {
                                                             progress.push_back(n.object().toDouble());
                                                         });
    }
    void TearDown() override {
        NotificationCenter::defaultCenter()->removeObserver(this);
        layer.reset();
        DocumentGraphTest::TearDown();
    }

    void selectSoftly() {
        image->selectable()->selectRectangle(CGRectMake(0, 0, kWidth, kHeight));
        std::vector<uint8_t> mask;
        for (int y = 0; y < kHeight; ++y)
            for (int x = 0; x < kWidth; ++x) mask.push_back(softMask(x, y));
        const auto selection = std::dynamic_pointer_cast<KivLoadContentMerger>(image->selectable());
        ASSERT_TRUE(selection);
        selection->contentBuffer()->bufferInLevel(1)->loadRawBytes(mask.data(), 0, CGSizeMake(kWidth, kHeight),
                                                                    kWidth, 1, CGPointZero);
        ASSERT_TRUE(image->hasSelection());
    }

    void enter(const MaskCase& c) {
        if (c.selected) selectSoftly();
        if (c.locked) layer->lockTransparency();
    }
    void leave(const MaskCase& c) {
        if (c.locked) layer->unlockTransparency();
        image->selectable()->deselect();
    }

    // One apply makes the expected pixels in one undo step titled with the
    // filter's name; undoing it gives every byte back.
    void expectAppliedThenUndone(KivFilterable& filter, const std::vector<uint8_t>& expected) {
        const std::size_t steps = image->undoManager()->undoCount();
        ASSERT_TRUE(filter.applyFilter());
        EXPECT_TRUE(testsupport::pixelBytesNear(colourless(layerPixels()), colourless(expected), kWidth, kHeight, 4, 1));
        ASSERT_EQ(image->undoManager()->undoCount(), steps + 1);
        EXPECT_EQ(undoTitle(*image->undoManager()), filter.name());
        image->undoManager()->undo();
        EXPECT_EQ(layerPixels(), original);
    }

    std::vector<uint8_t> layerPixels() {
        const auto region = layer->contentBuffer()->bufferInLevel(1)->getRAMStorageWithRect(
            CGRectMake(0, 0, kWidth, kHeight));
        auto bytes = pixelsOf(*region);
        region->cleanup();
        return bytes;
    }

    // The filtered pixels inside the selection over the unfiltered ones outside,
    // mixed by their partial alphas; with the lock the filtered alpha is the layer's.
    static std::vector<uint8_t> mixed(const std::vector<uint8_t>& filtered, const std::vector<uint8_t>& before,
                                      bool selected, bool inverted, bool locked) {
        std::vector<uint8_t> out(before.size());
        for (int y = 0; y < kHeight; ++y)
            for (int x = 0; x < kWidth; ++x) {
                const std::size_t i = (std::size_t(y) * kWidth + std::size_t(x)) * 4;
                double m = selected ? softMask(x, y) / 255.0 : 1.0;
                if (inverted) m = 1.0 - m;
                const double inside = (locked ? before[i + 3] : filtered[i + 3]) / 255.0 * m;
                const double outside = before[i + 3] / 255.0 * (1.0 - m);
                const double a = inside + outside;
                for (int c = 0; c < 3; ++c)
                    out[i + std::size_t(c)] =
                        a > 0 ? uint8_t(std::lround((filtered[i + std::size_t(c)] * inside + before[i + std::size_t(c)] * outside) / a)) : 0;
                out[i + 3] = uint8_t(std::lround(std::min(a, 1.0) * 255));
            }
        return out;
    }

    // The document as the canvas shows it: the layer alone over nothing.
    std::vector<uint8_t> shownPixels() { return filtered::shownPixels(*image); }
    static std::vector<uint8_t> colourless(std::vector<uint8_t> bytes, uint8_t alpha = 0) {
        return filtered::colourless(std::move(bytes), alpha);
    }

    std::shared_ptr<KivLayer3> layer;
    std::vector<uint8_t> original;
    std::vector<double> progress;
};

const std::vector<MaskCase> kMaskCases = {
    {"everywhere", false, false, false},
    {"soft selection", true, false, false},
    {"inverted", true, true, false},
    {"locked alpha", true, false, true},
};

// The blur across the tile borders, inside a soft selection, outside it, and on
// a layer with locked alpha, against the reference mixed by the mask; undo
// gives every byte back.
TEST_F(KivFilterableTest, GaussianBlurFollowsSelectionAndLockAcrossTiles) {
    const auto blurred = blurReference(picture, kWidth, kHeight, 7.0f);
    for (const MaskCase& c : kMaskCases) {
        SCOPED_TRACE(c.name);
        enter(c);
        auto filter = std::make_shared<KivGaussianBlurFilter>(image, layer);
        filter->setRadius(7.0);
        filter->setInvertSelection(c.inverted);
        expectAppliedThenUndone(*filter, mixed(blurred, original, c.selected, c.inverted, c.locked));
        leave(c);
    }
}

// Outside the layer graph the filter runs over a whole buffer tile by tile,
// each tile from the unfiltered pixels around it: the blur across the tile
// borders with no seams, whatever the document's selection, and nothing in
// the undo history. A filter made for no document does the same (the layer
// scaling's use).
TEST_F(KivFilterableTest, WholeBufferApplyBlursAcrossTilesWithoutSeams) {
    const auto blurred = blurReference(picture, kWidth, kHeight, 7.0f);
    selectSoftly();
    const std::size_t steps = image->undoManager()->undoCount();
    for (const bool documentless : {false, true}) {
        SCOPED_TRACE(documentless ? "made for no document" : "made for the layer");
        auto level = layer->contentBuffer()->bufferInLevel(1);
        level->loadRawBytes(original.data(), 5, CGSizeMake(kWidth, kHeight), kWidth * 4, 4, CGPointZero);
        const auto filter = documentless ? std::make_shared<KivGaussianBlurFilter>(nullptr, nullptr)
                                         : std::make_shared<KivGaussianBlurFilter>(image, layer);
        filter->setRadius(7.0);
        ASSERT_TRUE(filter->applyFilterToTiledBuffer(*level));
        EXPECT_TRUE(testsupport::pixelBytesNear(colourless(layerPixels()), colourless(blurred), kWidth, kHeight, 4, 1));
        EXPECT_EQ(image->undoManager()->undoCount(), steps);
    }
}

// The live preview shows what the apply writes, in every mask case, without
// touching the layer; the switch shows the layer's own pixels while held, and
// ending the preview gives the layer its own node back.
TEST_F(KivFilterableTest, LivePreviewFollowsSelectionAndLockAndSwitchesOff) {
    const auto blurred = blurReference(picture, kWidth, kHeight, 7.0f);
    const auto shown = [this] { return colourless(shownPixels(), 2); };
    const auto plain = shown();
    ASSERT_TRUE(testsupport::pixelBytesNear(plain, colourless(original, 2), kWidth, kHeight, 4, 1));
    for (const MaskCase& c : kMaskCases) {
        SCOPED_TRACE(c.name);
        enter(c);
        auto filter = std::make_shared<KivGaussianBlurFilter>(image, layer);
        filter->setRadius(3.0);
        filter->setInvertSelection(c.inverted);
        filter->startPreview();
        ASSERT_NE(filter->preview(), nullptr);
        EXPECT_EQ(layer->filterable(), filter->preview());
        filter->setRadius(7.0);
        const auto expected = colourless(mixed(blurred, original, c.selected, c.inverted, c.locked), 2);
        EXPECT_TRUE(testsupport::pixelBytesNear(shown(), expected, kWidth, kHeight, 4, 1));
        EXPECT_EQ(filter->preview()->selectionNode() != nullptr, c.selected);
        EXPECT_EQ(filter->preview()->lockAlphaNode() != nullptr, c.locked);
        EXPECT_EQ(layerPixels(), original);

        filter->hideFilterPreview();
        filter->hideFilterPreview();
        EXPECT_TRUE(testsupport::pixelBytesNear(shown(), plain, kWidth, kHeight, 4, 1));
        filter->showFilterPreview();
        EXPECT_FALSE(filter->preview()->isPreviewHidden());
        EXPECT_TRUE(testsupport::pixelBytesNear(shown(), expected, kWidth, kHeight, 4, 1));

        filter->endPreview();
        EXPECT_EQ(layer->filterable(), nullptr);
        EXPECT_TRUE(testsupport::pixelBytesNear(shown(), plain, kWidth, kHeight, 4, 1));
        leave(c);
    }
}

// A blur applied at once through one RAM buffer over a rectangle across the
// tile borders: only the rectangle changes, edges clamped at it.
class PlainBufferBlurFilter : public KivGaussianBlurFilter {
public:
    using KivGaussianBlurFilter::KivGaussianBlurFilter;
    static constexpr CGRect kRect = {{300, 300}, {280, 220}};
    CGRect plainBufferRect() const override { return kRect; }
};

// The plain-buffer path keeps to the selection and the locked alpha like the
// tiles do, and undo gives every byte back.
TEST_F(KivFilterableTest, PlainBufferApplyFollowsSelectionAndLock) {
    const auto r = PlainBufferBlurFilter::kRect;
    const int rx = int(r.origin.x), ry = int(r.origin.y), rw = int(r.size.width), rh = int(r.size.height);
    const auto part = blurReference([&](int x, int y) { return picture(rx + x, ry + y); }, rw, rh, 7.0f);
    auto filtered = original;
    for (int y = 0; y < rh; ++y)
        std::copy_n(part.begin() + std::ptrdiff_t(y) * rw * 4, rw * 4,
                    filtered.begin() + (std::ptrdiff_t(ry + y) * kWidth + rx) * 4);
    for (const MaskCase& c : kMaskCases) {
        SCOPED_TRACE(c.name);
        enter(c);
        auto filter = std::make_shared<PlainBufferBlurFilter>(image, layer);
        filter->setRadius(7.0);
        filter->setInvertSelection(c.inverted);
        expectAppliedThenUndone(*filter, mixed(filtered, original, c.selected, c.inverted, c.locked));
        leave(c);
    }
}

// Clear, on a locked layer too, and Clear Inverted, which also changes pixels
// outside the selection's bounds: undo restores every byte.
TEST_F(KivFilterableTest, ClearTableAndItsUndo) {
    const std::vector<uint8_t> transparent(original.size(), 0);
    for (const MaskCase& c : kMaskCases) {
        SCOPED_TRACE(c.name);
        enter(c);
        std::shared_ptr<KivFilterable> filter = c.inverted ? std::make_shared<KivClearInvertedFilter>(image, layer)
                                                           : std::make_shared<KivClearFilter>(image, layer);
        // Clear ignores the lock: the mix is taken without it.
        expectAppliedThenUndone(*filter, mixed(transparent, original, c.selected, c.inverted, false));
        leave(c);
    }
}

// Undo, redo and undo again of an apply give back every pixel at each step,
// in the layer and on the canvas: tiles whole and cut by the layer's edge,
// everywhere, in a soft selection and outside it, tile by tile and through
// one RAM buffer across the tile borders.
TEST_F(KivFilterableTest, UndoRedoUndoOfAnApplyRestoresEveryPixel) {
    struct Case {
        const char* name;
        bool selected, inverted, plain;
    };
    const Case cases[] = {
        {"tiles", false, false, false},
        {"tiles in a soft selection", true, false, false},
        {"tiles outside a soft selection", true, true, false},
        {"one RAM buffer", false, false, true},
    };
    UndoManager& undo = *image->undoManager();
    const auto shownBefore = shownPixels();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.selected) selectSoftly();
        const std::shared_ptr<KivGaussianBlurFilter> filter =
            c.plain ? std::make_shared<PlainBufferBlurFilter>(image, layer)
                    : std::make_shared<KivGaussianBlurFilter>(image, layer);
        filter->setRadius(7.0);
        filter->setInvertSelection(c.inverted);
        ASSERT_TRUE(filter->applyFilter());
        const auto applied = layerPixels();
        const auto shownApplied = shownPixels();
        ASSERT_FALSE(applied == original);
        for (int round = 0; round < 2; ++round) {
            undo.undo();
            EXPECT_TRUE(layerPixels() == original) << "undo " << round + 1;
            EXPECT_TRUE(shownPixels() == shownBefore) << "undo " << round + 1;
            if (round == 1) break;
            undo.redo();
            EXPECT_TRUE(layerPixels() == applied);
            EXPECT_TRUE(shownPixels() == shownApplied);
        }
        image->selectable()->deselect();
    }
}

// A selection within one tile: the blur changes pixels only inside it, the
// other tiles stay the layer's own (nothing filtered or kept for undo there),
// and undo gives every byte back.
TEST_F(KivFilterableTest, ASelectionWithinOneTileLeavesTheOtherTilesAlone) {
    const CGRect selected = CGRectMake(100, 100, 200, 150);
    image->selectable()->selectRectangle(selected);
    ASSERT_TRUE(image->hasSelection());
    const auto level = layer->contentBuffer()->bufferInLevel(1);
    const auto tiles = level->allStorages();
    auto filter = std::make_shared<KivGaussianBlurFilter>(image, layer);
    filter->setRadius(7.0);
    ASSERT_TRUE(filter->applyFilter());
    // Transparent pixels carry no colour.
    const auto after = colourless(layerPixels()), before = colourless(original);
    int changedOutside = 0, changedInside = 0;
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x) {
            const std::size_t i = (std::size_t(y) * kWidth + std::size_t(x)) * 4;
            const bool differs = !std::equal(after.begin() + std::ptrdiff_t(i), after.begin() + std::ptrdiff_t(i + 4),
                                             before.begin() + std::ptrdiff_t(i));
            (CGRectContainsPoint(selected, CGPointMake(x + 0.5, y + 0.5)) ? changedInside : changedOutside) += differs;
        }
    EXPECT_GT(changedInside, 0);
    EXPECT_EQ(changedOutside, 0);
    for (const auto& tile : *tiles) {
        if (CGRectIntersectsRect(tile->rectInDocumentSpace(), selected)) continue;
        EXPECT_EQ(level->storageAtLocation(tile->location(), false), tile) << tile->location().x << " " << tile->location().y;
    }
    image->undoManager()->undo();
    EXPECT_TRUE(layerPixels() == original);
}

// Pixels written to the layer after an apply, straight into its tiles as a
// commit does and by a second filter, leave the pixels the apply's undo step
// holds alone: undoing both steps gives every byte back.
TEST_F(KivFilterableTest, WritingAfterAnApplyLeavesItsUndoStepAlone) {
    const auto level = layer->contentBuffer()->bufferInLevel(1);
    auto blur = std::make_shared<KivGaussianBlurFilter>(image, layer);
    blur->setRadius(7.0);
    ASSERT_TRUE(blur->applyFilter());
    // Every tile, whole and cut, written over in RAM.
    const CGRect all = CGRectMake(0, 0, kWidth, kHeight);
    const auto paint = level->getRAMStorageWithRect(all);
    ASSERT_TRUE(paint);
    {
        KivStorage2Lock writing(*paint, KivStorage2Lock::Access::Overwrite);
        ASSERT_TRUE(paint->data8());
        std::fill_n(paint->data8(), paint->sizeInBytes(), uint8_t(200));
    }
    level->applyRAMStorage(*paint, all);
    paint->cleanup();
    const auto painted = layerPixels();
    auto clear = std::make_shared<KivClearFilter>(image, layer);
    ASSERT_TRUE(clear->applyFilter());
    EXPECT_TRUE(layerPixels() == std::vector<uint8_t>(original.size(), 0));

    image->undoManager()->undo();
    EXPECT_TRUE(layerPixels() == painted);
    image->undoManager()->undo();
    EXPECT_TRUE(layerPixels() == original);
}

// One tile per main-queue turn: 0, 1/4, 2/4, 3/4 posted, then the handler once;
// a cancelled apply changes nothing and calls no handler.
TEST_F(KivFilterableTest, CompletionApplyPostsProgressPerTileAndEndsOnce) {
    auto filter = std::make_shared<KivGaussianBlurFilter>(image, layer);
    filter->setRadius(3.0);
    std::vector<bool> ends;
    filter->applyFilterWithCompletionHandler([&](bool failed) { ends.push_back(failed); });
    EXPECT_EQ(progress, std::vector<double>({0.0}));
    MainQueue::shared().drain();
    EXPECT_EQ(progress, std::vector<double>({0.0, 0.25, 0.5, 0.75}));
    EXPECT_EQ(ends, std::vector<bool>({false}));
    EXPECT_NE(layerPixels(), original);
    image->undoManager()->undo();

    progress.clear();
    const std::size_t steps = image->undoManager()->undoCount();
    filter->applyFilterWithCompletionHandler([&](bool failed) { ends.push_back(failed); });
    MainQueue::shared().runOne();
    filter->cancel();
    MainQueue::shared().drain();
    EXPECT_EQ(progress.size(), 2u);
    EXPECT_EQ(ends.size(), 1u);
    EXPECT_EQ(image->undoManager()->undoCount(), steps);
    EXPECT_EQ(layerPixels(), original);
}



// The blur brush's copy of the layer, which a commit brings up to date only
// where it wrote, follows an apply made while the brush is attached: after the
// next stroke, and after the stroke and the apply are undone and the stroke is
// made again, the copy holds what a copy made afresh holds, in the tiles the
// strokes never reached too.
TEST_F(KivFilterableTest, TheBlurBrushsCopyOfTheLayerFollowsAnApplyBetweenItsStrokes) {
    layer->addDrawableWithMode(6, KivDrawable3::drawableClass<KivBlurSharpenDrawable>());
    const auto drawable = std::dynamic_pointer_cast<KivBlurSharpenDrawable>(layer->drawable());
    ASSERT_TRUE(drawable);
    drawable->setDabsOnTheCPU(true);
    const auto tip = storageWithPixels(40, 40, KivPixelFormat::OneComponent8, std::vector<uint8_t>(40 * 40, 255), true);
    const auto strokeAndCommit = [&] {
        auto dab = std::make_shared<KivPaintStroke>();
        dab->setOutputStorage(tip);
        dab->setPrepared(true);
        dab->setRect(CGRectMake(100, 100, 40, 40));
        dab->setFlow(1.0f);
        dab->setMaxFlow(1.0f);
        drawable->drawStrokeArray({dab}, false, true, false);
        drawable->blit();
    };
    const auto copyAsIfMadeAfresh = [&] {
        const auto copied = [&] {
            const auto copy =
                drawable->contentBuffer()->bufferInLevel(1)->getRAMStorageWithRect(CGRectMake(0, 0, kWidth, kHeight));
            auto bytes = pixelsOf(*copy);
            copy->cleanup();
            return bytes;
        };
        const auto kept = copied();
        layer->clearDrawableAndRefresh();
        return kept == copied();
    };
    const std::size_t steps = image->undoManager()->undoCount();
    strokeAndCommit();
    auto filter = std::make_shared<KivGaussianBlurFilter>(image, layer);
    filter->setRadius(7.0);
    ASSERT_TRUE(filter->applyFilter());
    strokeAndCommit();
    EXPECT_TRUE(copyAsIfMadeAfresh()) << "a stroke after the apply";
    image->undoManager()->undo();
    image->undoManager()->undo();
    EXPECT_EQ(image->undoManager()->undoCount(), steps + 1);
    strokeAndCommit();
    EXPECT_TRUE(copyAsIfMadeAfresh()) << "a stroke after the apply was undone";
    layer->deleteDrawable();
    tip->cleanup();
}


// The Filters menu's 27 rows in menu order; the pairs whose titles differ only
// by their dots name distinct filters, and each call gives a list of its own.
TEST(KivFilterableCatalogueTest, HoldsTheMenuRowsInOrder) {
    QVariantList rows = KivFilterable::getAllDicts();
    ASSERT_EQ(rows.size(), 27);
    const auto row = [&](int i) { return rows.at(i).toMap(); };
    EXPECT_EQ(row(0), (QVariantMap{{"title", "Blur"}, {"uniqId", "KivBlurSimpleFilter"}}));
    EXPECT_EQ(row(1), (QVariantMap{{"title", "Gaussian Blur..."}, {"uniqId", "KivGaussianBlurFilter"}}));
    EXPECT_EQ(row(26), (QVariantMap{{"title", "Pattern..."}, {"uniqId", "KivPatternizeFilter"}}));
    const std::pair<int, int> dotted[] = {{8, 10}, {13, 12}};
    for (const auto& [withDots, without] : dotted) {
        EXPECT_EQ(row(withDots).value("title").toString(), row(without).value("title").toString() + "...");
        EXPECT_NE(row(withDots).value("uniqId"), row(without).value("uniqId"));
    }
    QSet<QString> classes;
    for (const QVariant& r : rows) classes.insert(r.toMap().value("uniqId").toString());
    EXPECT_EQ(classes.size(), 27);
    rows.clear();
    EXPECT_EQ(KivFilterable::getAllDicts().size(), 27);
}
}  // namespace
