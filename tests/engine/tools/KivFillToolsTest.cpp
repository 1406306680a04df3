/*
 * Tests run each fill tool against a real image and layer and compare the resulting bytes with
 * pictures computed from the same figure. The base fixture paints the figure, starts the tools and
 * leaves the eyedropper active, so that a tool which finishes its work has something to give the
 * canvas back to. A test then makes a tool active, sets its colour, pattern or properties, and
 * drives it with synthetic events or keys. Results are read in three places: the layer's own bytes
 * for what was committed, the composite for what is only previewed, and the undo count for how
 * many steps were recorded. The gradient fixture builds on this with helpers for the separate
 * phases of a drag.
 */
#include "engine/tools/KivBucketFillTool.h"
#include "engine/tools/KivFeatureTool.h"
#include "engine/tools/KivFillTool.h"
#include "engine/tools/KivFillToolSupport.h"
#include "engine/tools/KivGradientFillTool.h"
#include "engine/tools/KivPatternBucketFillTool.h"
#include "engine/tools/KivPatternFillTool.h"

#include "tests/engine/brush/FillDrawableTestSupport.h"
#include "tests/engine/brush/TestFillItems.h"
#include "tests/engine/tools/PaintingToolsSupport.h"

#include "engine/brush/KivBucketDrawable.h"
#include "engine/brush/KivGradientDrawable.h"
#include "engine/document/KivLayer3.h"
#include "engine/properties/KivColorPresetItem.h"
#include "engine/properties/KivClassRegistry.h"
#include "engine/properties/KivProperties.h"
#include "engine/properties/KivRequests.h"
#include "engine/properties/NSUndoManagerDetails.h"
#include "engine/tools/KivDotHelper.h"
#include "engine/tools/KivEvent.h"
#include "engine/tools/KivLineHelper.h"
#include "platform/MainQueue.h"
#include "platform/UndoManager.h"

#include <gtest/gtest.h>

namespace {

constexpr Pixel kBlue{0, 0, 255, 255};

// Red where x + y is even, blue where it is odd: (0, 0) is red, (1, 0) blue and (1, 1) red again.
Pixel checker(int x, int y) { return (x + y) % 2 == 0 ? kRed : kBlue; }

// The figure on a selected layer, the registered tools over it with the
// eyedropper active. No default gradient is installed: the gradient tool
// paints its own black to white.
class KivFillToolsTest : public FillDrawableTest {
protected:
    // The tools start only once the image has its painted layer, and the eyedropper can be looked
    // up only after that start. A failed assertion here keeps the test body from running, so the
    // tests may use previous without checking it.
    void SetUp() override {
        FillDrawableTest::SetUp();
        layer = attachedLayer(Color::whiteColor());
        paint(*layer, figure);
        image->activateMerger(layer);
        tools.start(image);
        previous = tools.container->toolByClassName(QStringLiteral("KivEyedropperTool"));
        ASSERT_NE(previous, nullptr);
        tools.container->setActiveTool(previous);
        // Both counters start with the fixture and run through the whole test, so the expectations
        // on them are running totals and not counts per tap.
        NotificationCenter::defaultCenter()->addObserver(this, KivShowProgressRequestNotification, nullptr,
                                                         [this](const Notification&) { ++progressShown; });
        NotificationCenter::defaultCenter()->addObserver(this, KivHideProgressRequestNotification, nullptr,
                                                         [this](const Notification&) { ++progressHidden; });
    }

    // The observers capture this fixture, so they go before anything else is taken down. Drawable
    // classes and the default pattern maker are registered globally and would otherwise still be
    // there for the next test.
    void TearDown() override {
        NotificationCenter::defaultCenter()->removeObserver(this);
        tools.stop();
        for (const QString& name : KivFillToolSupport::drawableClassNames()) KivDrawableClass::unregisterClass(name);
        KivPatternItem::resetDefaultPatternMaker();
        FillDrawableTest::TearDown();
    }

