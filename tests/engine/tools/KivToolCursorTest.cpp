/*
 * Checks how a tool chooses, sizes, draws and caches its on-screen cursor image. Most tests set
 * the fake tip's size and angle on the test tool or the zoom on the fake document, ask for an
 * image, and then probe its size, its alpha at chosen pixels, or its cache key. The cache key
 * tells a reused image from a rebuilt one. The last test gives the tool a real circle tip and
 * follows a tip change through the active tool to the cursor and the document's redraw.
 */
#include "engine/tools/KivTool.h"
#include "engine/brush/KivBrushInterface.h"
#include "engine/brush/KivCircleStamp.h"
#include "engine/properties/KivProperties.h"
#include "engine/tools/KivToolSettings.h"

#include "foundation/UIImageAdditions.h"

#include "platform/MainScreen.h"

#include "tests/engine/tools/TestTools.h"
#include "tests/engine/tools/ToolTestFixtures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <numbers>

namespace {

using tooltests::TestTool;
using tooltests::TestToolTraits;
using tooltests::ToolEnvironment;

class KivToolCursorTest : public ::testing::Test {
protected:
    // A scale of 1 makes a pixel equal a point, so the probes below can use point coordinates
    // directly. The override is global, hence the destructor clears it for later tests.
    KivToolCursorTest() { MainScreen::setScaleOverride(1.0); }
    ~KivToolCursorTest() override { MainScreen::setScaleOverride(std::nullopt); }
    void showCursor(bool show) { UserDefaults::standardUserDefaults()->setBool(show, KivToolSettings::ShowCursorKey); }

    // Declared before the tools, so the document they work on is built first and destroyed last.
    ToolEnvironment environment;
    std::shared_ptr<TestTool> paint = TestTool::make(QStringLiteral("KivPaintTool"));
    std::shared_ptr<TestTool> move =
        TestTool::make(QStringLiteral("KivMoveTool"), TestToolTraits{1, false, false, 0, true});
};

int alphaAt(const QImage& image, int x, int y) {
    return qAlpha(image.pixel(x, y));
}

// The most opaque pixel within one pixel of (x, y).
int maxAlphaAround(const QImage& image, int x, int y) {
    // The slack of one pixel absorbs antialiasing and rounding of the ring. Probes must lie at
    // least one pixel inside the image, because QImage::pixel has no defined result outside it.
    int most = 0;
    for (int dy = -1; dy <= 1; ++dy)
        for (int dx = -1; dx <= 1; ++dx) most = std::max(most, alphaAt(image, x + dx, y + dy));
    return most;
}

TEST_F(KivToolCursorTest, ABrushToolShowsItsOutlineOnlyWhenCursorsAreShownOrForced) {
    paint->updateCursor();
    EXPECT_TRUE(paint->iosCursorImage().isNull());
    // Setting the flag refreshes the cursor by itself, in both directions. The show-cursor setting
    // further down only stores a value and needs an explicit updateCursor.
    paint->setForceUpdatingCursor(true);
    EXPECT_FALSE(paint->iosCursorImage().isNull());
    // The image is four points larger than the outline on each axis: 40 + 4 = 44.
    EXPECT_EQ(sizeInPoints(paint->iosCursorImage()), CGSizeMake(44, 44));  // a 40-point tip
    paint->setForceUpdatingCursor(false);
    EXPECT_TRUE(paint->iosCursorImage().isNull());

    showCursor(true);
    paint->updateCursor();
    EXPECT_EQ(sizeInPoints(paint->iosCursorImage()), CGSizeMake(44, 44));
}

TEST_F(KivToolCursorTest, AToolWithoutABrushShowsTheBorderedCrossWhenCursorsAreShown) {
    move->updateCursor();
    EXPECT_TRUE(move->iosCursorImage().isNull());
    showCursor(true);
    move->updateCursor();
    const QImage cursor = move->iosCursorImage();
    ASSERT_FALSE(cursor.isNull());
    // Equal cache keys mean the two QImages share one set of pixels, so the cursor is the standard
    // image itself and not a second drawing of it.
    EXPECT_EQ(cursor.cacheKey(), move->standardToolCursor().cacheKey());
    // The 19-point cross with half a point of outline: its centre is open, its arms are not.
    const int c = cursor.width() / 2;
    EXPECT_EQ(alphaAt(cursor, c, c), 0);
    EXPECT_GT(maxAlphaAround(cursor, c, 3), 80);
    EXPECT_GT(maxAlphaAround(cursor, 3, c), 80);
}

TEST_F(KivToolCursorTest, TheOutlineSizeFollowsTheTipTheZoomAndTheScreenAndIsAtLeastTwo) {
    struct Case {
        CGSize tip;
        float zoom;
        double scale;
        CGSize expected;
    };
    const Case cases[] = {
        {{40, 40}, 1.0f, 1.0, {40, 40}},   // 40 - 0.5 rounds half away from zero
        {{40, 20}, 0.5f, 1.0, {20, 10}},   // 19.5 → 20, 9.5 → 10
        {{41, 41}, 1.0f, 2.0, {20, 20}},   // 20.5 - 0.5
        {{1, 3}, 1.0f, 1.0, {2, 3}},       // at least 2
    };
    // Each side is round(tip × zoom ÷ scale − 0.5), then raised to 2 if smaller. For the last case
    // 1 − 0.5 = 0.5 rounds to 1 and becomes 2, while 3 − 0.5 = 2.5 rounds to 3.
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.tip.width << "x" << c.tip.height << " zoom " << c.zoom);
        paint->tipSize = c.tip;
        environment.document->documentZoom = c.zoom;
        MainScreen::setScaleOverride(c.scale);
        EXPECT_EQ(paint->circleCursorScreenSize(), c.expected);
    }
}

