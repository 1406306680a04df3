/*
 * Drives the selection mask of a small document through shapes, combine modes, modify commands,
 * view modes, transforms and saving, and compares its bytes, undo titles and stored selection with
 * values worked out in the tests. The fixture installs fake selection tools as the shared
 * instance, which record what the selection asks of them. Typically a test brings the mask into a
 * known state with a selection command or write(), runs a command and reads the bytes back through
 * values(). Steps within a test share one mask and one undo manager, so their order matters.
 */
#include "DocumentGraphTest.h"

#include "engine/document/KivImage3.h"
#include "engine/document/KivImageSelect.h"
#include "engine/document/KivLayer3.h"
#include "engine/document/KivRootLayers.h"
#include "engine/document/KivSelectable.h"
#include "engine/graph/KivBucketFillOperation.h"
#include "engine/selection/KivSelectionMaskFilters.h"
#include "engine/selection/KivSelectionModifyProcessor.h"
#include "engine/selection/KivSelectionRenderer.h"
#include "engine/document/KivSelectionTools.h"
#include "engine/graph/KivNode3.h"
#include "engine/properties/NSUndoManagerDetails.h"
#include "engine/storage/KivMipmapBuffer.h"
#include "engine/storage/KivStorage2.h"
#include "engine/storage/KivTiledBuffer.h"
#include "platform/NotificationCenter.h"
#include "platform/UndoManager.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QTemporaryDir>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>
#include <vector>

namespace {

// Small enough for the reference loops below to visit every pair of pixels: a full mask is 192
// bytes. The even width lets the layer tests split the document into two halves of 8 columns.
constexpr int kWidth = 16;
constexpr int kHeight = 12;

// The rectangle and ellipse tools' handles as the selection asks for them.
class FakeTools : public KivSelectionTools {
public:
    QVariantMap editingHelpersDictionary() override { return current; }
    QVariantMap oldEditingHelpersDictionary() override { return before; }
    // Keeps each dictionary it is handed and also makes it current, so a test can check what a
    // redo brought back as well as what the tools now show.
    void setEditingHelpersWihDictionary(const QVariantMap& dictionary) override {
        restored.push_back(dictionary);
        current = dictionary;
    }
    void removeEditingHelpersIfExist() override {
        ++removals;
        current.clear();
    }
    // A free transform tool that opens the selection's transformation when it
    // is activated and ends it when it is left.
    bool activateFreeTransformOnSelection(bool) override {
        // Opening happens once: with the tool already active this returns true without starting a
        // second transformation. That holds even when refuseActivation is set, so a test of a
        // refusal must leave the tool first.
        if (!refuseActivation && !freeTransformActive) {
            freeTransformActive = true;
            if (const auto document = image.lock()) document->select()->startTransforming();
        }
        return freeTransformActive;
    }
    bool isFreeTransformToolActive() override { return freeTransformActive; }
    void rotate(double radians) override { turns.push_back(radians); }
    // A marker rather than an angle; it shares the list with the radians from rotate() and cannot
    // be mistaken for the quarter turn of about 1.57.
    void flipHorizontal() override { turns.push_back(100); }
    void setActiveToolToPrevious() override {
        // The flag drops before the transformation ends, so code reached from endTransforming()
        // already finds the tool inactive.
        freeTransformActive = false;
        ++returns;
        if (const auto document = image.lock()) document->select()->endTransforming();
    }

    QVariantMap current;
    QVariantMap before;
    std::vector<QVariantMap> restored;
    int removals = 0;
    // Weak, so the fake tools do not keep the document alive; the methods that need it do nothing
    // to the selection once it is gone.
    std::weak_ptr<KivImage3> image;
    bool refuseActivation = false;
    bool freeTransformActive = false;
    std::vector<double> turns;
    int returns = 0;
};

class KivSelectableTest : public DocumentGraphTest {
protected:
    KivSelectableTest() : DocumentGraphTest(CGSizeMake(kWidth, kHeight)) {}

    void SetUp() override {
        DocumentGraphTest::SetUp();
        tools = std::make_shared<FakeTools>();
        tools->image = image;
        KivSelectionTools::setShared(tools);
    }
    void TearDown() override {
        // The shared instance outlives a single test, so it is cleared here to keep one test's
        // tools, with their recorded calls, out of the next.
        KivSelectionTools::setShared(nullptr);
        DocumentGraphTest::TearDown();
    }

