/*
 * Feeds touches to a freehand tool and checks which dabs reach its drawable, and when the stroke
 * is committed. The begin, move and end calls take points in the view, which the canvas maps to
 * the document as (x - 10) / 2. RecordingDrawable keeps each draw, blit and clear, so painting
 * during the stroke can be told apart from the commit at its end. Airbrush tests advance the media
 * clock by hand to make the timer fire. A test that makes its own tool or drawable must also hand
 * the new drawable to the environment's document, or the dabs go to the old one.
 */
#include "engine/tools/KivFreehandTool.h"
#include "engine/tools/KivToolDrawable.h"

#include "tests/engine/tools/FreehandTestSupport.h"
#include "tests/engine/tools/RecordingPlayback.h"
#include "tests/engine/tools/ToolTestFixtures.h"
#include "tests/support/TestSupport.h"

#include "engine/brush/KivBrushKeys.h"
#include "engine/brush/KivPaintNode.h"
#include "engine/brush/KivPaintStroke.h"
#include "engine/brush/KivStamp.h"
#include "engine/brush/KivStrokeRecording.h"
#include "engine/graph/KivProcessingManager.h"
#include "engine/presets/KivBrushPresetItem.h"
#include "engine/properties/KivProperties.h"

#include "platform/MainScreen.h"
#include "platform/MediaClock.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

using freehandtests::fingerAt;
using freehandtests::RecordingDrawable;
using freehandtests::Start;
using freehandtests::TestFreehandTool;

class KivFreehandToolTest : public freehandtests::FreehandToolTest {};

TEST_F(KivFreehandToolTest, ATapPaintsOneDabWithItsPressureAndCommits) {
    begin({100, 100});
    end({100, 100});
    // A tap has no path to place dabs along, so the single dab comes from the end of the touch and
    // carries the sample's full pressure of 0.5.
    ASSERT_EQ(drawable->dabCount(), 1u);
    EXPECT_FLOAT_EQ(drawable->draws.front().dabs.front()->pressure(), 0.5f);
    EXPECT_TRUE(drawable->draws.front().display);
    EXPECT_EQ(drawable->blits, QStringList{tool->name()});
}

TEST_F(KivFreehandToolTest, AStrokeRisesFromNothingPaintsAsItGoesAndCommitsOnce) {
    begin({100, 100});
    move({120, 100});
    // The first two nodes carry no pressure.
    EXPECT_EQ(tool->pointsIndex(), 2);
    EXPECT_EQ(tool->pointToSmooth(0)->anchorPressure(), 0.0f);
    EXPECT_EQ(tool->pointToSmooth(1)->anchorPressure(), 0.0f);
    // A node is painted once its neighbours on both sides are known, so two samples are not enough
    // to paint anything.
    EXPECT_TRUE(drawable->draws.empty());
    move({140, 100});
    // The third has half the sample's, and the middle node is painted.
    EXPECT_FALSE(drawable->draws.empty());
    // The window of nodes has moved on by one: slot 1 held the second node and now holds the
    // third, at half of 0.5.
    EXPECT_FLOAT_EQ(tool->pointToSmooth(1)->anchorPressure(), 0.25f);
    for (int x = 160; x <= 300; x += 20) move({double(x), 100});
    const std::size_t whileMoving = drawable->dabCount();
    end({300, 100});
    // Painting runs one node behind the finger, so the last stretch is still owed when the finger
    // lifts.
    EXPECT_GT(drawable->dabCount(), whileMoving);
    EXPECT_EQ(drawable->blits.size(), 1u);
    // The final segment was measured before it was painted.
    EXPECT_GT(tool->strokeFullLength(), tool->strokeLengthWhenEndingStarted());
    EXPECT_NEAR(tool->strokeFullLength(), tool->strokeLength(), 1e-3);
    // Dabs end at the last sample: 300 points is document x 145.
    const auto& last = drawable->draws.back().dabs;
    ASSERT_FALSE(last.empty());
    EXPECT_LE(last.back()->location().x, 145.0 + 1e-3);
    // Dabs are placed at steps along the path, so the last one may fall short of the end, but by
    // no more than one step.
    EXPECT_GT(last.back()->location().x, 145.0 - last.back()->step() - 1e-3);
    EXPECT_FALSE(tool->airbrushTimerPending());
}