TEST_F(KivToolCursorTest, ATinyTipGivesASixPointOutlineWithoutTheCentreCross) {
    paint->tipSize = CGSizeMake(0.5, 0.5);
    const QImage cursor = paint->standardToolWithBrushCursor();
    // 0.5 − 0.5 gives 0, which is raised to the minimum of 2, and the four points around it make
    // 6.
    EXPECT_EQ(sizeInPoints(cursor), CGSizeMake(6, 6));

    paint->tipSize = CGSizeMake(40, 40);
    const QImage withCross = paint->standardToolWithBrushCursor();
    EXPECT_GT(maxAlphaAround(withCross, 22, 22), 0);  // the small cross in the middle
    paint->tipSize = CGSizeMake(20, 20);
    const QImage withoutCross = paint->standardToolWithBrushCursor();
    // A 20-point tip gives a 24-point image with its centre at 12. Nothing is drawn there, so the
    // cross appears only from some size above 20 and at most 40.
    EXPECT_EQ(maxAlphaAround(withoutCross, 12, 12), 0);
}

TEST_F(KivToolCursorTest, TheBrushCursorIsRebuiltOnlyWhenSizeOrAngleChange) {
    const qint64 first = paint->standardToolWithBrushCursor().cacheKey();
    EXPECT_EQ(paint->standardToolWithBrushCursor().cacheKey(), first);
    // Doubling the zoom doubles the outline on screen, so the cached image no longer fits and a
    // new one is made.
    environment.document->documentZoom = 2.0f;
    const qint64 zoomed = paint->standardToolWithBrushCursor().cacheKey();
    EXPECT_NE(zoomed, first);
    // The tip's angle turns the outline; without a brush there is no tip to turn.
    paint->tipAngle = 0.5f;
    EXPECT_EQ(paint->standardToolWithBrushCursor().cacheKey(), zoomed);
    // Once a brush is set, the angle of 0.5 counts, and the image is rebuilt although the zoom
    // stayed the same.
    paint->setBrush(KivPresetItem::init());
    EXPECT_NE(paint->standardToolWithBrushCursor().cacheKey(), zoomed);
}

TEST_F(KivToolCursorTest, TheOutlineIsARingAtTheTipSizeTurnedByTheAngle) {
    // A 60 × 20 ellipse: its ring reaches the sides unturned, and the top and bottom turned a quarter.
    const QImage flat = paint->circleCursorImageWithSize(CGSizeMake(60, 20), 0.0f);
    // The image is square on the longer side, 60 + 4, which leaves room for the ellipse at any
    // angle.
    ASSERT_EQ(sizeInPoints(flat), CGSizeMake(64, 64));
    // The centre is at 32 and the ring's line runs about 30 points to its left, at x = 2. The
    // short side reaches only some 10 points up, so the spot at the top stays empty until the
    // ellipse is turned.
    EXPECT_GT(maxAlphaAround(flat, 2, 32), 100);
    EXPECT_EQ(maxAlphaAround(flat, 32, 2), 0);
    EXPECT_EQ(maxAlphaAround(flat, 32, 32), 0);
    const QImage turned = paint->circleCursorImageWithSize(CGSizeMake(60, 20), static_cast<float>(std::numbers::pi / 2));
    EXPECT_EQ(maxAlphaAround(turned, 2, 32), 0);
    EXPECT_GT(maxAlphaAround(turned, 32, 2), 100);
}

