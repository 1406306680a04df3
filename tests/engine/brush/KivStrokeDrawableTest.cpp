/*
 * Draws round dabs into a stroke drawable and compares the half-float pixels it holds, the
 * composite and the layer with pictures computed in the test. Most tests take the same road:
 * attachedLayer, drawableOn, drawStrokeArray with real or predicted dabs, then blit to move the
 * paint into the layer as an undo step. The fixtures share the image, its undo manager and its
 * notification center, so the order of draw, commit and undo calls matters within a test. Later
 * tests pair two drawables, one fresh and one already used, to show that nothing kept from an
 * earlier call changes the next one.
 */
#include "DrawableTestSupport.h"
#include "KernelTestSupport.h"

#include "engine/brush/KivBlurSharpenDrawable.h"
#include "engine/brush/KivCloneDrawable.h"
#include "engine/document/KivCanvas.h"
#include "engine/document/KivCanvasView.h"
#include "engine/document/KivSelectable.h"
#include "engine/graph/KivDrawFinalizeDoubleBrushOperation.h"
#include "engine/graph/KivDrawFinalizeOperation.h"
#include "engine/graph/KivParameterKey.h"
#include "engine/graph/KivTiledBufferOperations.h"
#include "engine/properties/KivProperties.h"
#include "engine/properties/NSUndoManagerDetails.h"
#include "engine/storage/KivUnimplementedMethodError.h"
#include "platform/NotificationCenter.h"
#include "platform/UndoManager.h"

#include <functional>

namespace {

// The counters belong to the fixture object, which gtest builds anew for each test, so they start
// at zero. They stay at zero until observeStrokes is called, which lets a test lay preparatory
// dabs uncounted.
class KivStrokeDrawableTest : public DrawableTest {
protected:
    // Counts the stroke notifications of the document, by their blit flag.
    void observeStrokes() {
        // The fixture registers itself as the observer, and the handler captures this. TearDown
        // therefore has to remove it, or a later post would run the handler on a destroyed
        // fixture.
        image->notificationCenter()->addObserver(
            this, KivDrawable3::StrokeDidDrawNotification, nullptr, [this](const Notification& note) {
                (note.object().toMap().value(QStringLiteral("blit")).toBool() ? blitPosts : drawPosts)++;
            });
    }
    void TearDown() override {
        // The observer goes before the base class tears down, while image can still be reached.
        // The check covers a set-up that ended without an image.
        if (image) image->notificationCenter()->removeObserver(this);
        DrawableTest::TearDown();
    }