    // Makes a new instance from the class registry instead of taking the container's own tool of
    // that class. A test that compares identity with the container's tool has to fetch it with
    // toolByClassName instead. On a wrong or missing type the failure is recorded and null comes
    // back, so callers that go on must check.
    template <class T>
    std::shared_ptr<T> activeTool(const char* className) {
        auto tool = std::dynamic_pointer_cast<T>(
            KivClassRegistry::shared().classNamed(QLatin1String(className))->instantiate());
        EXPECT_NE(tool, nullptr);
        if (!tool) return nullptr;
        tool->attachNecessaryObjects();
        tools.container->setActiveTool(tool);
        return tool;
    }

    // The layer's own bytes, without any preview; compositeBytes gives what the canvas shows.
    // Comparing the two tells a preview from a commit.
    std::vector<uint8_t> pixels() { return layerBytes(*layer, kAll); }
    std::size_t steps() const { return image->undoManager()->undoCount(); }
    bool previousToolActive() const { return tools.container->activeTool() == previous; }

    // A tap reduced to its Ended event, with no Began before it. Draining the queue runs whatever
    // the tap left for a later turn, so the caller can check the result at once.
    static void lift(KivTool& tool, CGPoint at) {
        tool.endWithEvent(KivEvent::testEventWithLocation(at, KivEventPhase::Ended));
        MainQueue::shared().drain();
    }

    static void setColour(KivTool& tool, const Color& colour) { tool.setColor(KivColorPresetItem::colorWithColor(colour)); }

    // The figure with the area flooded from the seed in the colour.
    static std::vector<uint8_t> floodedFigure(int sx, int sy, Pixel colour) {
        // The area is worked out on the figure as first painted, not on the layer's current
        // pixels, and is indexed row by row as y * kW + x.
        const auto in = reached(figure, sx, sy, 0);
        return bytesOf([&](int x, int y) { return in[size_t(y * kW + x)] ? colour : figure(x, y); });
    }