TEST_F(KivToolCursorTest, ALargeOutlineIsFittedIntoTheCapWithFourRings) {
    const QImage large = paint->circleCursorImageWithSize(CGSizeMake(1000, 500), 0.0f);
    // Fitted to 500 × 250, plus 2 for the ring: an image of 504 points.
    EXPECT_EQ(sizeInPoints(large), CGSizeMake(504, 504));
    const int c = 252;
    // Rings at a quarter, a half, three quarters and the whole of the half-width 251.
    for (double fraction : {0.25, 0.5, 0.75, 1.0}) {
        // The extra point moves the probe inside the ring's outer edge. For a quarter, 62.75 − 1 =
        // 61.75 rounds to 62 and x is 190; for the whole, 250 gives x = 2.
        const int x = c - static_cast<int>(std::lround(251.0 * fraction - 1.0));
        EXPECT_GT(maxAlphaAround(large, x, c), 40) << fraction;
    }
    // Thirty points from the centre is well inside the innermost ring, which lies about 62 points
    // out, so the space between must be empty.
    EXPECT_EQ(maxAlphaAround(large, c - 30, c), 0);
}

TEST_F(KivToolCursorTest, SettingTheSameCursorNameOrLabelTwiceRefreshesOnce) {
    // Counting starts here, so refreshes made while the tool was set up do not matter.
    paint->cursorUpdates = 0;
    paint->setSpecialCursorName(QStringLiteral("CursorMove"));
    paint->setSpecialCursorName(QStringLiteral("CursorMove"));
    EXPECT_EQ(paint->cursorUpdates, 1);
    paint->setToolCursorLabel(QStringLiteral("A"));
    paint->setToolCursorLabel(QStringLiteral("A"));
    EXPECT_EQ(paint->cursorUpdates, 2);
    paint->resetCursor();
    EXPECT_TRUE(paint->specialCursorName().isEmpty());
    EXPECT_TRUE(paint->toolCursorLabel().isEmpty());
    // Name and label are cleared together with a single refresh, from 2 to 3.
    EXPECT_EQ(paint->cursorUpdates, 3);
}

// A brush with a circle tip.
class TippedBrush : public KivPresetItem, public KivBrushInterface {
public:
    // Hands out the same tip object each time, so a change the test makes to it is a change of the
    // very tip the tool uses.
    std::shared_ptr<KivStamp> stamp() const override { return tip; }
    std::shared_ptr<KivStamp> secondStamp() const override { return nullptr; }
    std::shared_ptr<KivProperties> brushProperties() const override { return properties(); }
    Color dynamicPaintColor() const override { return Color::whiteColor(); }
    std::shared_ptr<KivCircleStamp> tip = KivCircleStamp::stamp();
    friend class KivPresetItem;
};

TEST_F(KivToolCursorTest, TheOutlineFollowsTheBrushTipAndItsChanges) {
    // Without the fixed size and angle the test tool falls back to what the brush's tip reports.
    paint->tipSize.reset();
    paint->tipAngle.reset();
    auto brush = KivPresetItem::make<TippedBrush>();
    brush->tip->setHardEdges(true);
    paint->setBrush(brush);
    EXPECT_FALSE(brush->tip->hardEdges());  // the tool's edge, not the tip's

    const CGPoint tip = brush->tip->scatterSize();
    // A tip above 2 points wide keeps the minimum size from hiding the formula checked next.
    ASSERT_GT(tip.x, 2.0);
    EXPECT_EQ(paint->circleCursorScreenSize(), CGSizeMake(std::round(tip.x - 0.5), std::round(tip.y - 0.5)));

    paint->setForceUpdatingCursor(true);
    paint->activate();
    // Activating writes to the document's log, so the log and the changed flag are cleared only
    // afterwards. What they hold at the end then comes from the angle alone.
    environment.document->log.clear();
    paint->resetChangedAfterLastLoadOrSave();
    const int updates = paint->cursorUpdates;
    const qint64 before = paint->iosCursorImage().cacheKey();
    brush->tip->properties()->setFloat(0.5f, QStringLiteral("angle"));
    EXPECT_GT(paint->cursorUpdates, updates);
    EXPECT_NE(paint->iosCursorImage().cacheKey(), before);  // turned
    EXPECT_TRUE(environment.document->log.contains("redrawCursor"));
    EXPECT_TRUE(paint->changedAfterLastLoadOrSave());
    paint->deactivate();
}

}  // namespace