TEST_F(KivFreehandToolTest, SmoothingHundredTrailsTheFingerByHundredAndFivePoints) {
    tool->brushSettings()->setFloat(100, KivBrushKey::smoothing);
    begin({100, 100});
    for (int x = 150; x <= 400; x += 25) {
        move({double(x), 100});
        // The brush starts to move when the finger is more than 105 points from the start at 100.
        // At x 225 it is at 120 in the view, which is (120 - 10) / 2 = 55 in the document.
        if (x > 205) {
            SCOPED_TRACE(x);
            EXPECT_NEAR(tool->prevScreenLocation().x, x - 105.0, 1e-3);
            // The document end follows at the canvas's scale.
            EXPECT_NEAR(tool->prevLocation().x, (x - 105.0 - 10.0) / 2.0, 1e-3);
        }
    }

    end({400, 100});

    // A stroke that never leaves the string paints nothing and commits nothing.
    drawable->draws.clear();
    // Emptied so that the checks below see the second stroke alone. It covers 100 points, less
    // than the 105 of the string, so the brush never leaves its start.
    drawable->blits.clear();
    begin({100, 300});
    move({150, 300});
    move({200, 300});
    end({200, 300});
    EXPECT_TRUE(drawable->draws.empty());
    EXPECT_TRUE(drawable->blits.isEmpty());
}

TEST_F(KivFreehandToolTest, AnAirbrushStrokeEndingInsideTheStringCommitsItsDabs) {
    tool->brushSettings()->setFloat(100, KivBrushKey::smoothing);
    tool->brushSettings()->setFloat(1, KivBrushKey::airbrush);
    begin({100, 100});
    move({150, 100});
    // Just past the first wait of the airbrush. The finger has gone 50 points, well inside the
    // string, so the one dab comes from the timer and not from movement.
    MediaClock::advance(0.13);
    ASSERT_EQ(drawable->dabCount(), 1u);
    // Unlike the plain stroke that stays inside the string, this one has painted something, and
    // that has to be committed.
    end({150, 100});
    EXPECT_EQ(drawable->blits.size(), 1u);
    EXPECT_FALSE(tool->airbrushTimerPending());
}

TEST_F(KivFreehandToolTest, AirbrushRepeatsWhileTheFingerRestsWithOneDabOfEachTip) {
    tool->brushSettings()->setFloat(1, KivBrushKey::airbrush);
    begin({100, 100});
    // The first dab comes between 0.12 and 0.13 seconds after the touch, and later ones follow
    // every fifteenth of a second.
    MediaClock::advance(0.12);
    EXPECT_TRUE(drawable->draws.empty());
    MediaClock::advance(0.01);
    EXPECT_EQ(drawable->dabCount(), 1u);
    for (int tick = 2; tick <= 4; ++tick) {
        // The extra microsecond keeps rounding from stopping the clock just short of the tick.
        MediaClock::advance(1.0 / 15.0 + 1e-6);
        EXPECT_EQ(drawable->dabCount(), std::size_t(tick));
    }

    // A second tip adds one dab of its own each tick.
    const auto brush = std::dynamic_pointer_cast<KivBrushPresetItem>(tool->brush());
    // The second tip is added in the middle of the stroke and is taken up at the next tick.
    brush->setSecondStamp(std::dynamic_pointer_cast<KivStamp>(brush->stamp()->copy()));
    tool->brushSettings()->setFloat(1, KivBrushKey::auxStampEnabled);
    drawable->draws.clear();
    MediaClock::advance(1.0 / 15.0 + 1e-6);
    std::size_t mainDabs = 0, secondDabs = 0;
    for (const auto& draw : drawable->draws) (draw.second ? secondDabs : mainDabs) += draw.dabs.size();
    EXPECT_EQ(mainDabs, 1u);
    EXPECT_EQ(secondDabs, 1u);

    // Lifting the finger stops it.
    end({100, 100});
    drawable->draws.clear();
    // A second is long enough for about fifteen ticks, so a timer left running would show.
    MediaClock::advance(1.0);
    EXPECT_TRUE(drawable->draws.empty());
}

// What a stroke carries from sample to sample, for comparing two strokes.
struct StrokeState {
    std::vector<KivPrPoint> anchors;
    int pointsIndex;
    float remainder, remainder2, length, initialVelocity, initialDirection;
    bool pathStarted;
    std::vector<uint32_t> random, random2;
    // Compares every member exactly, so a field added here is checked without further work,
    // provided stateOf fills it.
    bool operator==(const StrokeState&) const = default;
};

StrokeState stateOf(const KivFreehandTool& tool) {
    // The values are given in the order the members are declared; a member moved or inserted in
    // the struct must be moved here too.
    StrokeState s{{}, tool.pointsIndex(), tool.lastRemainder(), tool.lastRemainder2(), tool.strokeLength(),
                  tool.initialVelocity(), tool.initialDirection(), tool.pathStarted(), {}, {}};
    // A slot not yet filled is left out, so early in a stroke there are fewer anchors.
    for (int i = 0; i < 3; ++i)
        if (tool.pointToSmooth(i)) s.anchors.push_back(tool.pointToSmooth(i)->anchorPoint());
    // The numbers are drawn from copies. Drawing from the tool's own sources would advance them
    // and change the very stroke being checked.
    KivRandom a = *tool.randomizer();
    KivRandom b = *tool.randomizer2();
    for (int i = 0; i < 4; ++i) {
        s.random.push_back(a.nextInt());
        s.random2.push_back(b.nextInt());
    }
    return s;
}