    KivSelectable& mask() { return *image->selectable(); }
    KivImageSelect& select() { return *image->select(); }

    // The mask's values, row by row over its rectangle.
    std::vector<uint8_t> values() {
        const auto copy = mask().getTiledBuffer()->getRAMStorageWithRect(CGRectInfinite);
        std::vector<uint8_t> result = pixelsOf(*copy);
        copy->cleanup();
        return result;
    }

    // Writes the values through the mask's own write cycle.
    void write(const std::vector<uint8_t>& pixels) {
        // The storage is fetched only after preSelect() and filled before postSelect(), which
        // closes the cycle. The vector must hold at least width × height bytes without padding;
        // rows are copied one by one because the storage's rows may be longer than its width.
        mask().preSelect();
        const auto& storage = mask().storage();
        for (int y = 0; y < storage->height(); ++y)
            std::memcpy(storage->data8() + y * storage->bytesPerRow(), pixels.data() + y * storage->width(),
                        size_t(storage->width()));
        mask().postSelect();
    }

    // A soft blob: a hard 5 × 4 block with a ramp of values around it.
    static std::vector<uint8_t> blob() {
        std::vector<uint8_t> pixels(kWidth * kHeight, 0);
        for (int y = 0; y < kHeight; ++y)
            for (int x = 0; x < kWidth; ++x) {
                // Distances to the block x 5..9, y 4..7, zero inside it. Each step away costs 70:
                // pixel (4, 4) gets 185, (3, 3) is three steps off and gets 45, and from four
                // steps on the value is clamped to 0. Only the block and pixels one step away
                // reach 128, so the blob has values on both sides of the selection threshold.
                const int dx = std::max({0, 5 - x, x - 9}), dy = std::max({0, 4 - y, y - 7});
                pixels[size_t(y * kWidth + x)] = static_cast<uint8_t>(std::max(0, 255 - 70 * (dx + dy)));
            }
        return pixels;
    }

    // A red layer under the selected one, whose left half is green at the alpha;
    // returns the red layer.
    std::shared_ptr<KivLayer3> redUnderHalfGreen(uint8_t alpha) {
        const auto bottom = KivLayer3::initWithImage(image, image->size(), Color::colorWithRed(1, 0, 0, 1));
        const auto top = KivLayer3::initWithImage(image);
        std::vector<uint8_t> half(kWidth / 2 * kHeight * 4);
        // The vector starts out zeroed, so setting two bytes per pixel gives pure green with the
        // wanted alpha. It covers columns 0 to 7; the top layer's right half keeps what the layer
        // was created with.
        for (size_t i = 0; i < half.size(); i += 4) half[i + 1] = 255, half[i + 3] = alpha;
        top->contentBuffer()->bufferInLevel(1)->loadRawBytes(half.data(), 5, CGSizeMake(kWidth / 2, kHeight),
                                                             kWidth / 2 * 4, 4, CGPointMake(0, 0));
        image->rootLayers()->attachMerger(bottom, 0);
        image->rootLayers()->attachMerger(top, 1);
        // Selecting the top layer is what separates the two kinds of sampling below: commands on
        // the selected layers see green alone, merged ones see the red beneath as well.
        top->select();
        image->updateActiveLayer();
        return bottom;
    }

