/*
 * Runs a simple sideways shift through the transformation machinery and compares one row of the
 * composite with the expected runs of colour. The layer starts a transformation, the graph shows
 * it live, and ending it without applying brings the old pixels back. The tests cover a whole
 * layer, a layer split by a selection, the selection mask itself, and the undo step recorded on
 * applying.
 */
#include "DocumentGraphTest.h"

#include "engine/document/KivLayer3.h"
#include "engine/document/KivRootLayers.h"
#include "engine/document/KivSelectable.h"
#include "engine/document/KivTransformable2.h"
#include "engine/graph/KivDistortOperation.h"
#include "engine/graph/KivNode3.h"
#include "engine/graph/KivTiledBufferOperations.h"
#include "engine/storage/KivMipmapBuffer.h"
#include "engine/storage/KivStorage2.h"
#include "engine/storage/KivTiledBuffer.h"
#include "foundation/KivPerspectiveTransform.h"
#include "platform/Color.h"
#include "platform/UndoManager.h"

#include <array>

namespace {

// A transformation that moves the layer sideways; whether it clips to the
// selection is chosen by the test.
class ShiftTransformable : public KivTransformable2 {
public:
    KivOperationClassRef transformOperationClass() const override {
        return KivOperationClassRef::of<KivDistortOperation>();
    }
    bool clipToSelection() const override { return clip; }
    void updateOperationsParameters() override {
        // The base class sets its parameters first, so that the shift has the last word on the
        // transform.
        KivTransformable2::updateOperationsParameters();
        transformNode()->operation()->setParameter(
            KivParameterValue(KivPerspectiveTransformMakeTranslation(shift, 0)), QStringLiteral("perspectiveTransform"));
    }
    // Static because startTransformingWithClass builds the instance itself, leaving no object to
    // configure beforehand. Set both before the transformation starts. SetUp resets clip but not
    // shift, so a test that looks at pixels has to choose its own shift.
    static inline bool clip = false;
    static inline double shift = 0;

protected:
    MergerPtr instantiate() const override { return std::make_shared<ShiftTransformable>(); }
};

using Pixel = std::array<int, 4>;
const Pixel kClear = {0, 0, 0, 0}, kRed = {255, 0, 0, 255}, kBlue = {0, 0, 255, 255};

// A 32 × 8 document whose layer is blue on its left eight columns and red on
// the rest.
class KivTransformable2Test : public DocumentGraphTest {
protected:
    KivTransformable2Test() : DocumentGraphTest(CGSizeMake(32, 8)) {}

    void SetUp() override {
        DocumentGraphTest::SetUp();
        ShiftTransformable::clip = false;
        layer = KivLayer3::initWithImage(image, image->size(), Color::colorWithRed(1, 0, 0, 1));
        // The whole layer is red at first; painting its left eight columns blue makes a shift
        // visible as a moved colour boundary.
        fillWithColor(*layer->contentBuffer()->bufferInLevel(1), Color::colorWithRed(0, 0, 1, 1), CGRectMake(0, 0, 8, 8));
        image->rootLayers()->attachMerger(layer, 0);
    }

    void selectLeftColumns() {
        // Keeps the selection out of the undo stack. The two calls must stay paired, or later
        // edits would not be recorded.
        image->undoManager()->disableUndoRegistration();
        image->selectable()->selectRectangle(CGRectMake(0, 0, 8, 8));
        image->undoManager()->enableUndoRegistration();
    }

    // The composite's colour along row 4, one pixel per column.
    std::vector<Pixel> row() {
        const auto merged = image->mergedRAMStorage(true);
        std::vector<Pixel> pixels;
        if (!merged) return pixels;
        // The bytes are taken before cleanup() gives the storage up.
        const auto bytes = pixelsOf(*merged);
        merged->cleanup();
        for (int x = 0; x < 32; ++x) {
            // Row 4 starts at byte 4 × 32 × 4 = 512, with four bytes per pixel.
            const auto at = bytes.begin() + (4 * 32 + x) * 4;
            // Fully transparent pixels have no colour to compare.
            pixels.push_back(at[3] == 0 ? kClear : Pixel{at[0], at[1], at[2], at[3]});
        }
        return pixels;
    }

    // The expected row from runs of (end column, colour).
    static std::vector<Pixel> runs(std::initializer_list<std::pair<int, Pixel>> parts) {
        std::vector<Pixel> pixels;
        for (const auto& [end, colour] : parts)
            while (int(pixels.size()) < end) pixels.push_back(colour);
        return pixels;
    }