TEST_F(KivFreehandToolTest, APredictionLeavesToolAndRandomStateAsTheyWere) {
    const auto stroke = [this](bool predict) -> KivPaintPath::Dabs {
        // Each run gets a new tool and drawable, so that the two strokes differ in nothing but the
        // prediction.
        tool = TestFreehandTool::make();
        // Jitter uses the random sources, so a prediction that kept their numbers would show.
        tool->brushSettings()->setFloat(1, KivBrushKey::jitterEnabled);
        tool->brushSettings()->setFloat(2, KivBrushKey::scatterX);
        drawable = std::make_shared<RecordingDrawable>();
        environment.document->drawable = drawable;
        begin({100, 100});
        for (int x = 120; x <= 200; x += 20) move({double(x), 100});
        if (predict) {
            const StrokeState before = stateOf(*tool);
            for (int i = 1; i <= 3; ++i) {
                // Predicted samples are given in document coordinates. The last real sample,
                // 200,100 in the view, lies at 95,45, and the predictions go on from there to x
                // 100, 105 and 110.
                auto predicted = KivEvent::testEventWithLocation(CGPoint{95.0 + 5 * i, 45.0}, KivEventPhase::Moved);
                predicted->setLastInGroup(i == 3);
                tool->moveWithPredictedEvent(predicted);
            }
            // Makes sure the prediction did paint; one that did nothing would leave the state
            // unchanged as well.
            EXPECT_GT(drawable->dabCount(true), 0u);
            EXPECT_TRUE(!drawable->draws.empty() && drawable->draws.back().display);
            EXPECT_EQ(stateOf(*tool), before);
        }
        move({220, 100});
        // Taken before the finger lifts, because the end adds draws of its own.
        const auto dabs = drawable->draws.empty() ? KivPaintPath::Dabs{} : drawable->draws.back().dabs;
        end({220, 100});
        return dabs;
    };
    const auto expected = stroke(false);
    const auto got = stroke(true);
    // The next real sample paints exactly what a stroke without the prediction paints.
    ASSERT_EQ(got.size(), expected.size());
    ASSERT_FALSE(got.empty());
    for (std::size_t i = 0; i < got.size(); ++i) {
        // Exact equality is meant: a single random number used up by the prediction would shift
        // the jitter.
        EXPECT_EQ(got[i]->location(), expected[i]->location());
        EXPECT_EQ(got[i]->dynamicScale(), expected[i]->dynamicScale());
    }
}

TEST_F(KivFreehandToolTest, PrepareReadiesTheTipsAtOnceOrWhenItsQueueRunsTheWork) {
    std::vector<std::function<void()>> held;
    // Sets the static queue for one scope. The destructor takes it away again even when an
    // assertion leaves the test early, so later tests do not post work into a vector that is gone.
    struct QueueSet {
        explicit QueueSet(std::vector<std::function<void()>>& held) {
            KivFreehandTool::setTipPreparationQueue(
                [&held](std::function<void()> work) { held.push_back(std::move(work)); });
        }
        ~QueueSet() { KivFreehandTool::setTipPreparationQueue({}); }
    };
    const auto brush = std::dynamic_pointer_cast<KivBrushPresetItem>(tool->brush());
    {
        QueueSet queue(held);
        // Held: nothing made until the queue runs the work.
        tool->prepare();
        EXPECT_FALSE(tool->tip()->areMipmapsReady());
        ASSERT_EQ(held.size(), 1u);
        held.front()();
        EXPECT_TRUE(tool->tip()->areMipmapsReady());

        // A tip replaced before the work runs is skipped, and the new one is left to its own preparation.
        held.clear();
        // A copied tip has no mipmaps yet, which gives prepare something to do again.
        brush->setStamp(std::dynamic_pointer_cast<KivStamp>(brush->stamp()->copy()));
        tool->prepare();
        // Held weakly, so that the test itself does not keep the replaced tip alive.
        std::weak_ptr<KivStamp> replaced = tool->tip();
        brush->setStamp(std::dynamic_pointer_cast<KivStamp>(brush->stamp()->copy()));
        // Shows that the waiting work does not own its tip. If it did, a replaced tip would stay
        // in memory until the queue got round to it.
        ASSERT_TRUE(replaced.expired());
        ASSERT_EQ(held.size(), 1u);
        // The work now finds its tip gone and must do nothing, neither failing nor turning to the
        // new tip.
        held.front()();
        EXPECT_FALSE(tool->tip()->areMipmapsReady());
    }
    // Without a queue the tips are made at once.
    tool->prepare();
    EXPECT_TRUE(tool->tip()->areMipmapsReady());
}