    std::shared_ptr<FakeTools> tools;
};

TEST_F(KivSelectableTest, ANewDocumentHasAnEmptyMaskOfItsSizeOutOfTheGraph) {
    EXPECT_EQ(values(), std::vector<uint8_t>(kWidth * kHeight, 0));
    EXPECT_FALSE(select().hasSelection());
    EXPECT_EQ(mask().type(), QStringLiteral("selection"));
    image->updateGraphIfNecessary();
    EXPECT_FALSE(mask().nodesConnected());
    EXPECT_FALSE(mask().firstMipmapNode()->hasChild());
}

// Inside the outline means 128 or more; a mask of 127 everywhere selects nothing.
TEST_F(KivSelectableTest, ValuesBelow128AreNotSelected) {
    for (const uint8_t value : {uint8_t(127), uint8_t(128)}) {
        std::vector<uint8_t> pixels(kWidth * kHeight, 0);
        pixels[size_t(5 * kWidth + 7)] = value;
        write(pixels);
        const bool selected = value >= 128;
        EXPECT_EQ(select().hasSelection(), selected) << int(value);
        // The point is the centre of pixel (7, 5), the one written at index 87. The next check,
        // one pixel to the right, must fail for both values.
        EXPECT_EQ(select().isPixelSelectedAtLocation(CGPointMake(7.5, 5.5)), selected) << int(value);
        EXPECT_FALSE(select().isPixelSelectedAtLocation(CGPointMake(8.5, 5.5)));
        // One pixel inside: a square outline of four unit sides, one ant each
        // (all off the view here, with no canvas to show them).
        mask().getMarchingAntsForGroup(0);
        const auto& renderer = *mask().selectionRenderer();
        EXPECT_EQ(renderer.numberOfBoundarySegments(), selected ? 4 : 0) << int(value);
        int ants = 0;
        // Ants may be kept as original points or as out points, so both are added up over the
        // groups; the total must equal the number of boundary segments.
        for (int32_t g = 0; g < renderer.numberOfGroups(); ++g)
            ants += renderer.getNumOriginalPoints(g) + renderer.getNumOutPoints(g);
        EXPECT_EQ(ants, selected ? 4 : 0) << int(value);
    }
}

TEST_F(KivSelectableTest, ARectangleFromNothingUndoesToAStoredSelectionAndRedoesWithItsHandles) {
    const QVariantMap handles{{QStringLiteral("rect"), QStringLiteral("{{2, 3}, {5, 4}}")}};
    tools->current = handles;  // the tool's handles around the new rectangle
    int announcements = 0;
    // The callback refers to a local counter, so the observer has to be removed before the test
    // returns.
    NotificationCenter::defaultCenter()->addObserver(this, KivSelectable::Selection2ChangedNotification, nullptr,
                                                     [&](const Notification&) { ++announcements; });

    mask().selectRectangle(CGRectMake(2, 3, 5, 4));
    std::vector<uint8_t> rectangle(kWidth * kHeight, 0);
    for (int y = 3; y < 7; ++y)
        for (int x = 2; x < 7; ++x) rectangle[size_t(y * kWidth + x)] = 255;
    EXPECT_EQ(values(), rectangle);
    EXPECT_TRUE(select().hasSelection());
    EXPECT_EQ(undoTitle(*image->undoManager()), QStringLiteral("Select Rectangle"));
    EXPECT_EQ(announcements, 1);

    image->undoManager()->undo();
    EXPECT_EQ(values(), std::vector<uint8_t>(kWidth * kHeight, 0));
    EXPECT_FALSE(select().hasSelection());
    // Undoing the first selection does not discard it: the mask is empty, yet the rectangle is
    // kept for Reselect.
    EXPECT_TRUE(select().canReselect());
    EXPECT_EQ(tools->removals, 1);
    EXPECT_TRUE(tools->current.isEmpty());

    image->undoManager()->redo();
    EXPECT_EQ(values(), rectangle);
    EXPECT_TRUE(select().hasSelection());
    // An ASSERT, because back() on an empty vector is undefined.
    ASSERT_FALSE(tools->restored.empty());
    EXPECT_EQ(tools->restored.back(), handles);
    // The selection, its undo and its redo each announce at least once. More are allowed, whereas
    // the first command must announce exactly once.
    EXPECT_GE(announcements, 3);
    NotificationCenter::defaultCenter()->removeObserver(this);

    // The step can be undone again, back to nothing selected.
    image->undoManager()->undo();
    EXPECT_EQ(values(), std::vector<uint8_t>(kWidth * kHeight, 0));
}

TEST_F(KivSelectableTest, CombineModesMixTheShapeIntoTheMask) {
    mask().selectRectangle(CGRectMake(0, 0, 8, kHeight));
    struct Case {
        int64_t mode;
        uint8_t left, overlap, right;  // x 0..3, 4..7 and 8..11 after a rectangle over x 4..11
    };
    for (const Case& c : {Case{KivSelectionCombineModeAdd, 255, 255, 255}, Case{KivSelectionCombineModeSubtract, 255, 0, 0},
                          Case{KivSelectionCombineModeIntersect, 0, 255, 0}, Case{KivSelectionCombineModeNew, 0, 255, 255}}) {
        // Going back to New before the first rectangle gives each case the same start, x 0..7
        // selected, whatever the previous mode left behind.
        mask().setCombineMode(KivSelectionCombineModeNew);
        mask().selectRectangle(CGRectMake(0, 0, 8, kHeight));
        mask().setCombineMode(c.mode);
        mask().selectRectangle(CGRectMake(4, 0, 8, kHeight));
        const auto v = values();
        // The first row is sampled once in each zone. Subtract, for example, keeps 255 at x = 2,
        // clears the overlap at x = 6 and adds nothing at x = 10. Column 14 lies outside both
        // rectangles and stays 0 in every mode.
        EXPECT_EQ(v[2], c.left) << c.mode;
        EXPECT_EQ(v[6], c.overlap) << c.mode;
        EXPECT_EQ(v[10], c.right) << c.mode;
        EXPECT_EQ(v[14], 0) << c.mode;
    }
}

TEST_F(KivSelectableTest, InvertExpandAndFeatherMatchAReferenceOnASmallMask) {
    const std::vector<uint8_t> source = blob();

    write(source);
    mask().invert();
    std::vector<uint8_t> inverted(source.size());
    std::transform(source.begin(), source.end(), inverted.begin(), [](uint8_t v) { return uint8_t(255 - v); });
    EXPECT_EQ(values(), inverted);
    EXPECT_EQ(undoTitle(*image->undoManager()), QStringLiteral("Invert Selection"));

    // Expand: full within the radius of a selected pixel (128 or more), falling
    // to none over the next pixel; nothing beyond the mask.
    constexpr int kRadius = 2;
    // Each command starts again from the blob, so an error in one does not carry over into the
    // next reference.
    write(source);
    mask().expandWithRadius(kRadius);
    const auto grown = values();
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x) {
            double nearest = 1e9;
            for (int qy = 0; qy < kHeight; ++qy)
                for (int qx = 0; qx < kWidth; ++qx)
                    if (source[size_t(qy * kWidth + qx)] >= 128) nearest = std::min(nearest, std::hypot(qx - x, qy - y));
            // With radius 2, a distance of 2 gives 255, a distance of 3 gives 0, and the diagonal
            // step hypot(2, 1) ≈ 2.24 gives about 195. The tolerance of 1 below absorbs rounding.
            const double expected = 255 * std::clamp(kRadius + 1 - nearest, 0.0, 1.0);
            EXPECT_NEAR(grown[size_t(y * kWidth + x)], expected, 1) << x << ", " << y;
        }
    EXPECT_EQ(undoTitle(*image->undoManager()), QStringLiteral("Expand Selection"));

