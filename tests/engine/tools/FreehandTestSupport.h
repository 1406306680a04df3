/*
 * Drives a freehand tool with made-up finger touches and records the drawing calls that come out,
 * so that tests can examine strokes without painting any pixels. Touches enter through begin, move
 * and end, pass through the real tool, and reach a recording drawable set on the fake document's
 * layer. Time is set by hand: begin restarts the clock and each move steps it on. A stroke has to
 * start with begin, since the later calls carry on from its clock.
 */
#pragma once

#include "engine/tools/KivFreehandTool.h"
#include "engine/tools/KivToolDrawable.h"

#include "tests/engine/tools/ToolTestFixtures.h"

#include "engine/brush/KivPaintStroke.h"
#include "engine/brush/KivStamp.h"
#include "engine/graph/KivProcessingManager.h"
#include "engine/presets/KivBrushPresetItem.h"
#include "engine/properties/KivProperties.h"

#include "platform/MainScreen.h"
#include "platform/MediaClock.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace freehandtests {

using tooltests::ToolEnvironment;

constexpr double Start = 1000.0;

// Records what the tool asks of the layer's drawable.
class RecordingDrawable : public KivToolDrawable {
public:
    // One drawing call as it was received, with its dabs copied so that they outlast the call.
    struct Draw {
        KivPaintPath::Dabs dabs;
        bool second;
        bool display;
        bool predicted;
    };
    void drawStrokeArray(const KivPaintPath::Dabs& dabs, bool second, bool display, bool predicted) override {
        draws.push_back({dabs, second, display, predicted});
    }
    void blitWithReason(const QString& reason) override { blits.push_back(reason); }
    void clearStroke() override { ++clears; }

    // Counts dabs, not calls, and keeps predicted ones apart from the real ones. After real draws
    // of 3 and 2 dabs and a predicted draw of 4, it returns 5 by default and 4 for true.
    std::size_t dabCount(bool predicted = false) const {
        std::size_t n = 0;
        for (const Draw& d : draws)
            if (d.predicted == predicted) n += d.dabs.size();
        return n;
    }
    std::vector<Draw> draws;
    QStringList blits;
    int clears = 0;
};

// A freehand tool with its class answers fixed, so that it takes a brush and a colour and may
// predict touches.
class TestFreehandTool : public KivFreehandTool {
public:
    static std::shared_ptr<TestFreehandTool> make() {
        auto tool = KivPresetItem::make<TestFreehandTool>();
        tool->attachNecessaryObjects();
        // Fixed seeds make the random parts of a stroke repeat from run to run; the two generators
        // get different seeds so that they do not run in step.
        tool->setRandomizer(KivRandom::initWithSeed(7));
        tool->setRandomizer2(KivRandom::initWithSeed(11));
        return tool;
    }
    qint64 type() const override { return 2; }
    int drawableMode() const override { return 5; }
    bool needsBrush() const override { return true; }
    bool needsColor() const override { return true; }
    bool allowPredicting() const override { return true; }

    // Holds only while the tool's brush is a brush preset; with another kind the cast gives null
    // and the call on it fails.
    std::shared_ptr<KivProperties> brushSettings() const {
        return std::dynamic_pointer_cast<KivBrushPresetItem>(brush())->properties();
    }
    std::shared_ptr<KivStamp> tip() const { return std::dynamic_pointer_cast<KivBrushPresetItem>(brush())->stamp(); }

protected:
    // The constructor is protected, and KivPresetItem::make has to reach it to build the tool.
    friend class KivPresetItem;
    TestFreehandTool() = default;
};

inline KivTouch fingerAt(CGPoint p, double time) {
    KivTouch touch;
    touch.identifier = 1;
    touch.type = KivTouchType::Direct;
    touch.timestamp = time;
    touch.location = touch.preciseLocation = p;
    touch.majorRadius = 40.0;  // pressure 0.5
    return touch;
}

// A freehand tool on the fake canvas, painting into a recording drawable,
// driven by finger touches a fiftieth of a second apart.
class FreehandToolTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The manager is shared by the process, so it is renewed before and after each test to
        // keep queued state from crossing over.
        KivProcessingManager::resetSharedInstance();
        // Pins the frame rate, so that results do not depend on the screen of the machine running
        // the test.
        MainScreen::setMaximumFramesPerSecondOverride(60.0);
        environment.document->layer = KivToolDocument::ActiveLayer{true, true, false, false};
        // The layer and its drawable are in place before the tool is made, so the tool meets a
        // complete document.
        environment.document->drawable = drawable;
        tool = TestFreehandTool::make();
    }
    void TearDown() override {
        tool.reset();
        MainScreen::setMaximumFramesPerSecondOverride(std::nullopt);
        KivProcessingManager::resetSharedInstance();
    }

    QObject* view() { return &environment.document->view; }
    std::shared_ptr<const KivTouchEvent> eventOf(const KivTouch& touch) {
        return std::make_shared<KivTouchEvent>(KivTouchEvent{touch, {}, {}, {}});
    }
    // Starts at 1000 s whatever went before, so two strokes in one test have the same times.
    void begin(CGPoint p) {
        clock = Start;
        MediaClock::setManual(clock);
        const KivTouch touch = fingerAt(p, clock);
        tool->touchesBegan({touch}, eventOf(touch), view(), clock);
    }
    void move(CGPoint p) {
        // The clock moves before the touch is made, so the touch and the media clock agree: the
        // first move is at 1000.02, the second at 1000.04.
        clock += 0.02;
        MediaClock::setManual(clock);
        const KivTouch touch = fingerAt(p, clock);
        tool->touchesMoved({touch}, eventOf(touch), view(), -1.0);
    }
    void end(CGPoint p) {
        // Lifts at the time of the last move, because the clock is not stepped here.
        const KivTouch touch = fingerAt(p, clock);
        tool->touchesEnded({touch}, eventOf(touch), view(), -1.0);
    }

    ToolEnvironment environment;
    std::shared_ptr<RecordingDrawable> drawable = std::make_shared<RecordingDrawable>();
    std::shared_ptr<TestFreehandTool> tool;
    double clock = Start;
};

}  // namespace freehandtests