TEST_F(KivFreehandToolTest, BrushSizeKeysStepToTheNextRoundSize) {
    struct Case {
        int key;
        int from;
        int to;
    };
    const int up = KivFreehandTool::IncreaseBrushSizeKey;
    const int down = KivFreehandTool::DecreaseBrushSizeKey;
    // The step grows with the size: 9 goes to 10, 10 to 12, 20 to 25 and 100 to 120. A size
    // between two round ones goes to the next one in the key's direction, so 11 goes down to 10
    // and 2200 to 2000. The last up case shows that 2000 is not a limit.
    const Case cases[] = {{up, 9, 10},     {up, 10, 12},      {up, 20, 25},     {up, 99, 100},
                          {up, 100, 120},  {up, 1999, 2000},  {up, 2000, 2500}, {down, 10, 9},
                          {down, 11, 10},  {down, 20, 18},    {down, 2000, 1800}, {down, 2200, 2000}};
    const auto tip = tool->tip();
    const QString key = tip->sizePropertyName();
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.from) + (c.key == up ? " up" : " down"));
        tip->properties()->setFloat(float(c.from), key);
        EXPECT_TRUE(tool->keyDown(c.key));
        EXPECT_EQ(tip->properties()->integerForKey(key), c.to);
    }
    // A key that is not handled returns false.
    EXPECT_FALSE(tool->keyDown(31));

    // Nothing changes while a stroke is drawn.
    begin({100, 100});
    tip->properties()->setFloat(10, key);
    // The key is still reported as handled, but the size stays at 10 where it would otherwise go
    // to 12.
    EXPECT_TRUE(tool->keyDown(up));
    EXPECT_EQ(tip->properties()->integerForKey(key), 10);
}

TEST_F(KivFreehandToolTest, RevokeThrowsTheStrokeAwayAndStopsTheAirbrush) {
    tool->brushSettings()->setFloat(1, KivBrushKey::airbrush);
    const KivTouch touch = fingerAt({100, 100}, Start);
    begin({100, 100});
    move({140, 100});
    // Airbrush is on and the finger has moved, so there is both a pending timer and a started
    // stroke to throw away. The layer is cleared once and nothing is committed.
    tool->touchesRevoke(std::nullopt, eventOf(touch), view(), true);
    EXPECT_EQ(drawable->clears, 1);
    EXPECT_FALSE(tool->airbrushTimerPending());
    EXPECT_TRUE(drawable->blits.isEmpty());
}

TEST_F(KivFreehandToolTest, TheRecordingPlayedTwicePlacesTheSameDabsAndCommitsEachStroke) {
    const auto recording =
        KivStrokeRecording::recordingWithContentsOfFile(testsupport::sourceDir() + "/bench/data/spiral30s.stroke");
    ASSERT_TRUE(recording);
    MainScreen::setMaximumFramesPerSecondOverride(120.0);
    // Every dab of a play of the recording by a pen, with a smoothing, jittered brush.
    const auto play = [&] {
        // Each play starts with a new processing manager, so nothing left over from the first can
        // affect the second.
        KivProcessingManager::resetSharedInstance();
        tool = TestFreehandTool::make();
        tool->brushSettings()->setFloat(20, KivBrushKey::smoothing);
        tool->brushSettings()->setFloat(1, KivBrushKey::jitterEnabled);
        tool->brushSettings()->setFloat(0.5f, KivBrushKey::scatterX);
        tool->tip()->properties()->setFloat(24, tool->tip()->sizePropertyName());
        drawable = std::make_shared<RecordingDrawable>();
        environment.document->drawable = drawable;
        // The clock goes back to the start time passed to playRecording, so both plays see the
        // same times.
        MediaClock::setManual(Start);
        tooltests::playRecording(*tool, *recording, view(), Start, [] {}, [] {});
        std::vector<KivPrPoint> dabs;
        // The draws are flattened into one list, so the comparison is about the dabs and their
        // order and not about how they were grouped.
        for (const auto& draw : drawable->draws)
            for (const auto& dab : draw.dabs)
                dabs.push_back(KivPrPointMake(dab->location().x, dab->location().y, dab->pressure(),
                                              dab->dynamicScale().x, dab->azimuth(), dab->azimuthRotation()));
        // One commit for each of the six strokes in the recording.
        EXPECT_EQ(drawable->blits.size(), 6u);
        return dabs;
    };
    const auto first = play();
    const auto second = play();
    // The spiral is some 37000 pixels long: thousands of dabs.
    EXPECT_GT(first.size(), 2000u);
    // Compared without tolerance. The count above rules out two empty lists passing as equal.
    EXPECT_TRUE(first == second);
}

}  // namespace