    // Feather: a Gaussian reaching 1/255 at radius + 1, zeros beyond the mask.
    write(source);
    mask().blurWithRadius(kRadius);
    const auto feathered = values();
    // Solves exp(−d² / 2σ²) = 1/255 for d = radius + 1. For radius 2 this is 9 / ln 255 ≈ 1.624.
    const double twoSigmaSquared = 2 * (kRadius + 1.0) * (kRadius + 1.0) / (2 * std::log(255.0));
    std::vector<double> weight;
    // Taking 1/255 off brings the curve to zero at radius + 1, where the kernel ends. The centre
    // weight stays exactly 1.
    for (int i = 0; i <= kRadius; ++i) weight.push_back(i == 0 ? 1 : std::exp(-i * i / twoSigmaSquared) - 1 / 255.0);
    double total = weight[0];
    for (int i = 1; i <= kRadius; ++i) total += 2 * weight[size_t(i)];
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x) {
            double sum = 0;
            for (int j = -kRadius; j <= kRadius; ++j)
                for (int i = -kRadius; i <= kRadius; ++i) {
                    const int sx = x + i, sy = y + j;
                    // Pixels outside add nothing, but the divisor below is still the full kernel,
                    // so the selection fades at the mask's edge: in the corner of a mask full of
                    // 255 the result would be about 134.
                    if (sx < 0 || sy < 0 || sx >= kWidth || sy >= kHeight) continue;
                    sum += weight[size_t(std::abs(i))] * weight[size_t(std::abs(j))] * source[size_t(sy * kWidth + sx)];
                }
            // The weights apply once per axis, so the sum is divided by the total twice. For
            // radius 2 the total is about 2.235 and its square about 5.
            EXPECT_NEAR(feathered[size_t(y * kWidth + x)], sum / (total * total), 1) << x << ", " << y;
        }
}