    std::shared_ptr<KivLayer3> layer;
};

TEST_F(KivTransformable2Test, WithoutASelectionTheWholeLayerIsTransformed) {
    ShiftTransformable::shift = 4;
    layer->startTransformingWithClass<ShiftTransformable>();
    ASSERT_NE(layer->transformable(), nullptr);
    EXPECT_EQ(layer->transformable()->name(), "Transformable");
    EXPECT_TRUE(CGRectEqualToRect(layer->transformable()->mergerContentBounds(), CGRectMake(0, 0, 32, 8)));
    // Blue moves from columns 0–7 to 4–11 and red follows from 12. The last four red columns leave
    // the document, and the four uncovered on the left are clear.
    EXPECT_EQ(row(), runs({{4, kClear}, {12, kBlue}, {32, kRed}}));
    EXPECT_EQ(layer->transformable()->layerSelectedNode(), nullptr);

    layer->endTransforming();
    EXPECT_EQ(layer->transformable(), nullptr);
    EXPECT_EQ(row(), runs({{8, kBlue}, {32, kRed}})) << "the untouched pixels again";
}

// The selected part moves and leaves a hole; kept under a duplicating move;
// clipped kinds show the moved layer only inside the selection.
TEST_F(KivTransformable2Test, ASelectionSplitsTheLayer) {
    selectLeftColumns();
    struct Case {
        const char* name;
        bool clip, keep;
        double shift;
        std::vector<Pixel> expected;
    };
    // A shift of 20 carries the blue columns 0–7 to 20–27, over the red. In the clipped case a
    // shift of 4 leaves columns 0–3 clear and puts blue in 4–7, while everything from column 8 on
    // stays as it was.
    const Case cases[] = {
        {"part moved", false, false, 20, runs({{8, kClear}, {20, kRed}, {28, kBlue}, {32, kRed}})},
        {"part copied", false, true, 20, runs({{8, kBlue}, {20, kRed}, {28, kBlue}, {32, kRed}})},
        {"clipped", true, false, 4, runs({{4, kClear}, {8, kBlue}, {32, kRed}})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ShiftTransformable::clip = c.clip;
        ShiftTransformable::shift = c.shift;
        // The callback form lets the flag be set on the new object before the transformation
        // starts.
        layer->startTransformingWithClass([&](const auto& document, const auto& merger) {
            auto made = KivTransformable2::initWithImage<ShiftTransformable>(document, merger);
            made->setDontCutSelectedPart(c.keep);
            return std::static_pointer_cast<KivTransformable2>(made);
        });
        EXPECT_TRUE(CGRectEqualToRect(layer->transformable()->mergerContentBounds(), CGRectMake(0, 0, 8, 8)))
            << "the selection's bounds";
        EXPECT_EQ(row(), c.expected);
        EXPECT_NE(layer->transformable()->layerSelectedNode(), nullptr);
        // Ending without applying restores the layer, so the next case starts from the same
        // pixels.
        layer->endTransforming();
    }
}

TEST_F(KivTransformable2Test, TheSelectionMaskIsTransformedWhole) {
    selectLeftColumns();
    const auto mask = image->selectable();
    mask->startTransformingWithClass<ShiftTransformable>();
    ASSERT_NE(mask->transformable(), nullptr);
    // Nothing here asks for the composite, so the graph has to be brought up to date by hand
    // before its nodes are examined.
    image->updateGraphIfNecessary();
    EXPECT_EQ(mask->transformable()->layerSelectedNode(), nullptr);
    EXPECT_EQ(mask->transformable()->mergeInputNode2(), nullptr);
    // During the transformation the mask's content comes from the merge node. Afterwards it must
    // return to the mask's own mipmap node, or the mask would go on reading from a finished
    // transformation.
    EXPECT_EQ(mask->realContentNode(), mask->transformable()->mergeNode());
    mask->endTransforming();
    EXPECT_EQ(mask->realContentNode(), mask->firstMipmapNode());
}

TEST_F(KivTransformable2Test, ApplyingRecordsTheLayersContentForUndo) {
    ShiftTransformable::shift = 4;
    layer->startTransformingWithClass<ShiftTransformable>();
    const std::size_t before = image->undoManager()->undoCount();
    // The grouping gathers whatever applying records into one step, which is why the count rises
    // by exactly one.
    image->undoManager()->beginUndoGrouping();
    layer->transformable()->applyTransforming();
    image->undoManager()->endUndoGrouping();
    EXPECT_EQ(image->undoManager()->undoCount(), before + 1);
    layer->endTransforming();
}

}  // namespace