    PaintingToolsSupport tools;
    std::shared_ptr<KivLayer3> layer;
    // The eyedropper made active in SetUp, which is expected to be active again once a layer fill
    // ends.
    std::shared_ptr<KivToolInterface> previous;
    int progressShown = 0;
    int progressHidden = 0;
};

// Bucket ---------------------------------------------------------------------------------------------

TEST_F(KivFillToolsTest, ABucketTapFillsOnlyInsideTheImage) {
    struct Case {
        CGPoint at;
        bool fills;
    };
    const auto tool = activeTool<KivBucketFillTool>("KivBucketFillTool");
    setColour(*tool, Color::colorWithRed(1, 0, 0, 1));
    tool->properties()->setFloat(1, QStringLiteral("edge"));
    const auto before = pixels();
    // The one tap that fills comes last, so the taps before it can all be held to zero steps and
    // the untouched picture. kW and kH are the first coordinates past the right and bottom edges,
    // while (0, 0) is the first one inside.
    for (const Case c : {Case{CGPointMake(-1, 10), false}, Case{CGPointMake(kW, 10), false},
                         Case{CGPointMake(10, kH), false}, Case{CGPointMake(0, 0), true}}) {
        SCOPED_TRACE(testing::Message() << c.at.x << "," << c.at.y);
        lift(*tool, c.at);
        EXPECT_EQ(steps(), c.fills ? 1u : 0u);
        EXPECT_TRUE(picturesNear(pixels(), c.fills ? floodedFigure(0, 0, kRed) : before, kAll, 1));
    }
    EXPECT_EQ(undoTitle(*image->undoManager()), tool->name());
}

// The settings reach the drawable when a fill starts, not when they change.
TEST_F(KivFillToolsTest, ABucketSettingChangedBetweenTapsTakesEffectAtTheNextTap) {
    const auto tool = activeTool<KivBucketFillTool>("KivBucketFillTool");
    setColour(*tool, Color::colorWithRed(1, 0, 0, 1));
    tool->properties()->setFloat(1, QStringLiteral("edge"));
    lift(*tool, CGPointMake(0, 0));
    setColour(*tool, Color::colorWithRed(0, 0, 1, 1));
    tool->properties()->setFloat(0.5f, QStringLiteral("opacity"));
    // Read between the two taps: the tool already has blue at half opacity, but the drawable must
    // still hold the red and full opacity of the first fill.
    const auto drawable = KivFillToolSupport::activeDrawable<KivBucketDrawable>();
    ASSERT_NE(drawable, nullptr);
    EXPECT_EQ(drawable->fillColor(), Color::colorWithRed(1, 0, 0, 1));
    EXPECT_EQ(drawable->fillOpacity(), 1.0f);
    lift(*tool, CGPointMake(40, 28));
    // The two areas come from the original figure, and the first fill does not reach the second
    // seed, so each tap can be checked on its own area.
    const auto outside = reached(figure, 0, 0, 0), ring = reached(figure, 40, 28, 0);
    EXPECT_TRUE(picturesNear(pixels(), bytesOf([&](int x, int y) {
                                 const size_t i = size_t(y * kW + x);
                                 // Blue at opacity 0.5 over the ring's white gives 255 × 0.5 =
                                 // 127.5, rounded to 128, in red and green, while blue stays at
                                 // 255.
                                 return outside[i] ? kRed : ring[i] ? Pixel{128, 128, 255, 255} : figure(x, y);
                             }),
                             kAll, 1));
    EXPECT_EQ(steps(), 2u);
}

// The alert goes whatever the outcome; without a pattern nothing is filled or recorded.
TEST_F(KivFillToolsTest, ThePatternBucketHidesItsProgressWhateverTheOutcome) {
    const auto tool = activeTool<KivPatternBucketFillTool>("KivPatternBucketFillTool");
    const auto before = pixels();
    lift(*tool, CGPointMake(40, 28));
    EXPECT_EQ(progressShown, 1);
    EXPECT_EQ(progressHidden, 1);
    EXPECT_EQ(steps(), 0u);
    EXPECT_EQ(pixels(), before);

    // A tap outside the image must not even ask for the progress alert, so the count stays at the
    // 1 left by the first tap.
    lift(*tool, CGPointMake(-1, 28));
    EXPECT_EQ(progressShown, 1);

    tool->setFillPattern(std::make_shared<TestPatternItem>(4, checker));
    lift(*tool, CGPointMake(40, 28));
    EXPECT_EQ(progressHidden, 2);
    ASSERT_EQ(steps(), 1u);
    EXPECT_EQ(undoTitle(*image->undoManager()), tool->name());
    const auto ring = reached(figure, 40, 28, 0);
    EXPECT_TRUE(picturesNear(pixels(), bytesOf([&](int x, int y) {
                                 // The tile is 4 pixels wide and high and repeats from the image's
                                 // origin, not from the tap. Pixel (41, 28) takes tile pixel (1,
                                 // 0), which is blue.
                                 return ring[size_t(y * kW + x)] ? checker(x % 4, y % 4) : figure(x, y);
                             }),
                             kAll, 1));
}

// Layer fills ----------------------------------------------------------------------------------------

TEST_F(KivFillToolsTest, TheFillCommitsOnReturnAndLeavesNothingOnEscape) {
    struct Case {
        int key;
        bool commits;
    };
    // Cancel runs first because it must leave the layer as it was; the commit then starts from the
    // same picture and an empty undo history.
    for (const Case c : {Case{KivLayerFillTool::CancelKey, false}, Case{KivLayerFillTool::DoneKey, true}}) {
        SCOPED_TRACE(c.key);
        const auto before = pixels();
        const auto tool = activeTool<KivFillTool>("KivFillTool");
        // No touch is sent: having the tool active with a colour set is enough for the preview to
        // cover the whole canvas.
        setColour(*tool, Color::colorWithRed(1, 0, 0, 1));
        // The preview shows on the canvas only.
        EXPECT_TRUE(picturesNear(compositeBytes(kAll), bytesOf([](int, int) { return kRed; }), kAll, 1));
        EXPECT_EQ(pixels(), before);
        EXPECT_TRUE(tool->keyDown(c.key));
        EXPECT_TRUE(previousToolActive());
        EXPECT_EQ(steps(), c.commits ? 1u : 0u);
        if (c.commits) {
            EXPECT_EQ(undoTitle(*image->undoManager()), tool->name());
            EXPECT_TRUE(picturesNear(pixels(), bytesOf([](int, int) { return kRed; }), kAll, 1));
        } else {
            EXPECT_EQ(pixels(), before);
            // The composite must match the layer again too, which shows that the preview has left
            // the canvas and not only that nothing was committed.
            EXPECT_EQ(compositeBytes(kAll), before);
        }
    }
}

TEST_F(KivFillToolsTest, AnOpacityChangeRedrawsThePreviewWithoutCommitting) {
    const auto tool = activeTool<KivFillTool>("KivFillTool");
    setColour(*tool, Color::colorWithRed(1, 0, 0, 1));
    tool->properties()->setFloat(0.5f, QStringLiteral("opacity"));
    // Red at half opacity over the figure, with the added 1 rounding halves up. A white pixel
    // gives (255 + 255 + 1) / 2 = 255 in red and (255 + 1) / 2 = 128 in green and blue.
    const auto half = [](int x, int y) {
        const Pixel f = figure(x, y);
        return Pixel{uint8_t((f[0] + 255 + 1) / 2), uint8_t((f[1] + 1) / 2), uint8_t((f[2] + 1) / 2), 255};
    };
    EXPECT_TRUE(picturesNear(compositeBytes(kAll), bytesOf(half), kAll, 1));
    EXPECT_EQ(steps(), 0u);
    // A key that neither commits nor cancels is reported as not handled.
    EXPECT_FALSE(tool->keyDown(Qt::Key_A));
}

TEST_F(KivFillToolsTest, ThePatternFillPreviewsAndCommitsThePatternSetOnTheTool) {
    const auto tool = activeTool<KivPatternFillTool>("KivPatternFillTool");
    // The pattern is set after the tool became active, so the preview has to follow the change
    // without an event.
    tool->setFillPattern(std::make_shared<TestPatternItem>(4, checker));
    const auto expected = bytesOf([](int x, int y) { return checker(x % 4, y % 4); });
    EXPECT_TRUE(picturesNear(compositeBytes(kAll), expected, kAll, 1));
    tool->done();
    EXPECT_EQ(steps(), 1u);
    EXPECT_TRUE(picturesNear(pixels(), expected, kAll, 1));
    EXPECT_TRUE(previousToolActive());
}

// The Edit menu's colour fills go through the fill tool and leave its settings at full, normal.
TEST_F(KivFillToolsTest, TheEditMenusColourFillDrivesTheFillTool) {
    // No tool is made active first: the menu command has to bring in the fill tool, commit and
    // give the eyedropper back by itself. The undo step carries the command's title, not the
    // tool's name.
    image->editFillWithBlack();
    ASSERT_EQ(steps(), 1u);
    EXPECT_EQ(undoTitle(*image->undoManager()), QStringLiteral("Fill With Black"));
    EXPECT_TRUE(picturesNear(pixels(), bytesOf([](int, int) { return kBlack; }), kAll, 1));
    EXPECT_TRUE(previousToolActive());
    const auto fill = tools.container->toolByClassName(QStringLiteral("KivFillTool"));
    ASSERT_NE(fill, nullptr);
    EXPECT_EQ(fill->properties()->floatForKey(QStringLiteral("opacity")), 1.0f);
    EXPECT_EQ(fill->properties()->integerForKey(QStringLiteral("blending")), 1);
}

// Gradient -------------------------------------------------------------------------------------------

class KivGradientFillToolTest : public KivFillToolsTest {
protected:
    void SetUp() override {
        KivFillToolsTest::SetUp();
        tool = activeTool<KivGradientFillTool>("KivGradientFillTool");
        ASSERT_NE(tool, nullptr);
        // Dithering would move pixels away from the plain formula that linear() compares with.
        tool->properties()->setFloat(0, QStringLiteral("dither"));
    }
    void TearDown() override {
        // Lets go of the fixture's tool before the base class stops the tools it belongs with.
        tool.reset();
        KivFillToolsTest::TearDown();
    }