// The modify commands through the tile passes (forced, the renderer here being
// a software one): each changes the mask, undoes to exactly the values it
// found and redoes to what it made.
TEST_F(KivSelectableTest, TilePassCommandsUndoToTheExactMask) {
    // Set once for the whole loop, so all five commands take the tile passes.
    mask().selectionModifyProcessor()->setPixelLoopsOnTheCPU(false);
    const std::vector<uint8_t> source = blob();
    struct Command {
        const char* title;
        void (KivSelectable::*run)(int32_t);
    };
    for (const Command& command : {Command{"Expand Selection", &KivSelectable::expandWithRadius},
                                   Command{"Contract Selection", &KivSelectable::contractWithRadius},
                                   Command{"Border Selection", &KivSelectable::borderWithRadius},
                                   Command{"Smooth Selection", &KivSelectable::smoothWithRadius},
                                   Command{"Blur Selection", &KivSelectable::blurWithRadius}}) {
        SCOPED_TRACE(command.title);
        // Writing the blob anew also makes it the state the following undo must return to, not the
        // previous command's result.
        write(source);
        (mask().*command.run)(2);
        const std::vector<uint8_t> changed = values();
        // Without this check a command that did nothing would pass the undo and redo comparisons
        // below.
        EXPECT_NE(changed, source);
        EXPECT_EQ(undoTitle(*image->undoManager()), QString::fromLatin1(command.title));
        image->undoManager()->undo();
        EXPECT_EQ(values(), source);
        image->undoManager()->redo();
        EXPECT_EQ(values(), changed);
    }
}

// The documented curve of radius 2: three weights, 1, 0.5363 and 0.0813.
TEST_F(KivSelectableTest, FeatherWeightsFollowTheCurveOfTheRadius) {
    float sum = 0;
    const auto weights = KivGaussianWeights(2, &sum);
    ASSERT_EQ(weights.size(), 3u);
    EXPECT_FLOAT_EQ(weights[0], 1);
    EXPECT_NEAR(weights[1], 0.5363, 1e-4);
    EXPECT_NEAR(weights[2], 0.0813, 1e-4);
    // The sum covers one side without the centre: 0.5363 + 0.0813. The whole kernel's total is
    // therefore 1 + 2 × 0.6176, the 2.235 used by the feather reference.
    EXPECT_NEAR(sum, 0.6176, 1e-4);
}

TEST_F(KivSelectableTest, ModifyingKeepsTheStoredSelectionAndShapesDropIt) {
    mask().selectRectangle(CGRectMake(2, 2, 6, 6));
    const auto rectangle = values();
    select().deselect();
    EXPECT_TRUE(select().canReselect());
    select().reselect();
    EXPECT_EQ(values(), rectangle);
    // Reselect is offered only while the mask is empty, so this says nothing about whether a
    // stored selection exists; hasStoredSelection() below answers that.
    EXPECT_FALSE(select().canReselect());  // something is selected

    select().deselect();
    mask().expandWithRadius(1);  // on an empty mask: still nothing, the stored selection stays
    EXPECT_TRUE(mask().hasStoredSelection());
    // A new shape replaces the stored selection, unlike the expansion above, which leaves it
    // alone.
    mask().selectRectangle(CGRectMake(0, 0, 2, 2));
    EXPECT_FALSE(mask().hasStoredSelection());
}

TEST_F(KivSelectableTest, ReselectIsDisabledAfterACanvasResizeAndSelectsNothing) {
    mask().selectRectangle(CGRectMake(2, 2, 6, 6));
    select().deselect();
    ASSERT_TRUE(select().canReselect());

    image->setSize(CGSizeMake(kWidth + 8, kHeight));
    // Changing the document's size alone is not enough here; the mask is asked to follow before it
    // is examined.
    mask().updateSizeIfNecessary();
    EXPECT_FALSE(select().canReselect());
    // Called on the mask directly although canReselect() has just said no: the stored 16 × 12
    // selection must not land in the mask that is now 24 × 12.
    mask().reselect();
    const auto after = values();
    EXPECT_EQ(after.size(), size_t((kWidth + 8) * kHeight));
    EXPECT_TRUE(std::all_of(after.begin(), after.end(), [](uint8_t v) { return v == 0; }));
}