    int drawPosts = 0;
    int blitPosts = 0;
};

// The round dabs of a short stroke: overlapping, one across the first tile
// edge and one over the corner where four tiles meet.
const std::vector<RoundDab> kStroke = {
    {100, 100, 64, 0.7, {1, 0, 0}},
    {130, 110, 64, 0.7, {1, 0, 0}},
    {480, 300, 64, 1.0, {0.2, 0.4, 1}},
    {490, 494, 40, 0.9, {0, 1, 0}},
};
// Reaches from 90 to 560 both ways, so it holds the four dabs whole with a blank rim and takes in
// the tile edges at 512. The rightmost dab ends at 480 + 64 = 544.
const CGRect kArea = CGRectMake(90, 90, 470, 470);

// The two flags choose how the dabs are drawn, not what comes out: the four cases are held to the
// same expected pictures.
struct DrawingCase {
    const char* name;
    bool framebufferReads;
    bool sorted;
};

class KivStrokeDrawableDrawingTest : public KivStrokeDrawableTest,
                                     public ::testing::WithParamInterface<DrawingCase> {};

// The milestone road: dabs drawn into the drawable, shown in the composite,
// committed into the layer as one undo step, and undone.
TEST_P(KivStrokeDrawableDrawingTest, DabsAreShownThenCommittedAsOneUndoStep) {
    const auto layer = attachedLayer();
    const auto drawable = drawableOn(layer);
    ASSERT_TRUE(drawable);
    // Both switches are set before the first dab, so the whole stroke is drawn in one manner.
    drawable->setFramebufferReads(GetParam().framebufferReads);
    drawable->sortedDrawing = GetParam().sorted;
    observeStrokes();

    // The flags after the dabs are, in order: draw with the second tip, post the notification now,
    // and treat the dabs as predicted. The tests below vary them one at a time.
    drawable->drawStrokeArray(dabs(kStroke), false, true, false);
    const auto expected = toBytes(referenceStroke(kArea, kStroke));
    EXPECT_TRUE(picturesNear(drawnBytes(*drawable, kArea), expected, kArea));
    // The post belongs to the call, not to the dab: four dabs in one array make one notification.
    EXPECT_EQ(drawPosts, 1);
    // Spans 90 to 290 across and 90 to 210 down, which holds the first two dabs whole and stays
    // clear of the tile edge at 512.
    const CGRect inFirstTile = CGRectMake(90, 90, 200, 120);
    EXPECT_TRUE(picturesNear(compositeBytes(inFirstTile), toBytes(referenceStroke(inFirstTile, kStroke)), inFirstTile));
    // The first two dabs touch one tile, the third spans x 480 to 544 and adds the tile to its
    // right, and the last covers the corner at 512, 512 and adds the two below. That makes four
    // storages to commit.
    EXPECT_EQ(drawable->mergerContentStoragesToBlit()->size(), 4u);

    // The reason has to be set before the commit, which takes it as the title of the undo step
    // checked below.
    layer->setBlitReason(QStringLiteral("Paint"));
    drawable->blit();
    EXPECT_EQ(blitPosts, 1);
    // The commit ran inside blit here, so nothing is left owing. The test with a canvas view
    // further down shows the deferred case.
    EXPECT_FALSE(drawable->blitPending());
    EXPECT_TRUE(picturesNear(layerBytes(*layer, kArea), expected, kArea));
    // An empty list of dabs gives a blank reference, and the tolerance of 0 demands that the
    // commit leaves no trace in the drawable.
    EXPECT_TRUE(picturesNear(drawnBytes(*drawable, kArea), toBytes(referenceStroke(kArea, {})), kArea, 0));
    // The paint has moved from the drawable to the layer, and the composite must look the same as
    // before. Paint left in both places would show twice where it is translucent.
    EXPECT_TRUE(picturesNear(compositeBytes(inFirstTile), toBytes(referenceStroke(inFirstTile, kStroke)), inFirstTile));
    // After the commit the drawable counts as being before its first stroke again, ready for the
    // next one.
    EXPECT_TRUE(drawable->firstStroke());
    ASSERT_EQ(image->undoManager()->undoCount(), 1u);
    EXPECT_EQ(undoTitle(*image->undoManager()), QStringLiteral("Paint"));

    image->undoManager()->undo();
    // Undo is held to an exact blank, because it must bring back the old content and not merely
    // something close to it.
    EXPECT_TRUE(picturesNear(layerBytes(*layer, kArea), toBytes(referenceStroke(kArea, {})), kArea, 0));
    image->undoManager()->redo();
    EXPECT_TRUE(picturesNear(layerBytes(*layer, kArea), expected, kArea));
}

// Runs the test for the four combinations of the two flags. The name becomes part of the test's
// name, where gtest accepts letters, digits and underscores, hence the run-together words.
INSTANTIATE_TEST_SUITE_P(Roads, KivStrokeDrawableDrawingTest,
                         ::testing::Values(DrawingCase{"FramebufferReadsTileOrder", true, true},
                                           DrawingCase{"FramebufferReadsPlainOrder", true, false},
                                           DrawingCase{"TileCopiesTileOrder", false, true},
                                           DrawingCase{"TileCopiesPlainOrder", false, false}),
                         [](const auto& info) { return std::string(info.param.name); });

// With a selection the stroke shows and is committed only inside it.
TEST_F(KivStrokeDrawableTest, ASelectionLimitsTheStrokeToItsInside) {
    const auto layer = attachedLayer();
    const auto mask = KivSelectable::initWithImage(image);
    image->setSelectable(mask);
    // Registration is off while the rectangle is selected, so that the selection does not become
    // an undo step of its own.
    image->undoManager()->disableUndoRegistration();
    // The selection ends at x = 120, which cuts through the dab spanning 90 to 154.
    mask->selectRectangle(CGRectMake(0, 0, 120, 600));
    image->undoManager()->enableUndoRegistration();
    image->invalidateGraph();
    const auto drawable = drawableOn(layer);
    const std::vector<RoundDab> stroke = {{90, 100, 64, 1.0, {0, 0.5, 1}}};
    drawable->drawStrokeArray(dabs(stroke), false, true, false);

    // The area begins at x = 80, so the selection's edge at 120 falls on its column 40.
    const CGRect area = CGRectMake(80, 90, 90, 80);
    auto inside = referenceStroke(area, stroke);
    // Blanks columns 40 to 89 of each row, the part outside the selection. Rows are 90 pixels
    // wide, so the first pixel cleared in row 2 has index 2 * 90 + 40 = 220.
    for (int y = 0; y < 80; ++y)
        for (int x = 40; x < 90; ++x) inside[std::size_t(y * 90 + x)] = Straight{0, 0, 0, 0};
    // The drawable itself keeps the whole dab. The selection is applied on the way to the
    // composite and on the way into the layer, so a change that masks the dabs as they are drawn
    // fails here.
    EXPECT_TRUE(picturesNear(drawnBytes(*drawable, area), toBytes(referenceStroke(area, stroke)), area));
    EXPECT_TRUE(picturesNear(compositeBytes(area), toBytes(inside), area));
    drawable->blit();
    EXPECT_TRUE(picturesNear(layerBytes(*layer, area), toBytes(inside), area));
    // The image lets go of the mask before the mask is cleaned up, so it does not hold a selection
    // whose resources are gone.
    image->setSelectable(nullptr);
    mask->cleanup();
}

TEST_F(KivStrokeDrawableTest, ALayerOffTheTileGridIsCommittedThroughCopiesOfItsTiles) {
    const auto layer = attachedLayer();
    layer->setOrigin(CGPointMake(100, 50));
    // Guards the premise: with no offset the layer would lie on the document's tile grid and the
    // test would pass without reaching the case it is for.
    ASSERT_NE(layer->offsetToDocumentTopLeftCornerInDocumentSpace().x, 0);
    const auto drawable = drawableOn(layer);
    // Both dabs cross the document's tile edge at y = 512, spanning 480 to 544 and 500 to 564, and
    // they overlap, so the commit has to join pieces from several tiles without a seam.
    const std::vector<RoundDab> stroke = {{560, 480, 64, 0.9, {1, 0.5, 0}}, {590, 500, 64, 0.9, {1, 0.5, 0}}};
    drawable->drawStrokeArray(dabs(stroke), false, true, false);
    drawable->blit();
    const CGRect area = CGRectMake(550, 470, 120, 100);
    EXPECT_TRUE(picturesNear(layerBytes(*layer, area), toBytes(referenceStroke(area, stroke)), area));
    image->undoManager()->undo();
    // The undo must restore the layer's tiles exactly, although the commit wrote to them by way of
    // copies.
    EXPECT_TRUE(picturesNear(layerBytes(*layer, area), toBytes(referenceStroke(area, {})), area, 0));
}

TEST_F(KivStrokeDrawableTest, TheTransparencyLockReachesTheMergeAtTheNextUpdate) {
    const auto layer = attachedLayer();
    const auto drawable = drawableOn(layer);
    // Brings the graph up to date first, so that the 0 read next is the merge's settled value and
    // the later 1 can come only from the property.
    image->updateGraphIfNecessary();
    EXPECT_EQ(drawable->mergeNode()->operation()->parameter(KivParameterKey::lockAlpha).intValue(), 0);
    layer->properties()->setBool(true, QStringLiteral("lockTransparency"));
    // The property travels to the merge with this update and needs no dab to be drawn.
    image->updateGraphIfNecessary();
    EXPECT_EQ(drawable->mergeNode()->operation()->parameter(KivParameterKey::lockAlpha).intValue(), 1);
}

// The stroke's opacity reaches the merge with each call, also after something
// else wrote over it, replaced the merge's parameters or shares them, and
// after the opacity changed between calls.
TEST_F(KivStrokeDrawableTest, TheMergeHoldsTheStrokesOpacityAtEachCall) {
    const auto layer = attachedLayer();
    const auto drawable = drawableOn(layer);
    drawable->setPaintOpacity(0.6f);
    drawable->drawStrokeArray(dabs({kStroke[0]}), false, true, false);
    // The operation is fetched once and read throughout. Drawing must therefore write the opacity
    // into this same operation, as a new one put in the node would leave the value read here
    // stale.
    const auto merge = drawable->mergeNode()->operation();
    ASSERT_TRUE(merge);
    const auto alpha = [&] { return merge->parameter(KivParameterKey::inputAlpha).floatValue(); };
    EXPECT_EQ(alpha(), 0.6f);
    // Declared outside the list so that the second holder of the dictionary lives on after its
    // case has run. The last case thus still works on shared parameters.
    std::shared_ptr<KivParameterDictionary> shared;
    // The cases run in this order on one drawable and build on each other. Each spoils the merge's
    // opacity or changes the wanted one, and the next call has to put it right.
    const std::vector<std::pair<const char*, std::function<void()>>> disturbances = {
        {"written over", [&] { merge->setParameter(KivParameterValue(0.25f), KivParameterKey::inputAlpha); }},
        {"replaced", [&] { merge->setParameters(std::make_shared<KivParameterDictionary>()); }},
        {"shared and written through the other holder",
         [&] {
             // Taking the dictionary itself and writing into it goes past the operation's setter,
             // so a check that relies on the setter being called would miss this change.
             shared = merge->parametersObject();
             shared->insert(KivParameterKey::inputAlpha, KivParameterValue(0.125f));
         }},
        {"opacity changed", [&] { drawable->setPaintOpacity(0.3f); }},
    };
    for (const auto& [name, disturb] : disturbances) {
        SCOPED_TRACE(name);
        disturb();
        drawable->drawStrokeArray(dabs({kStroke[1]}), false, true, false);
        // Compared with the drawable's current opacity: 0.6 in the first three cases, 0.3 once the
        // last one has changed it.
        EXPECT_EQ(alpha(), drawable->paintOpacity());
    }
}

// An operation that reads around its dab draws through a margin, also across
// tile edges; predicted dabs are not drawn with it, yet the canvas is told.
TEST_F(KivStrokeDrawableTest, DabsThatReadAroundThemDrawThroughAMargin) {
    const auto layer = attachedLayer();
    const auto drawable = drawableOn(layer);
    // Lays red from x = 470 to 534 and blue on top from 500 to 524, both across the tile edge at
    // 512, so that the blur has colour steps to smooth on either side of it.
    drawable->drawStrokeArray(dabs({{470, 90, 64, 1.0, {1, 0, 0}}, {500, 120, 24, 1.0, {0, 0, 1}}}), false, true, false);
    const CGRect area = CGRectMake(480, 100, 60, 60);
    // Copies the pixels before the blur, with one extra pixel on each side, because the expected
    // value at the rim of the area needs neighbours outside it.
    const auto copy = drawable->contentBuffer()->bufferInLevel(1)->getRAMStorageWithRect(CGRectInset(area, -1, -1));
    const auto raw = pixelsOf(*copy);
    // The bytes are already held in raw, so the storage can be released here.
    copy->cleanup();
    // The copy is 60 + 2 = 62 pixels wide, the row length that the index in the reader below
    // relies on.
    const int side = int(area.size.width) + 2;
    // Reads one pixel as four half floats of two bytes each. Pixel (1, 1) starts at byte (62 + 1)
    // * 4 * 2 = 504.
    const auto at = [&](int x, int y) {
        Straight p{};
        for (std::size_t c = 0; c < 4; ++c) {
            qfloat16 value;
            // Copies the two bytes instead of casting the pointer, since the byte buffer gives no
            // promise of alignment for qfloat16.
            std::memcpy(static_cast<void*>(&value), raw.data() + (std::size_t(y * side + x) * 4 + c) * 2, 2);
            p[c] = double(float(value));
        }
        return p;
    };

    // Switched on after the coloured dabs are down, so that those are painted and only what
    // follows reads around itself.
    drawable->blurs = true;
    // Observing starts here, so the post of the painting call above is not counted.
    observeStrokes();
    const RoundDab blur{490, 110, 40, 0.5};
    drawable->drawStrokeArray(dabs({blur}), false, true, true);
    // The predicted dab is left undrawn, but the post still goes out. The picture checked at the
    // end allows for one blur, the one of the real call that follows.
    EXPECT_EQ(drawPosts, 1);
    drawable->drawStrokeArray(dabs({blur}), false, true, false);

    // The weight of the centre pixel against 1 for each of its eight neighbours. At strength 0.5
    // it is 64 - 31.875 = 32.125, so the weights add up to 40.125; a higher strength lowers it
    // towards 0.25 and blurs more.
    const double w = 64 + 0.5 * (0.25 - 64);
    const auto coverage = discCoverage(blur.diameter);
    std::vector<Straight> expected;
    for (int y = 0; y < 60; ++y)
        for (int x = 0; x < 60; ++x) {
            // The copy starts one pixel outside the area, hence the + 1: pixel (0, 0) of the area
            // is pixel (1, 1) of the copy.
            const Straight b = at(x + 1, y + 1);
            // Turns area coordinates into coordinates within the dab. For x = 10 and y = 10 this
            // gives 10 + 480 - 490 = 0 and 10 + 100 - 110 = 0, the dab's first pixel.
            const int dx = x + 480 - blur.x, dy = y + 100 - blur.y;
            const bool inside = dx >= 0 && dy >= 0 && dx < blur.diameter && dy < blur.diameter;
            // Coverage is stored row by row as 0 to 255. Outside the dab t is 0, and the formulas
            // below then give back the old pixel.
            const double t = inside ? coverage[std::size_t(dy * blur.diameter + dx)] / 255.0 : 0;
            Straight sum{0, 0, 0, 0};
            for (int ny = -1; ny <= 1; ++ny)
                for (int nx = -1; nx <= 1; ++nx) {
                    const Straight p = at(x + 1 + nx, y + 1 + ny);
                    const double weight = nx == 0 && ny == 0 ? w : 1;
                    // Colours are weighted by their alpha, so that a transparent neighbour lowers
                    // the alpha of the result without tinting it.
                    for (std::size_t c = 0; c < 3; ++c) sum[c] += weight * p[c] * p[3];
                    sum[3] += weight * p[3];
                }
            // Mixes the old alpha with the weighted mean by coverage. With t = 1 and one of the
            // eight neighbours transparent among opaque pixels, the result is 39.125 / 40.125,
            // about 0.975.
            const double alpha = b[3] * (1 - t) + sum[3] / (w + 8) * t;
            Straight out{0, 0, 0, alpha};
            // Divides the alpha out again, as the expected pixels are straight colours. Where the
            // alpha is 0 the old colour is kept, which avoids dividing by zero.
            for (std::size_t c = 0; c < 3; ++c)
                out[c] = alpha > 0 ? (b[c] * b[3] * (1 - t) + sum[c] / (w + 8) * t) / alpha : b[c];
            expected.push_back(out);
        }
    EXPECT_TRUE(picturesNear(drawnBytes(*drawable, area), toBytes(expected), area));
}

// A finalize node colours the coverage the dabs lay; a second tip's coverage,
// drawn into the aux drawable, then multiplies it.
TEST_F(KivStrokeDrawableTest, TheFinalizeNodeColoursTheStrokeAndCombinesTheSecondTip) {
    const auto layer = attachedLayer();
    const auto drawable = drawableOn(layer);
    // Set before the first dab, so that the stroke is built with the finalize node from its start.
    drawable->finalizes = true;
    const std::vector<RoundDab> stroke = {{100, 100, 64, 0.8, {0, 0.6, 0.2}}};
    drawable->drawStrokeArray(dabs(stroke), false, true, false);
    const CGRect area = CGRectMake(96, 96, 72, 72);
    EXPECT_TRUE(picturesNear(compositeBytes(area), toBytes(referenceStroke(area, stroke)), area));
    EXPECT_TRUE(KivOperationClassRef::of<KivDrawFinalizeOperation>().isClassOf(drawable->finalizeNode()->operation()));
    // Commits the single-tip stroke, so the two-tip stroke starts in an empty drawable and lies
    // over known paint in the layer.
    drawable->blit();

    drawable->setPaintDualBrush(true);
    // The first tip is drawn without a post. The call for the second tip completes the pair and
    // posts for both.
    drawable->drawStrokeArray(dabs(stroke), false, false, false);
    // Spans 112 to 152 within the first dab's 100 to 164, and both are centred on 132, 132. The
    // second tip therefore trims the stroke to the smaller disc.
    const std::vector<RoundDab> second = {{112, 112, 40, 1.0, {0, 0.6, 0.2}}};
    drawable->drawStrokeArray(dabs(second), true, true, false);
    // Turning on the second tip must exchange the node's operation, not just set a parameter on
    // the one used before.
    EXPECT_TRUE(
        KivOperationClassRef::of<KivDrawFinalizeDoubleBrushOperation>().isClassOf(drawable->finalizeNode()->operation()));
    const auto painted = referenceStroke(area, stroke);
    const auto tip = referenceStroke(area, second);
    std::vector<Straight> expected;
    for (std::size_t i = 0; i < painted.size(); ++i) {
        // The coverages multiply: where both discs are full this is 0.8 * 1.0 = 0.8, and outside
        // the smaller disc it is 0, whatever the first tip laid there.
        const double a = painted[i][3] * tip[i][3];
        expected.push_back(a > 0 ? Straight{0, 0.6, 0.2, a} : Straight{0, 0, 0, 0});
    }
    // The committed first stroke lies under the second.
    std::vector<Straight> over;
    for (std::size_t i = 0; i < expected.size(); ++i) {
        const Straight& b = painted[i];
        const Straight& t = expected[i];
        // Ordinary source-over with the new stroke on top. Where both strokes have alpha 0.8 the
        // result is 0.8 + 0.2 * 0.8 = 0.96.
        const double a = b[3] + (1 - b[3]) * t[3];
        Straight out{0, 0, 0, a};
        for (std::size_t c = 0; c < 3; ++c) out[c] = a > 0 ? (b[c] * b[3] * (1 - t[3]) + t[c] * t[3]) / a : 0;
        over.push_back(out);
    }
    EXPECT_TRUE(picturesNear(compositeBytes(area), toBytes(over), area, 2));
}

TEST_F(KivStrokeDrawableTest, PredictedDabsLeaveOnlyTheRealOnes) {
    const auto layer = attachedLayer();
    const auto drawable = drawableOn(layer);
    // The two dabs lie in different tiles, the second beyond x = 512, where no real dab is drawn.
    // Withdrawing them has to empty that tile as well.
    const std::vector<RoundDab> predicted = {{300, 200, 48, 1.0, {0, 1, 0}}, {600, 200, 48, 1.0, {0, 1, 0}}};
    const std::vector<RoundDab> real = {{100, 100, 40, 0.8, {1, 0, 0}}};
    const CGRect area = CGRectMake(0, 0, 700, 300);

    drawable->drawStrokeArray(dabs(real), false, true, false);
    drawable->drawStrokeArray(dabs(predicted), false, true, true);
    std::vector<RoundDab> both = real;
    both.insert(both.end(), predicted.begin(), predicted.end());
    // Predicted dabs do show while they last, together with the real paint.
    EXPECT_TRUE(picturesNear(drawnBytes(*drawable, area), toBytes(referenceStroke(area, both)), area));

    // A second prediction first withdraws the first.
    drawable->drawStrokeArray(dabs({{350, 150, 48, 1.0, {0, 0, 1}}}), false, true, true);
    // The first prediction is left out here. Its green dab ends at x = 348 and the new one begins
    // at 350, so any green left behind would stand uncovered.
    std::vector<RoundDab> second = real;
    second.push_back({350, 150, 48, 1.0, {0, 0, 1}});
    EXPECT_TRUE(picturesNear(drawnBytes(*drawable, area), toBytes(referenceStroke(area, second)), area));

    const std::vector<RoundDab> next = {{140, 100, 40, 0.8, {1, 0, 0}}};
    // The real call takes back the prediction before it lays its own dab, so the paint builds on
    // the real stroke alone.
    drawable->drawStrokeArray(dabs(next), false, true, false);
    std::vector<RoundDab> expected = real;
    expected.insert(expected.end(), next.begin(), next.end());
    EXPECT_TRUE(picturesNear(drawnBytes(*drawable, area), toBytes(referenceStroke(area, expected)), area));
    // A null rectangle means that no predicted paint is waiting to be withdrawn, so the next call
    // has nothing to restore.
    EXPECT_TRUE(CGRectIsNull(drawable->dirtyPredictedRect()));
}

TEST_F(KivStrokeDrawableTest, PredictedDabsAreWithdrawnByAnEmptyRealCallAndByTheCommit) {
    const auto layer = attachedLayer();
    const auto drawable = drawableOn(layer);
    const std::vector<RoundDab> real = {{100, 100, 40, 0.8, {1, 0, 0}}};
    const std::vector<RoundDab> predicted = {{200, 100, 40, 1.0, {0, 1, 0}}};
    const CGRect area = CGRectMake(0, 0, 300, 200);

    drawable->drawStrokeArray(dabs(real), false, true, false);
    drawable->drawStrokeArray(dabs(predicted), false, true, true);
    // An empty real call lays nothing, but still takes the prediction back. This is how a caller
    // drops predicted dabs without painting.
    drawable->drawStrokeArray({}, false, true, false);
    EXPECT_TRUE(picturesNear(drawnBytes(*drawable, area), toBytes(referenceStroke(area, real)), area));

    // Predicted paint never reaches the layer, and the restore after a commit
    // brings nothing of the committed stroke back.
    drawable->drawStrokeArray(dabs(predicted), false, true, true);
    // The prediction is still showing when the commit begins, so blit has to withdraw it before it
    // copies anything into the layer.
    drawable->blit();
    EXPECT_TRUE(picturesNear(layerBytes(*layer, area), toBytes(referenceStroke(area, real)), area));
    drawable->drawStrokeArray(dabs({{20, 20, 16, 1.0, {0, 0, 1}}}), false, true, false);
    // The reference holds the new blue dab alone. Tiles saved before the commit and put back now
    // would make the red dab at 100, 100 reappear.
    EXPECT_TRUE(picturesNear(drawnBytes(*drawable, area), toBytes(referenceStroke(area, {{20, 20, 16, 1.0, {0, 0, 1}}})),
                             area));
}

TEST_F(KivStrokeDrawableTest, AFullPoolStopsThePredictionInsteadOfLeavingPaintBehind) {
    // Five tiles of 512 make the width of 2560, and 1100 leaves room for two full rows, so ten
    // dabs can each have a tile.
    image->setSize(CGSizeMake(2560, 1100));
    const auto layer = attachedLayer();
    const auto drawable = drawableOn(layer);
    // Ten predicted dabs, each in a tile of its own: the pool saves nine tiles.
    std::vector<RoundDab> predicted;
    // Five dabs to a row: k = 7 gives column 2 and row 1, hence x = 2 * 512 + 100 = 1124 and y =
    // 512 + 100 = 612.
    for (int k = 0; k < 10; ++k) predicted.push_back({(k % 5) * 512 + 100, (k / 5) * 512 + 100, 32, 1.0, {0, 1, 0}});
    // Counts the dabs whose square differs from blank in any byte, so that faint remains count as
    // paint too.
    const auto painted = [&] {
        int count = 0;
        for (const auto& round : predicted) {
            const CGRect area = CGRectMake(round.x, round.y, 32, 32);
            if (drawnBytes(*drawable, area) != toBytes(referenceStroke(area, {}))) ++count;
        }
        return count;
    };
    drawable->drawStrokeArray(dabs(predicted), false, true, true);
    // A tile is saved before predicted paint goes into it. The tenth finds no room in the pool,
    // and its dab is skipped, since it could not be taken back later.
    EXPECT_EQ(painted(), 9);
    drawable->drawStrokeArray({}, false, true, false);
    // The nine tiles that were painted come back from their saved copies.
    EXPECT_EQ(painted(), 0);
}

TEST_F(KivStrokeDrawableTest, ABlitInADocumentOnScreenWaitsForTheCanvas) {
    // A view that has nothing but a size is enough for the document to count as being on screen.
    struct View : KivCanvasView {
        CGSize frameSize() const override { return CGSizeMake(800, 600); }
    };
    const auto canvas = KivCanvas::init(image->notificationCenter());
    canvas->setCanvasView(std::make_shared<View>());
    // The canvas is in place before the layer and the drawable are made, so the whole stroke
    // belongs to a document on screen.
    image->setCanvas(canvas);
    const auto layer = attachedLayer();
    const auto drawable = drawableOn(layer);
    drawable->drawStrokeArray(dabs({{10, 10, 16}}), false, true, false);
    layer->setBlitReason(QStringLiteral("Paint"));
    drawable->blit();
    // With a canvas, blit merely notes that a commit is owed. The layer has not changed yet, so
    // there is no undo step either.
    EXPECT_TRUE(drawable->blitPending());
    EXPECT_EQ(image->undoManager()->undoCount(), 0u);
    drawable->doBlit();
    // The first call carries out the owed commit; the second finds nothing owed and must not add
    // another step.
    drawable->doBlit();
    EXPECT_EQ(image->undoManager()->undoCount(), 1u);

    // A drawable removed with its commit owed commits first.
    drawable->drawStrokeArray(dabs({{40, 10, 16}}), false, true, false);
    layer->setBlitReason(QStringLiteral("Paint"));
    drawable->blit();
    // The paint is still in the drawable here and would be lost with it, so removing the drawable
    // carries out the commit first.
    layer->deleteDrawable();
    EXPECT_EQ(image->undoManager()->undoCount(), 2u);
    const CGRect area = CGRectMake(0, 0, 64, 32);
    // Both dabs must be in the layer: the one from the earlier commit and the one saved by the
    // removal.
    EXPECT_TRUE(picturesNear(layerBytes(*layer, area), toBytes(referenceStroke(area, {{10, 10, 16}, {40, 10, 16}})),
                             area));
}

TEST_F(KivStrokeDrawableTest, ACommitOfNothingStillRecordsItsStep) {
    // A white layer makes damage visible: a commit or undo that cleared a tile would change these
    // bytes.
    const auto layer = attachedLayer(Color::whiteColor());
    const auto drawable = drawableOn(layer);
    const CGRect area = CGRectMake(0, 0, 64, 64);
    const auto before = layerBytes(*layer, area);
    layer->setBlitReason(QStringLiteral("Smudge"));
    // Nothing was drawn, yet the step is recorded, so the number of undo steps follows the commits
    // and not whether there was paint.
    drawable->blit();
    ASSERT_EQ(image->undoManager()->undoCount(), 1u);
    EXPECT_EQ(undoTitle(*image->undoManager()), QStringLiteral("Smudge"));
    image->undoManager()->undo();
    EXPECT_EQ(layerBytes(*layer, area), before);
}

TEST_F(KivStrokeDrawableTest, OwedNotificationsAreSettledOnceAndPreviewsPostNone) {
    const auto layer = attachedLayer();
    const auto drawable = drawableOn(layer);
    observeStrokes();
    // The dab is drawn with the post held back, which leaves one notification owed.
    drawable->drawStrokeArray(dabs({{10, 10, 16}}), false, false, false);
    EXPECT_EQ(drawPosts, 0);
    // An empty call that also holds back its post leaves the debt standing.
    drawable->drawStrokeArray({}, false, false, false);
    EXPECT_EQ(drawPosts, 0);
    drawable->drawStrokeArray({}, false, true, false);
    // The call before this one paid the owed post although it had no dabs. This one has neither
    // dabs nor a debt, so the count stays at 1.
    drawable->drawStrokeArray({}, false, true, false);
    EXPECT_EQ(drawPosts, 1);

    image->setPreview(true);
    drawable->drawStrokeArray(dabs({{30, 10, 16}}), false, true, false);
    // The call asks for its post, but an image in preview sends none, so the count from before is
    // unchanged.
    EXPECT_EQ(drawPosts, 1);
}

TEST_F(KivStrokeDrawableTest, SymmetryMirrorsEveryDabAcrossTheAxis) {
    const auto layer = attachedLayer();
    const auto drawable = drawableOn(layer);
    const double W = image->size().width, H = image->size().height;
    const auto properties = image->properties();
    properties->setBool(true, QStringLiteral("symmEnabled"));
    // Both points have x = W / 2, so the axis runs vertically through the middle. A dab spanning x
    // to x + 24 is mirrored to W - x - 24 and keeps its y.
    properties->setFloat(float(W / 2), QStringLiteral("symmP1X"));
    properties->setFloat(0, QStringLiteral("symmP1Y"));
    properties->setFloat(float(W / 2), QStringLiteral("symmP2X"));
    properties->setFloat(float(H), QStringLiteral("symmP2Y"));

    const auto plain = dab({10, 40, 24});
    auto rotated = dab({10, 40, 24});
    // The corners span the same square as the plain dab, 10 to 34 by 40 to 64, but the list starts
    // at the right edge. The two dabs differ in how the tip is turned and not in where it lies.
    rotated->setRectPoints(KivPointList{{34, 40}, {34, 64}, {10, 40}, {10, 64}});
    // The property alone is not enough: until the drawable allows symmetry as well, the dab comes
    // back without a copy.
    EXPECT_EQ(drawable->strokesAfterApplyingSymmetryFromStrokes({plain}).size(), 1u);
    drawable->setSymmetryAllowed(true);
    for (const auto& stroke : {plain, rotated}) {
        const auto copies = drawable->strokesAfterApplyingSymmetryFromStrokes({stroke});
        ASSERT_EQ(copies.size(), 2u);
        // The original comes first and is the very same object, so its copy is drawn after it.
        EXPECT_EQ(copies[0], stroke);
        const CGRect mirrored = copies[1]->rect();
        EXPECT_DOUBLE_EQ(mirrored.origin.x, W - 10 - 24);
        EXPECT_DOUBLE_EQ(mirrored.origin.y, 40);
        // The copy carries corner points even if its original had just a rectangle, because a
        // rectangle cannot say that the tip is flipped.
        ASSERT_TRUE(copies[1]->rectPoints());
        EXPECT_TRUE(CGRectEqualToRect(KivPointsBoundingRect(*copies[1]->rectPoints()), mirrored));
        // The corners are mirrored too, so that the tip is drawn mirrored.
        const CGPoint firstCorner = (stroke->rectPoints() ? *stroke->rectPoints() : KivPointsFromRect(stroke->rect()))[0];
        // For the turned dab the first corner is at x = 34, so its mirror image has to be at W -
        // 34, still in first place.
        EXPECT_DOUBLE_EQ((*copies[1]->rectPoints())[0].x, W - firstCorner.x);
    }

    // Drawn, the mirrored half of an asymmetric dab pair matches the mirrored reference.
    drawable->drawStrokeArray(dabs({{100, 100, 32, 1.0, {1, 0, 0}}}), false, true, false);
    // The dab covers x from 100 to 132, so its mirror image begins at W - 132.
    const CGRect right = CGRectMake(W - 132, 100, 32, 32);
    EXPECT_TRUE(picturesNear(drawnBytes(*drawable, right),
                             toBytes(referenceStroke(right, {{int(W) - 132, 100, 32, 1.0, {1, 0, 0}}})), right));

    // With both points the same the copy lands on the dab.
    properties->setFloat(float(W / 2), QStringLiteral("symmP2X"));
    properties->setFloat(0, QStringLiteral("symmP2Y"));
    // The two points now coincide and give the axis no direction to mirror across. The copy still
    // has to come out with the dab's own rectangle.
    EXPECT_TRUE(CGRectEqualToRect(drawable->symmetryStrokesFromStroke(*plain)[0]->rect(), plain->rect()));
}

TEST_F(KivStrokeDrawableTest, CleanupTwiceIsHarmlessAndAbstractHooksRaise) {
    const auto layer = attachedLayer();
    const auto drawable = drawableOn(layer);
    drawable->drawStrokeArray(dabs({{10, 10, 16}}), false, true, false);
    drawable->cleanup();
    drawable->cleanup();
    // The layer still holds the drawable that was cleaned up by hand, so removing it must also
    // cope with one whose resources are gone.
    layer->deleteDrawable();

    // Overrides nothing, so the calls below reach the base class's own versions of the hooks.
    struct Bare : KivStrokeDrawable {};
    const auto bare = std::make_shared<Bare>();
    bare->initWithImage(image, layer, KivPixelFormat::RGBAHalf);
    EXPECT_THROW(bare->updateDrawOperationWithSecondBrush(false), KivUnimplementedMethodError);
    // The cast discards the result on purpose; the throw is what counts.
    EXPECT_THROW((void)bare->cleanAfterBlit(), KivUnimplementedMethodError);
    EXPECT_THROW((void)bare->selectionCutsCurrentContent(), KivUnimplementedMethodError);
    bare->cleanup();
}

// A drawable of each kind that lays its dabs through its draw operation's tip filtering.
struct FilteringCase {
    const char* name;
    // A plain function pointer, so that an instantiation of drawableOfKind can stand in the table
    // of cases.
    std::shared_ptr<KivStrokeDrawable> (*make)(const std::shared_ptr<KivLayer3>& layer);
    bool onTheCPU;
};

template <class Kind, int Mode>
std::shared_ptr<KivStrokeDrawable> drawableOfKind(const std::shared_ptr<KivLayer3>& layer) {
    // The layer creates the drawable itself from the class it is handed. The cast then yields null
    // if there is no drawable or it is of another kind, which the tests check before drawing.
    layer->addDrawableWithMode(Mode, KivDrawable3::drawableClass<Kind>());
    return std::dynamic_pointer_cast<KivStrokeDrawable>(layer->drawable());
}

class KivStrokeDrawableFilteringTest : public KernelTest, public ::testing::WithParamInterface<FilteringCase> {
protected:
    std::shared_ptr<KivStrokeDrawable> drawableOnStripes() {
        const auto drawable = GetParam().make(stripedLayer());
        // A failed creation is passed on as null, so that the test reports it through its
        // assertion instead of crashing here.
        if (drawable) drawable->setDabsOnTheCPU(GetParam().onTheCPU);
        return drawable;
    }
    // A dab whose tip falls between pixels, so that its filtering shows.
    std::shared_ptr<KivPaintStroke> offPixelDab(const RoundDab& round, bool hardEdges) {
        auto made = dab(round);
        // The half-pixel shift puts pixel centres between the tip's texels, where filtered and
        // unfiltered reads give different values. On whole pixels the two could agree and hide a
        // wrong filter.
        made->setRect(CGRectMake(round.x + 0.5, round.y + 0.5, round.diameter, round.diameter));
        made->setHardEdges(hardEdges);
        return made;
    }
};

// A hard-edged dab takes its tip unfiltered; the soft dab after it, in the
// same drawable, is laid exactly as in a drawable that never had a hard one.
TEST_P(KivStrokeDrawableFilteringTest, ASoftDabAfterAHardEdgedOneIsFilteredAsInAFreshDrawable) {
    const RoundDab hard{50, 50, 48, 1.0}, soft{130, 120, 48, 0.8};
    // Holds the soft dab, 130.5 to 178.5 across, and none of the hard one, which ends at 98.5. A
    // difference here can come only from state left behind by the hard dab.
    const CGRect area = CGRectMake(126, 116, 56, 56);
    const auto fresh = drawableOnStripes();
    ASSERT_TRUE(fresh);
    fresh->drawStrokeArray({offPixelDab(soft, false)}, false, true, false);
    const auto expected = drawnBytes(*fresh, area);

    const auto used = drawableOnStripes();
    ASSERT_TRUE(used);
    used->drawStrokeArray({offPixelDab(hard, true)}, false, true, false);
    used->drawStrokeArray({offPixelDab(soft, false)}, false, true, false);
    // Tolerance 0, since both drawables take the same steps for the soft dab and have no reason to
    // differ even by rounding.
    EXPECT_TRUE(picturesNear(drawnBytes(*used, area), expected, area, 0));
}

// Each kind runs twice, once with its dabs on the CPU and once without. The number beside a kind
// is the mode handed to addDrawableWithMode.
INSTANTIATE_TEST_SUITE_P(
    Kinds, KivStrokeDrawableFilteringTest,
    ::testing::Values(FilteringCase{"PaintPrograms", drawableOfKind<TestStrokeDrawable, 5>, false},
                      FilteringCase{"PaintOnTheCPU", drawableOfKind<TestStrokeDrawable, 5>, true},
                      FilteringCase{"BlurPrograms", drawableOfKind<KivBlurSharpenDrawable, 6>, false},
                      FilteringCase{"BlurOnTheCPU", drawableOfKind<KivBlurSharpenDrawable, 6>, true},
                      FilteringCase{"ClonePrograms", drawableOfKind<KivCloneDrawable, 8>, false},
                      FilteringCase{"CloneOnTheCPU", drawableOfKind<KivCloneDrawable, 8>, true}),
    [](const auto& info) { return std::string(info.param.name); });


// What a drawable reads of its draw operation's settings once is kept from
// call to call; a setting changed between two calls, whoever changes it and
// however, is seen by the second call's dabs as by a drawable that had it from
// the start.
struct SettingsChange {
    const char* name;
    // Done before the first call; then between the calls.
    void (*before)(TestStrokeDrawable& drawable, KivOperation2& other);
    // Takes the drawable, a second operation that may share its parameters, and the pattern's
    // storage. A case uses those it needs.
    void (*between)(TestStrokeDrawable& drawable, KivOperation2& other, const std::shared_ptr<KivStorage2>& pattern);
};

// A pattern for the dabs: its plane on the operation, and its parameters.
void patternPlaneInto(KivOperation2& operation, const std::shared_ptr<KivStorage2>& pattern) {
    // Sets the plane and its filtering, which are held by the operation itself and not in its
    // parameter dictionary. The parameters therefore have to be written separately.
    operation.setAuxStorage(pattern);
    operation.setAuxFiltering(GL_NEAREST);
}

const std::vector<std::pair<QString, KivParameterValue>>& patternParameters() {
    // One list for the cases that write through setParameter and the one that writes into the
    // dictionary, so that they differ in the way of writing and not in the values.
    static const std::vector<std::pair<QString, KivParameterValue>> parameters{
        {KivParameterKey::patternWidth, KivParameterValue(20.0)},
        {KivParameterKey::patternHeight, KivParameterValue(20.0)},
        {KivParameterKey::patternScale, KivParameterValue(1.0f)},
        {KivParameterKey::patternOpacity, KivParameterValue(1.0f)},
        {KivParameterKey::patternBlending, KivParameterValue(4)}};
    return parameters;
}

void patternParametersInto(KivOperation2& operation) {
    for (const auto& [key, value] : patternParameters()) operation.setParameter(value, key);
}

void noChange(TestStrokeDrawable&, KivOperation2&) {}

class KivStrokeDrawableSettingsTest : public KivStrokeDrawableTest,
                                      public ::testing::WithParamInterface<SettingsChange> {
protected:
    // A drawable on a layer of its own, laying its dabs on the CPU with the plain dab operation.
    std::shared_ptr<TestStrokeDrawable> cpuDrawable() {
        const auto drawable = drawableOn(attachedLayer());
        drawable->setDabsOnTheCPU(true);
        drawable->setFramebufferReads(false);
        // Sets up the draw operation now, after the two switches, because the cases reach into
        // drawOperation() before any dab has been drawn.
        drawable->updateDrawOperationWithSecondBrush(false);
        return drawable;
    }
};

TEST_P(KivStrokeDrawableSettingsTest, ASettingChangedBetweenCallsIsSeen) {
    const RoundDab first{100, 100, 40, 0.8}, second{300, 150, 40, 0.8};
    // Holds the second dab, 300 to 340 across, and none of the first, which ends at 140. The first
    // call can affect it only through what the drawable keeps.
    const CGRect area = CGRectMake(296, 146, 48, 48);
    const auto pattern = tip(20);
    // Another operation, for each drawable its own.
    const auto otherOfFresh = KivOperation2::createOperation(), otherOfUsed = KivOperation2::createOperation();
    // The second dab takes the pattern at full opacity where there is one.
    const auto secondDab = [&] {
        auto made = dab(second);
        made->setPatternEachStrokeOpacity(1.0f);
        return made;
    };

    // A drawable without the change, as a counter-check. If the change made no visible difference,
    // the final comparison would pass even with the change ignored.
    const auto unchanged = cpuDrawable();
    unchanged->drawStrokeArray({secondDab()}, false, true, false);

    const auto fresh = cpuDrawable();
    GetParam().before(*fresh, *otherOfFresh);
    // Here the change comes before any dab, so this drawable cannot have kept an older value. Its
    // picture is the standard for the used one.
    GetParam().between(*fresh, *otherOfFresh, pattern);
    fresh->drawStrokeArray({secondDab()}, false, true, false);
    const auto expected = drawnBytes(*fresh, area);
    // The change shows in the pixels.
    ASSERT_FALSE(picturesNear(drawnBytes(*unchanged, area), expected, area, 0));

    const auto used = cpuDrawable();
    // The used drawable needs an operation of its own: the one given to the fresh drawable may
    // already hold the pattern, and sharing it would bring the change in before the first call.
    GetParam().before(*used, *otherOfUsed);
    // This call makes the drawable read and keep its settings in their old state, which the change
    // that follows has to override.
    used->drawStrokeArray({dab(first)}, false, true, false);
    GetParam().between(*used, *otherOfUsed, pattern);
    used->drawStrokeArray({secondDab()}, false, true, false);
    EXPECT_TRUE(picturesNear(drawnBytes(*used, area), expected, area, 0));
}

// A call mixing hard-edged and soft dabs over a pattern whose plane is read
// unfiltered only where the dab's own filtering is too: each dab samples the
// pattern as it does laid in a call of its own, whichever comes first (the
// programs bind the pattern for each dab with that dab's filtering).
TEST_F(KivStrokeDrawableTest, EachDabOfACallSamplesThePatternWithItsOwnFiltering) {
    const RoundDab hard{100, 100, 40, 0.8}, soft{300, 150, 40, 0.8};
    const CGRect areas[] = {CGRectMake(96, 96, 48, 48), CGRectMake(296, 146, 48, 48)};
    // Levels that change from texel to texel, scaled so that texels fall between pixels.
    std::vector<uint8_t> levels(20 * 20);
    // Neighbours in a row differ by 37 modulo 251: 0, 37, 74 and so on, with i = 7 giving 259 -
    // 251 = 8. The remainder stays below 251 and so fits a byte.
    for (std::size_t i = 0; i < levels.size(); ++i) levels[i] = uint8_t(i * 37 % 251);
    const auto pattern = storageWithPixels(20, 20, KivPixelFormat::OneComponent8, levels, true);
    const auto dabOf = [&](const RoundDab& round, bool hardEdges) {
        auto made = dab(round);
        made->setHardEdges(hardEdges);
        made->setPatternEachStrokeOpacity(1.0f);
        return made;
    };
    for (const bool onTheCPU : {true, false})
        for (const bool hardFirst : {true, false}) {
            SCOPED_TRACE(std::string(onTheCPU ? "CPU loops" : "programs") + (hardFirst ? ", hard first" : ", soft first"));
            const auto patterned = [&] {
                const auto drawable = drawableOn(attachedLayer());
                drawable->setDabsOnTheCPU(onTheCPU);
                drawable->setFramebufferReads(false);
                drawable->updateDrawOperationWithSecondBrush(false);
                patternPlaneInto(*drawable->drawOperation(), pattern);
                patternParametersInto(*drawable->drawOperation());
                // Comes after patternParametersInto, which writes a scale of 1 and would undo this
                // value.
                drawable->drawOperation()->setParameter(KivParameterValue(0.7f), KivParameterKey::patternScale);
                return drawable;
            };
            KivStrokeDrawable::Dabs both{dabOf(hard, true), dabOf(soft, false)};
            // Swaps the order of drawing alone. The dabs keep their places, so the two areas fit
            // either order.
            if (!hardFirst) std::swap(both[0], both[1]);
            const auto alone = patterned();
            // One call per dab, so the filtering chosen for one dab cannot carry over to the other
            // within a call.
            for (const auto& each : both) alone->drawStrokeArray({each}, false, true, false);
            const auto mixed = patterned();
            mixed->drawStrokeArray(both, false, true, false);
            for (const CGRect area : areas)
                EXPECT_TRUE(picturesNear(drawnBytes(*mixed, area), drawnBytes(*alone, area), area, 0));
        }
    // Released after the last of the drawables has drawn with it.
    pattern->cleanup();
}

INSTANTIATE_TEST_SUITE_P(
    Changes, KivStrokeDrawableSettingsTest,
    ::testing::Values(
        SettingsChange{"TheDrawableWritesAnotherValue", noChange,
                       [](TestStrokeDrawable& drawable, KivOperation2&, const std::shared_ptr<KivStorage2>&) {
                           // Goes through the drawable's own flag, which changes what it writes to
                           // its operation. The pattern is not needed for this.
                           drawable.finalizes = true;
                       }},
        SettingsChange{"ASettingIsWrittenOnTheOperation", noChange,
                       [](TestStrokeDrawable& drawable, KivOperation2&, const std::shared_ptr<KivStorage2>& pattern) {
                           patternPlaneInto(*drawable.drawOperation(), pattern);
                           patternParametersInto(*drawable.drawOperation());
                       }},
        SettingsChange{"TheDictionaryIsWrittenInPlace", noChange,
                       [](TestStrokeDrawable& drawable, KivOperation2&, const std::shared_ptr<KivStorage2>& pattern) {
                           patternPlaneInto(*drawable.drawOperation(), pattern);
                           // Inserts straight into the dictionary, so the operation's setParameter
                           // is not called and cannot announce the change.
                           for (const auto& [key, value] : patternParameters())
                               drawable.drawOperation()->parameters().insert(key, value);
                       }},
        SettingsChange{"TheSharedDictionaryIsWrittenThroughAnotherOperation",
                       [](TestStrokeDrawable& drawable, KivOperation2& other) {
                           // From here on both operations hold the same dictionary, and the first
                           // call is already drawn with it.
                           drawable.drawOperation()->setParameters(other.parametersObject());
                       },
                       [](TestStrokeDrawable& drawable, KivOperation2& other, const std::shared_ptr<KivStorage2>& pattern) {
                           // The plane still has to go on the drawable's own operation, because
                           // the two share no more than their parameters.
                           patternPlaneInto(*drawable.drawOperation(), pattern);
                           patternParametersInto(other);
                       }},
        SettingsChange{"AnotherOperationOfTheSameClass", noChange,
                       [](TestStrokeDrawable& drawable, KivOperation2&, const std::shared_ptr<KivStorage2>& pattern) {
                           const auto replacement = KivDrawMonoOperation::createOperation();
                           // The replacement starts out with its own settings, so the tip
                           // filtering has to be given to it along with the pattern.
                           replacement->setFiltering(GL_LINEAR);
                           patternPlaneInto(*replacement, pattern);
                           patternParametersInto(*replacement);
                           // Handed over last, when it is fully set up. What was kept from the
                           // operation before it must not be used for the new one.
                           drawable.setDrawOperation(replacement);
                       }}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