    // These send one phase each and, unlike lift, do not drain the main queue, so what the tests
    // check after them must have happened within the event itself.
    void begin(CGPoint at) { tool->beginWithEvent(KivEvent::testEventWithLocation(at, KivEventPhase::Began)); }
    void move(CGPoint at) { tool->moveWithEvent(KivEvent::testEventWithLocation(at, KivEventPhase::Moved)); }
    void end(CGPoint at) { tool->endWithEvent(KivEvent::testEventWithLocation(at, KivEventPhase::Ended)); }
    // False both when the active drawable is no gradient and when there is one that is not
    // showing.
    bool previewing() const {
        const auto drawable = KivFillToolSupport::activeDrawable<KivGradientDrawable>();
        return drawable && drawable->showGradient();
    }

    // Black to white from x 10 to x 80, grey by the formula.
    static std::vector<uint8_t> linear() {
        return bytesOf([](int x, int) {
            // Matches a horizontal drag from x 10.5 to 80.5, since the centre of pixel x lies at x
            // + 0.5. Pixel 45 gives 35 / 70 = 0.5, so 127.5 rounds to 128; pixels up to 10 are
            // black and those from 80 on are white.
            const auto v = static_cast<uint8_t>(std::lround(std::clamp((x - 10) / 70.0, 0.0, 1.0) * 255));
            return Pixel{v, v, v, 255};
        });
    }