// An empty mask has no pixels to count: its share is 0, not a division by zero.
TEST_F(KivSelectableTest, PercentOfSelectedPixels) {
    EXPECT_EQ(mask().percentOfSelectedPixels(), 0.0f);
    mask().selectRectangle(CGRectMake(0, 0, 4, kHeight));
    // 4 of 16 columns at full height are 48 of 192 pixels.
    EXPECT_FLOAT_EQ(mask().percentOfSelectedPixels(), 0.25f);
    mask().setRectInDocumentSpace(CGRectMake(0, 0, 0, 0));
    const float share = mask().percentOfSelectedPixels();
    EXPECT_FALSE(std::isnan(share));
    EXPECT_EQ(share, 0.0f);
}

TEST_F(KivSelectableTest, ViewModesWireTheMaskBeforeTheDisplayOnlyWithASelection) {
    image->rootLayers()->attachMerger(KivLayer3::initWithImage(image, image->size(), Color::colorWithRed(0, 0, 1, 1)), 0);
    image->updateGraphIfNecessary();
    mask().setViewMode(KivSelectionViewModeQuickMask);
    // Choosing the mode marks the graph stale even though nothing is selected; whether the view
    // node joins is decided when the graph is rebuilt.
    EXPECT_TRUE(image->graphIsInvalid());
    image->updateGraphIfNecessary();
    // Nothing selected: the view node stays out of the graph.
    EXPECT_FALSE(mask().viewNode()->hasParent());

    mask().selectRectangle(CGRectMake(0, 0, 4, 4));
    image->updateGraphIfNecessary();
    EXPECT_TRUE(mask().viewNode()->hasParent());
    EXPECT_EQ(image->displayNode()->firstChild(), mask().viewNode());

    // The same mode again rebuilds nothing.
    image->updateGraphIfNecessary();
    // The graph has just been brought up to date, so if it were invalid after this line, this call
    // would be the cause.
    mask().setViewMode(KivSelectionViewModeQuickMask);
    EXPECT_FALSE(image->graphIsInvalid());

    select().showQuickMask();  // a toggle: back to the ants
    EXPECT_TRUE(select().isMarchingAntsVisible());
    image->updateGraphIfNecessary();
    EXPECT_FALSE(mask().viewNode()->hasParent());
}

TEST_F(KivSelectableTest, AlphaToSelectionTakesTheSelectedLayersAndKeepsTheCombineMode) {
    const auto bottom = redUnderHalfGreen(200);
    ASSERT_TRUE(select().canAlphaToSelection());

    select().alphaToSelectionNew();
    const auto v = values();
    // Pixel (2, 3) lies in the green half and takes that layer's alpha. The pixel at x = 14 in the
    // same row has only the red layer behind it.
    EXPECT_NEAR(v[size_t(3 * kWidth + 2)], 200, 1);
    EXPECT_EQ(v[size_t(3 * kWidth + kWidth - 2)], 0);  // the unselected bottom layer is left out
    EXPECT_EQ(undoTitle(*image->undoManager()), QStringLiteral("Alpha To Selection"));

    select().mergedAlphaToSelectionAdd();
    // The opaque red layer covers the whole document, so the merged alpha fills the mask.
    EXPECT_EQ(values(), std::vector<uint8_t>(kWidth * kHeight, 255));
    select().alphaToSelectionIntersect();
    EXPECT_EQ(mask().combineMode(), KivSelectionCombineModeIntersect);
    // Intersecting the full mask with the selected layer brings its alpha of 200 back, which shows
    // that the merged command has not changed which layers are sampled afterwards.
    EXPECT_NEAR(values()[size_t(3 * kWidth + 2)], 200, 1);
    // The layers show as before once the render is over.
    EXPECT_TRUE(bottom->isEnabled());
}

