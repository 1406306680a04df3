#include "engine/tools/KivCropTool.h"

#include "tests/engine/tools/DocumentToolTest.h"

#include "engine/document/KivGuidelines.h"
#include "engine/document/KivImageSelect.h"
#include "engine/document/KivSelectable.h"
#include "engine/properties/KivProperties.h"
#include "engine/tools/KivFilledRectangleHelper.h"
#include "engine/tools/KivLinesHelper.h"
#include "engine/tools/KivSelectShapeTool.h"
#include "platform/CGAffineTransform.h"
#include "platform/UndoManager.h"

#include <cmath>

namespace {

constexpr int W = 1000;
constexpr int H = 500;

// A pixel that differs from its neighbours, so that any shift shows.
std::array<uint8_t, 4> patternAt(int x, int y) {
    return {uint8_t(x % 251), uint8_t(y % 241), uint8_t((x * 7 + y * 3) % 256), 255};
}

// The crop tool on a 1000 × 500 document with one raster layer of a
// position-dependent pattern.
class KivCropToolTest : public DocumentToolTest<KivCropTool> {
protected:
    KivCropToolTest() : DocumentToolTest(CGSizeMake(W, H), CGSizeMake(W, H)) {}

    void addLayers() override {
        layer = addLayer(0);
        layer->properties()->setBool(true, "selected");
        image->updateActiveLayer();
    }
    // A new top layer with the pattern shifted by `shift` columns.
    std::shared_ptr<KivLayer3> addLayer(int shift) {
        return addLayerOf([shift](int x, int y) { return patternAt(x + shift, y); });
    }
    // A layer's own pixels over a rectangle, row by row.
    static std::vector<uint8_t> pixelsOf(KivLoadContentMerger& merger, CGRect rect) {
        const auto ram = merger.contentBuffer()->bufferInLevel(1)->getRAMStorageWithRect(rect);
        auto pixels = GraphTest::pixelsOf(*ram);
        ram->cleanup();
        return pixels;
    }
    void setOption(const QString& key, int value) { tool->properties()->setInteger(value, key); }
    int option(const QString& key) const { return tool->properties()->integerForKey(key); }