    std::shared_ptr<KivGradientFillTool> tool;
};

TEST_F(KivGradientFillToolTest, ATapMarksTheStartAndTheNextDragCommitsOnce) {
    const CGPoint start = CGPointMake(10.5, 5.5), stop = CGPointMake(80.5, 40.5);
    // Beginning and ending on the same point leaves a line with a single point, which is kept for
    // the next touch instead of being committed.
    begin(start);
    end(start);
    EXPECT_EQ(steps(), 0u);
    ASSERT_NE(tool->lineHelper(), nullptr);
    EXPECT_EQ(tool->lineHelper()->numberOfPoints(), 1u);
    EXPECT_FALSE(previewing());

    // This touch begins away from the marked start. The start dot must stay at (10.5, 5.5), and
    // only the far end follows the drag.
    begin(CGPointMake(50.5, 20.5));
    move(CGPointMake(80.5, 30.5));
    move(CGPointMake(80.5, 40.5));
    EXPECT_TRUE(previewing());
    EXPECT_EQ(tool->startDotHelper()->locationInDocumentSpace(), start);
    EXPECT_EQ(tool->endDotHelper()->locationInDocumentSpace(), stop);
    end(stop);
    ASSERT_EQ(steps(), 1u);
    EXPECT_EQ(undoTitle(*image->undoManager()), tool->name());
    EXPECT_EQ(tool->lineHelper(), nullptr);
    EXPECT_FALSE(previewing());
    EXPECT_TRUE(tool->helpersArr().empty());
}

TEST_F(KivGradientFillToolTest, WithThePreviewOffTheDragShowsNothingAndTheCommitPaints) {
    for (const bool preview : {true, false}) {
        SCOPED_TRACE(preview);
        const std::size_t stepsBefore = steps();
        // The commit of the first pass covered the layer, so the figure is painted again for the
        // second. The step count is taken before this, so the painting itself must not add an undo
        // step.
        paint(*layer, figure);
        tool->properties()->setFloat(preview ? 1 : 0, QStringLiteral("preview"));
        begin(CGPointMake(10.5, 5.5));
        move(CGPointMake(80.5, 5.5));
        EXPECT_EQ(previewing(), preview);
        // Read while the drag is still on: with the preview off the canvas keeps showing the
        // figure, yet the release below paints the same gradient in both passes.
        EXPECT_TRUE(picturesNear(compositeBytes(kAll), preview ? linear() : bytesOf(figure), kAll, 1));
        end(CGPointMake(80.5, 5.5));
        EXPECT_EQ(steps(), stepsBefore + 1);
        EXPECT_TRUE(picturesNear(pixels(), linear(), kAll, 1));
    }
}

TEST_F(KivGradientFillToolTest, EscapeDropsTheLineAndIsNotHandledWithoutOne) {
    EXPECT_FALSE(tool->keyDown(KivGradientFillTool::CancelKey));
    const auto before = pixels();
    begin(CGPointMake(10.5, 5.5));
    move(CGPointMake(60.5, 30.5));
    EXPECT_TRUE(tool->keyDown(KivGradientFillTool::CancelKey));
    EXPECT_EQ(tool->lineHelper(), nullptr);
    EXPECT_TRUE(tool->helpersArr().empty());
    EXPECT_FALSE(previewing());
    // The touch is still down when Escape is pressed, so its end arrives later. With the line gone
    // it must not commit anything.
    end(CGPointMake(60.5, 30.5));
    EXPECT_EQ(steps(), 0u);
    EXPECT_EQ(pixels(), before);
    EXPECT_EQ(compositeBytes(kAll), before);
}

// Both ends take the events' snapped locations.
TEST_F(KivGradientFillToolTest, TheEndsFollowTheSnappedLocations) {
    begin(CGPointMake(11.2, 5.7));
    // The raw location (70.2, 9.7) and the snapped one (70, 10) differ on both axes, so a tool
    // that reads the raw one fails the checks below.
    auto moved = KivEvent::testEventWithLocation(CGPointMake(70.2, 9.7), KivEventPhase::Moved);
    moved->setSnappedLocation(CGPointMake(70, 10));
    tool->moveWithEvent(moved);
    EXPECT_EQ(tool->endDotHelper()->locationInDocumentSpace(), CGPointMake(70, 10));
    EXPECT_EQ(tool->lineHelper()->lastPoint(), CGPointMake(70, 10));
}

// A feature (a resize, the grid, a print) takes the canvas over: the gradient's
// unfinished line goes with its tool, touches on the feature tool change
// nothing, and the end of the feature gives the gradient tool back.
TEST_F(KivGradientFillToolTest, AFeatureDropsTheUnfinishedLineIgnoresTouchesAndGivesTheToolBack) {
    // The tool given back is the one of the tools list.
    tool = std::dynamic_pointer_cast<KivGradientFillTool>(tools.container->toolByClassName("KivGradientFillTool"));
    ASSERT_NE(tool, nullptr);
    tools.container->setActiveTool(tool);
    const auto before = pixels();
    // A tap, not a drag, so the line is left with its start only and is still unfinished when the
    // feature begins.
    begin(CGPointMake(10.5, 5.5));
    end(CGPointMake(10.5, 5.5));
    ASSERT_NE(tool->lineHelper(), nullptr);
    ASSERT_NE(image->activeDrawable(), nullptr);

    image->startNilFeature();
    const auto feature = std::dynamic_pointer_cast<KivFeatureTool>(tools.container->activeTool());
    ASSERT_NE(feature, nullptr);
    EXPECT_EQ(tool->lineHelper(), nullptr);
    EXPECT_TRUE(tool->helpersArr().empty());
    EXPECT_EQ(image->activeDrawable(), nullptr);
    EXPECT_FALSE(feature->saveAllowed());

    QObject view;
    // A full mouse drag and a pen tap, both sent to the feature tool, must reach neither the layer
    // nor the undo history, nor bring a drawable back.
    mouseGesture(*feature, view, {CGPointMake(20, 10), CGPointMake(60, 30), CGPointMake(80, 40)});
    penTap(*feature, view, CGPointMake(30, 30));
    EXPECT_EQ(steps(), 0u);
    EXPECT_EQ(pixels(), before);
    EXPECT_EQ(image->activeDrawable(), nullptr);

    image->endFeature();
    // The very same tool object returns, and it has a drawable again, but the line dropped at the
    // start of the feature is not restored.
    EXPECT_EQ(tools.container->activeTool(), tool);
    EXPECT_NE(image->activeDrawable(), nullptr);
    EXPECT_EQ(tool->lineHelper(), nullptr);
}

}  // namespace