// The wand picks from the document's composite: the selected layers, or every
// layer when asked to sample them all.
TEST_F(KivSelectableTest, MagicWandSelectsTheColourRegionOfTheComposite) {
    redUnderHalfGreen(255);

    std::vector<uint8_t> left(kWidth * kHeight, 0), right(kWidth * kHeight, 0);
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x) (x < kWidth / 2 ? left : right)[size_t(y * kWidth + x)] = 255;
    // The last argument picks what is sampled: 2 takes every layer, so the region ends where green
    // meets red, and 1 takes the selected layer alone.
    mask().selectMagicWandAtPoint(CGPointMake(1.5, 1.5), 10, true, KivFillEdgeHard, 2);
    EXPECT_EQ(values(), left);
    EXPECT_EQ(undoTitle(*image->undoManager()), QStringLiteral("Magic Wand"));
    // The selected layer alone is transparent on the right.
    mask().selectMagicWandAtPoint(CGPointMake(kWidth - 1.5, 1.5), 10, true, KivFillEdgeHard, 1);
    EXPECT_EQ(values(), right);
    // The right half is still selected from the previous call, so adding the left one must fill
    // the mask.
    mask().setCombineMode(KivSelectionCombineModeAdd);
    mask().selectMagicWandAtPoint(CGPointMake(1.5, 1.5), 10, true, KivFillEdgeHard, 2);
    EXPECT_EQ(values(), std::vector<uint8_t>(kWidth * kHeight, 255));
}

TEST_F(KivSelectableTest, AOneStepTurnIsOneUndoStepUnlessATransformIsOpen) {
    mask().selectRectangle(CGRectMake(2, 2, 4, 4));
    // Counted after the rectangle, so the comparisons below measure the transform commands alone.
    const int steps = int(image->undoManager()->undoCount());

    select().transformRotate90Right();
    EXPECT_EQ(tools->turns, std::vector<double>{std::numbers::pi / 2});
    EXPECT_EQ(undoTitle(*image->undoManager()), QStringLiteral("Rotate 90° Right"));
    EXPECT_EQ(int(image->undoManager()->undoCount()), steps + 1);
    // The command activated the free transform itself, so it also has to hand back to the previous
    // tool; the flip below finds the tool already open and must not.
    EXPECT_EQ(tools->returns, 1);
    EXPECT_FALSE(select().isTransforming());

    // With the free transform open the flip only turns its handles.
    select().transform();
    ASSERT_TRUE(select().isTransforming());
    select().transformFlipHorizontal();
    EXPECT_EQ(tools->turns.back(), 100);
    EXPECT_EQ(int(image->undoManager()->undoCount()), steps + 1);
    EXPECT_EQ(tools->returns, 1);

    // A tool that cannot be activated leaves everything as it was.
    tools->setActiveToolToPrevious();
    // The tool was left on the line above because the fake still reports success while active,
    // refusal or not. With both in place the rotation finds no tool, so neither an undo step nor a
    // special transformation may remain.
    tools->refuseActivation = true;
    select().transformRotate180();
    EXPECT_EQ(int(image->undoManager()->undoCount()), steps + 1);
    EXPECT_FALSE(select().isSpecialTransforming());
}

// Nothing selected, nothing written: the package gets a "Selection" folder only
// for a selection.
TEST_F(KivSelectableTest, OnlyASelectionGoesIntoTheDocumentPackage) {
    QTemporaryDir package;
    const QUrl url = QUrl::fromLocalFile(package.path());
    Error error;
    // Having nothing to write counts as success, so saving a document without a selection does not
    // fail.
    EXPECT_TRUE(select().writeToURL(url, nullptr, &error));
    EXPECT_FALSE(QDir(package.path()).exists(QStringLiteral("Selection")));

    mask().selectRectangle(CGRectMake(1, 1, 3, 3));
    EXPECT_TRUE(select().writeToURL(url, nullptr, &error));
    EXPECT_TRUE(QDir(package.path()).exists(QStringLiteral("Selection")));
    EXPECT_EQ(select().dictionaryValue().value(QStringLiteral("type")).toString(), QStringLiteral("selection"));
}

TEST_F(KivSelectableTest, QuickMaskIsNotExportedAndComesBack) {
    select().showQuickMask();
    // Storing switches the view to the ants for the export and remembers that the quick mask was
    // on, which restoreQuickMask() then brings back.
    select().storeQuickMask();
    EXPECT_TRUE(select().isMarchingAntsVisible());
    select().restoreQuickMask();
    EXPECT_TRUE(select().isQuickMaskVisible());
}

}  // namespace