    void gesture(const std::vector<CGPoint>& points) { mouseGesture(*tool, view, points); }
    // Draws a rectangle from a to b in as many moves as given.
    void draw(CGPoint a, CGPoint b) { gesture({a, middle(a, b), b}); }
    static CGPoint middle(CGPoint a, CGPoint b) { return CGPoint{(a.x + b.x) / 2, (a.y + b.y) / 2}; }
    CGPoint corner(int index) const { return tool->cornerHelpers()[std::size_t(index)]->locationInDocumentSpace(); }
    CGPoint edge(int index) const { return tool->edgeHelpers()[std::size_t(index)]->locationInDocumentSpace(); }
    // Drags a handle by a document (and view) offset.
    void dragHandle(CGPoint from, CGPoint by) {
        gesture({from, CGPoint{from.x + by.x / 2, from.y + by.y / 2}, CGPoint{from.x + by.x, from.y + by.y}});
    }
    QString lastInfo() const { return infos.isEmpty() ? QString() : infos.back().value("text").toString(); }
    std::size_t steps() const { return image->undoManager()->undoCount(); }
};

void expectRect(CGRect actual, CGRect expected, double tolerance = 1e-9) {
    EXPECT_NEAR(actual.origin.x, expected.origin.x, tolerance);
    EXPECT_NEAR(actual.origin.y, expected.origin.y, tolerance);
    EXPECT_NEAR(actual.size.width, expected.size.width, tolerance);
    EXPECT_NEAR(actual.size.height, expected.size.height, tolerance);
}

TEST_F(KivCropToolTest, DrawingIsClampedToTheDocumentAndShowsSurroundThirdsAndInfo) {
    EXPECT_TRUE(tool->saveAllowed());
    // From left of the document to below it; the free corners land on whole pixels.
    draw({-20, 50.3}, {300.4, 800});
    ASSERT_TRUE(tool->cropRectExists());
    const CGRect rect = CGRectMake(0, 50, 300, 450);
    expectRect(tool->cropRect(), rect);
    EXPECT_EQ(option(KivCropTool::CropRectExistsKey), 1);
    EXPECT_FALSE(tool->saveAllowed());
    EXPECT_EQ(lastInfo(), QStringLiteral("X:0 Y:50 W:300 H:450"));
    EXPECT_EQ(option(KivCropTool::AspectXKey), 300);
    EXPECT_EQ(option(KivCropTool::AspectYKey), 450);

    // The surround: the document grown by a screen pixel, with the rectangle as its hole.
    expectRect(tool->darkAreaHelper()->rectangleBounds(), CGRectMake(-1, -1, W + 2, H + 2));
    expectRect(tool->darkAreaHelper()->rectangleHole(), rect);
    // Border, then the thirds.
    const std::vector<KivLinesHelper::Segment> lines{
        {{0, 50}, {300, 50}},   {{0, 500}, {300, 500}}, {{0, 50}, {0, 500}},    {{300, 50}, {300, 500}},
        {{0, 200}, {300, 200}}, {{0, 350}, {300, 350}}, {{100, 50}, {100, 500}}, {{200, 50}, {200, 500}}};
    ASSERT_EQ(tool->linesHelper()->linePoints().size(), lines.size());
    for (std::size_t i = 0; i < lines.size(); ++i) {
        SCOPED_TRACE(i);
        const auto& [p1, p2] = tool->linesHelper()->linePoints()[i];
        EXPECT_TRUE(CGPointEqualToPoint(p1, lines[i].first) && CGPointEqualToPoint(p2, lines[i].second))
            << p1.x << "," << p1.y << " " << p2.x << "," << p2.y;
    }
    // The edge handles sit on the middles, the centre probe in the middle.
    const CGPoint middles[5] = {{0, 275}, {300, 275}, {150, 50}, {150, 500}, {150, 275}};
    for (int i = 0; i < 5; ++i) EXPECT_TRUE(CGPointEqualToPoint(edge(i), middles[i])) << i;

    // A tap inside keeps it; one outside removes it and hides the info bar.
    gesture({{150, 300}});
    EXPECT_TRUE(tool->cropRectExists());
    gesture({{700, 300}});
    EXPECT_FALSE(tool->cropRectExists());
    EXPECT_TRUE(infos.back().isEmpty());
    EXPECT_EQ(option(KivCropTool::CropRectExistsKey), 0);
    EXPECT_TRUE(tool->saveAllowed());
    EXPECT_TRUE(tool->helpersArr().empty());

    // A rectangle that rounds to nothing wide is dropped when the gesture ends.
    draw({400, 100}, {400.3, 300});
    EXPECT_FALSE(tool->cropRectExists());
    EXPECT_TRUE(tool->helpersArr().empty());
}

TEST_F(KivCropToolTest, AFixedRatioFollowsTheNearerDiagonalAndStopsAtTheBorder) {
    setOption(KivCropTool::AspectRatioKey, 5);  // "3 : 2"
    EXPECT_EQ(option(KivCropTool::AspectXKey), 3);
    EXPECT_EQ(option(KivCropTool::AspectYKey), 2);
    struct Case {
        CGPoint to;
        CGRect expected;
        double tolerance;
    };
    for (const Case c : {Case{{400, 400}, CGRectMake(100, 100, 4500.0 / 13, 3000.0 / 13), 1e-6},
                         Case{{900, 700}, CGRectMake(100, 100, 600, 400), 1e-9},
                         // Up and left of the document: the pointer is held at (0, 0), nearer
                         // the falling diagonal, which is stopped by the left edge.
                         Case{{-50, -300}, CGRectMake(0, 100.0 / 3, 100, 200.0 / 3), 1e-9}}) {
        SCOPED_TRACE(testing::Message() << c.to.x << "," << c.to.y);
        draw({100, 100}, c.to);
        ASSERT_TRUE(tool->cropRectExists());
        expectRect(tool->cropRect(), c.expected, c.tolerance);
        tool->cancel();
    }
    // Off whole pixels: the held ratio does not snap its corners to pixels.
    draw({100, 100}, {400, 400});
    EXPECT_NE(corner(KivCropTool::BottomRight).x, std::round(corner(KivCropTool::BottomRight).x));
    EXPECT_EQ(lastInfo(), QStringLiteral("X:100 Y:100 W:346 H:231"));
}

TEST_F(KivCropToolTest, AFreeCornerNeverMakesItNarrowerThanAPixelAndMayFlip) {
    draw({100, 100}, {300, 200});
    // The bottom-right corner onto its neighbour's x: one pixel remains.
    dragHandle({300, 200}, {-200, 0});
    expectRect(tool->cropRect(), CGRectMake(99, 100, 1, 100));
    // Further: the rectangle flips over its left edge.
    dragHandle({99, 200}, {-49, 30});
    expectRect(tool->cropRect(), CGRectMake(50, 100, 50, 130));
    EXPECT_EQ(option(KivCropTool::AspectXKey), 50);
    EXPECT_EQ(option(KivCropTool::AspectYKey), 130);
}

TEST_F(KivCropToolTest, AFixedRatioEdgeScalesAboutTheOppositeEdgeAndACornerKeepsTheRatio) {
    draw({100, 100}, {200, 150});
    setOption(KivCropTool::AspectRatioKey, KivCropTool::Custom);
    ASSERT_EQ(option(KivCropTool::AspectXKey), 100);
    expectRect(tool->cropRect(), CGRectMake(100, 100, 100, 50));
    dragHandle({200, 125}, {50, 0});
    expectRect(tool->cropRect(), CGRectMake(100, 87.5, 150, 75));
    // A corner moves along its diagonal.
    dragHandle({250, 162.5}, {-30, 10});
    const CGRect r = tool->cropRect();
    EXPECT_NEAR(r.size.width / r.size.height, 2.0, 1e-9);
    EXPECT_NEAR(r.origin.x, 100, 1e-9);
    EXPECT_NEAR(r.origin.y, 87.5, 1e-9);
}

TEST_F(KivCropToolTest, DraggingInsideMovesItAndSnapsToAGuideline) {
    // Large enough that its middle lies beyond the handles' reach.
    draw({100, 100}, {400, 300});
    // Free corners stay on whole pixels.
    gesture({{250, 200}, {260, 205}, {280.5, 220.25}});
    expectRect(tool->cropRect(), CGRectMake(131, 120, 300, 200));
    EXPECT_EQ(lastInfo(), QStringLiteral("X:131 Y:120 W:300 H:200"));
    // A vertical guideline at x 600: the right edge 4 pixels short of it snaps on.
    ASSERT_TRUE(image->guidelines()->addGuidelineAtLocation(600, KivGuidelineDirectionVertical, false));
    gesture({{280, 220}, {300, 220}, {445, 220}});
    EXPECT_NEAR(CGRectGetMaxX(tool->cropRect()), 600, 1e-9);
    EXPECT_NEAR(CGRectGetMinY(tool->cropRect()), 120, 1e-9);
    // A drag from outside the rectangle moves nothing and keeps it.
    const CGRect before = tool->cropRect();
    gesture({{800, 450}, {820, 460}, {840, 470}});
    ASSERT_TRUE(tool->cropRectExists());
    expectRect(tool->cropRect(), before);
}

TEST_F(KivCropToolTest, ArrowsNudgeByScreenPoints) {
    struct Case {
        double zoom;
        bool shift;
        int key;
        CGPoint step;
    };
    draw({100, 100}, {200, 150});
    for (const Case c : {Case{1, false, KivCropTool::DownKey, {0, 1}}, Case{1, true, KivCropTool::LeftKey, {-10, 0}},
                         Case{0.5, true, KivCropTool::RightKey, {20, 0}},
                         Case{0.5, false, KivCropTool::UpKey, {0, -2}}}) {
        SCOPED_TRACE(testing::Message() << c.zoom << " " << c.key);
        canvas->setCanvasTransform(CGAffineTransformMakeScale(c.zoom, c.zoom));
        const CGRect before = tool->cropRect();
        flags = c.shift ? std::int64_t(KivModifierKeys::Shift) : 0;
        EXPECT_TRUE(tool->keyDown(c.key));
        flags = 0;
        expectRect(tool->cropRect(), CGRectOffset(before, c.step.x, c.step.y));
    }
    EXPECT_FALSE(tool->keyDown(49));
    EXPECT_EQ(tool->keyCommands().size(), 10);
    EXPECT_TRUE(tool->keyDown(KivCropTool::EscapeKey));
    EXPECT_FALSE(tool->cropRectExists());
    EXPECT_EQ(steps(), 0u);
}

TEST_F(KivCropToolTest, CropThenUndoAndRedoAreExact) {
    auto top = addLayer(37);
    image->undoManager()->disableUndoRegistration();
    image->selectable()->selectRectangle(CGRectMake(150, 120, 60, 40));
    image->undoManager()->enableUndoRegistration();
    const CGRect whole = CGRectMake(0, 0, W, H);
    const auto bottomBefore = pixelsOf(*layer, whole), topBefore = pixelsOf(*top, whole);
    const CGRect maskBefore = image->selectable()->contentBoundsInDocumentSpace();

    draw({120, 100}, {420, 300});
    ASSERT_TRUE(tool->done());
    EXPECT_FALSE(tool->cropRectExists());
    EXPECT_EQ(steps(), 1u);
    const auto checkCropped = [&] {
        EXPECT_TRUE(CGSizeEqualToSize(image->size(), CGSizeMake(300, 200)));
        for (const auto& [merger, shift] : {std::pair{layer, 0}, std::pair{top, 37}})
            for (const CGPoint p : {CGPoint{0, 0}, CGPoint{299, 199}, CGPoint{123, 77}}) {
                SCOPED_TRACE(testing::Message() << shift << " " << p.x << "," << p.y);
                EXPECT_EQ(pixelAt(*merger, int(p.x), int(p.y)), patternAt(int(p.x) + 120 + shift, int(p.y) + 100));
            }
        expectRect(image->selectable()->contentBoundsInDocumentSpace(), CGRectOffset(maskBefore, -120, -100));
    };
    checkCropped();
    image->undoManager()->undo();
    EXPECT_TRUE(CGSizeEqualToSize(image->size(), CGSizeMake(W, H)));
    EXPECT_EQ(pixelsOf(*layer, whole), bottomBefore);
    EXPECT_EQ(pixelsOf(*top, whole), topBefore);
    expectRect(image->selectable()->contentBoundsInDocumentSpace(), maskBefore);
    image->undoManager()->redo();
    checkCropped();
}

TEST_F(KivCropToolTest, ARectangleOutsideTheDocumentCommitsEmptyColumns) {
    draw({20, 20}, {120, 80});
    // Held to its ratio its corners leave whole pixels: the left edge goes to -10.4.
    setOption(KivCropTool::AspectRatioKey, KivCropTool::Custom);
    tool->moveWithDelta({-30.4, 0});
    ASSERT_NEAR(CGRectGetMinX(tool->cropRect()), -10.4, 1e-9);
    ASSERT_TRUE(tool->done());
    EXPECT_TRUE(CGSizeEqualToSize(image->size(), CGSizeMake(100, 60)));
    for (int x : {0, 9}) EXPECT_EQ(pixelAt(*layer, x, 5), Pixel({0, 0, 0, 0})) << x;
    EXPECT_EQ(pixelAt(*layer, 10, 5), patternAt(0, 25));
    EXPECT_EQ(pixelAt(*layer, 99, 59), patternAt(89, 79));
}

TEST_F(KivCropToolTest, ASizeTheDeviceCannotHoldIsRefusedAndTheRectangleStays) {
    draw({100, 100}, {400, 300});
    // The bottom-right corner dragged far outside the document.
    dragHandle({400, 300}, {40000 - 400 + 100, 40000 - 300 + 100});
    expectRect(tool->cropRect(), CGRectMake(100, 100, 40000, 40000));
    EXPECT_FALSE(tool->done());
    ASSERT_EQ(alerts.size(), 1);
    EXPECT_EQ(alerts[0].value("title").toString(), QStringLiteral("Image Too Large"));
    EXPECT_TRUE(CGSizeEqualToSize(image->size(), CGSizeMake(W, H)));
    EXPECT_EQ(steps(), 0u);
    EXPECT_TRUE(tool->cropRectExists());
    EXPECT_FALSE(tool->saveAllowed());
}

TEST(KivCropToolRatios, OriginalIsTheSmallestPairUpToTwenty) {
    struct Case {
        CGSize size;
        double x, y;
    };
    for (const Case c : {Case{{1920, 1080}, 16, 9}, Case{{1000, 999}, 1000, 999}, Case{{3000, 2000}, 3, 2},
                         Case{{500, 500}, 1, 1}, Case{{1000, 500}, 2, 1}}) {
        const auto [x, y] = KivSelectShapeTool::simpleAspectRatioForSize(c.size);
        EXPECT_EQ(x, c.x) << c.size.width;
        EXPECT_EQ(y, c.y) << c.size.width;
    }
}

TEST_F(KivCropToolTest, ModesNumbersAndSwapReshapeTheRectangle) {
    setOption(KivCropTool::AspectRatioKey, KivCropTool::Original);
    EXPECT_EQ(option(KivCropTool::AspectXKey), 2);
    EXPECT_EQ(option(KivCropTool::AspectYKey), 1);
    setOption(KivCropTool::AspectRatioKey, KivCropTool::Free);

    // "1 : 1" keeps the height about the vertical centre line.
    draw({100, 100}, {400, 200});
    setOption(KivCropTool::AspectRatioKey, 4);
    expectRect(tool->cropRect(), CGRectMake(200, 100, 100, 100));
    // Back to free: whole pixels, and the numbers show the size.
    setOption(KivCropTool::AspectRatioKey, 8);  // "16 : 9"
    EXPECT_NE(tool->cropRect().size.width, std::round(tool->cropRect().size.width));
    setOption(KivCropTool::AspectRatioKey, KivCropTool::Free);
    const CGRect r = tool->cropRect();
    EXPECT_EQ(r.origin.x, std::round(r.origin.x));
    EXPECT_EQ(r.size.width, std::round(r.size.width));
    EXPECT_TRUE(tool->cornerHelpers()[0]->snapToPixels());
    EXPECT_EQ(option(KivCropTool::AspectXKey), int(r.size.width));
    tool->cancel();

    // Swapping a free 400 × 100 turns it about its centre.
    draw({100, 100}, {500, 200});
    tool->swapAspectRatio();
    expectRect(tool->cropRect(), CGRectMake(250, -50, 100, 400));
    EXPECT_EQ(option(KivCropTool::AspectXKey), 100);
    EXPECT_EQ(option(KivCropTool::AspectYKey), 400);

    // Typing a width in free mode: that many pixels from the left edge.
    setOption(KivCropTool::AspectXKey, 640);
    expectRect(tool->cropRect(), CGRectMake(250, -50, 640, 400));
    EXPECT_EQ(option(KivCropTool::AspectRatioKey), KivCropTool::Free);

    // In "16 : 9" typing switches to custom and the width follows the height.
    setOption(KivCropTool::AspectRatioKey, 8);
    setOption(KivCropTool::AspectXKey, 32);
    EXPECT_EQ(option(KivCropTool::AspectRatioKey), KivCropTool::Custom);
    EXPECT_NEAR(tool->cropRect().size.width, 400.0 * 32 / 9, 1e-6);
    EXPECT_NEAR(tool->cropRect().size.height, 400, 1e-9);

    // Swapping a held ratio: custom, the other way round.
    setOption(KivCropTool::AspectRatioKey, 8);
    tool->swapAspectRatio();
    EXPECT_EQ(option(KivCropTool::AspectRatioKey), KivCropTool::Custom);
    EXPECT_EQ(option(KivCropTool::AspectXKey), 9);
    EXPECT_EQ(option(KivCropTool::AspectYKey), 16);
    EXPECT_NEAR(tool->cropRect().size.width, 400.0 * 9 / 16, 1e-6);
}

}  // namespace
