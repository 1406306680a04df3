/*
 * Feeds hand-made touches through KivTool's public touch entry points and checks which begin,
 * move, predicted, revoke, end and helper calls come out, in what order and with what values. A
 * recording subclass of the tool logs those calls, and the fixture's begin, move and end wrap
 * touches into events and drive a manual clock, so timing rules run without real waiting. Besides
 * the log, tests read the tool's own state, such as kept samples and whether a gesture is open.
 * The processing and storage managers are shared instances, so a test that leaves a gesture open
 * must reset the processing manager and make a new tool before starting another.
 */
#include "engine/tools/KivDotHelper.h"
#include "engine/tools/KivTool.h"
#include "engine/tools/KivToolSettings.h"

#include "tests/engine/tools/TestTools.h"
#include "tests/engine/tools/ToolTestFixtures.h"

#include "engine/brush/KivStamp.h"
#include "engine/graph/KivProcessingManager.h"
#include "engine/presets/KivBrushPresetItem.h"
#include "engine/properties/KivProperties.h"
#include "engine/storage/KivStorageManager.h"

#include "platform/MainScreen.h"
#include "platform/MediaClock.h"
#include "platform/UserDefaults.h"

#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <string>
#include <vector>

namespace {

using tooltests::ToolEnvironment;

constexpr double Start = 1000.0;

// One call the pipeline made on the tool, with the sample as it was then.
struct Call {
    // Field order matters: record() fills a Call by position, and swapping two fields of the same
    // type, such as the points or the two flags, would still compile.
    std::string kind;
    CGPoint screen;
    CGPoint snapped;
    CGPoint prevSnapped;
    double pressure = 0.0;
    bool lastInGroup = false;
    bool predictedComing = false;
};

// Stands in for a concrete drawing tool: the pipeline under test is the inherited code, and the
// overrides here just log what it hands on. The constructor is protected, so instances come from
// make().
class RecordingTool : public KivTool {
public:
    static std::shared_ptr<RecordingTool> make() {
        auto tool = KivPresetItem::make<RecordingTool>();
        // Runs on the finished object, once a shared_ptr owns it, rather than from the
        // constructor.
        tool->attachNecessaryObjects();
        return tool;
    }

    qint64 type() const override { return 2; }
    int drawableMode() const override { return 5; }
    int requiredLayerMode() const override { return 0; }
    bool needsBrush() const override { return true; }
    bool needsColor() const override { return false; }
    // Reads the flag at call time, so a test can switch prediction on after SetUp has already made
    // the tool.
    bool allowPredicting() const override { return predicting; }

    void beginWithEvent(const std::shared_ptr<KivEvent>& e) override { record("begin", *e); }
    void moveWithEvent(const std::shared_ptr<KivEvent>& e) override { record("move", *e); }
    void moveWithPredictedEvent(const std::shared_ptr<KivEvent>& e) override { record("predicted", *e); }
    void endWithEvent(const std::shared_ptr<KivEvent>& e) override { record("end", *e); }
    void longTapBeginWithEvent(const std::shared_ptr<KivEvent>& e) override { record("longTap", *e); }
    bool revokeWithEvent(const std::shared_ptr<KivEvent>& e) override {
        record("revoke", *e);
        return true;
    }
    void beginHelper(KivImageHelper& helper) override { recordHelper("beginHelper", helper); }
    void moveHelper(KivImageHelper& helper) override { recordHelper("moveHelper", helper); }
    void endHelper(KivImageHelper& helper) override { recordHelper("endHelper", helper); }

    // Gives the bare sequence of calls, so one comparison checks order, count and the absence of
    // unexpected calls together.
    std::vector<std::string> kinds() const {
        std::vector<std::string> k;
        for (const Call& c : calls) k.push_back(c.kind);
        return k;
    }
    // Returns copies, so a result taken earlier stays valid and unchanged while later touches add
    // to the log.
    std::vector<Call> callsOf(const std::string& kind) const {
        std::vector<Call> found;
        for (const Call& c : calls)
            if (c.kind == kind) found.push_back(c);
        return found;
    }

    bool predicting = false;
    std::vector<Call> calls;

protected:
    // Lets KivPresetItem::make reach the protected constructor.
    friend class KivPresetItem;
    RecordingTool() = default;

private:
    // Helper calls carry no event, so just the kind and the view position are set. Tests should
    // read no other field of such an entry.
    void recordHelper(const char* kind, const KivImageHelper& helper) {
        Call call;
        call.kind = kind;
        call.screen = helper.locationInViewSpace();
        calls.push_back(call);
    }
    // Copies the values out at the time of the call instead of keeping the event, so later changes
    // to the event can't alter the log.
    void record(const char* kind, const KivEvent& e) {
        calls.push_back({kind, e.screenLocation(), e.snappedLocation(), e.prevSnappedLocation(), e.pressure(),
                         e.lastInGroup(), e.predictedComing()});
    }
};

// Builds one sample. Touches with the same identifier stand for the same finger or pen across a
// gesture, so a second touch needs another number. The maximum force is 1, which makes force a
// plain fraction; it is marked available just for a stylus. The default of 0.125 comes out as
// pressure 0.5.
KivTouch touchAt(CGPoint p, double time, KivTouchType type = KivTouchType::Stylus, double force = 0.125,
                 std::uint64_t identifier = 1) {
    KivTouch touch;
    touch.identifier = identifier;
    touch.type = type;
    touch.timestamp = time;
    touch.location = touch.preciseLocation = p;
    touch.force = force;
    touch.maximumPossibleForce = 1.0;
    touch.forceAvailable = type == KivTouchType::Stylus;
    return touch;
}

// The last list holds the touches the event reports as a whole; the tests fill it to show that
// another finger is down. The lists are taken by value and moved into the event.
std::shared_ptr<const KivTouchEvent> eventOf(const KivTouch& touch, std::vector<KivTouch> coalesced = {},
                                             std::vector<KivTouch> predicted = {}, std::vector<KivTouch> all = {}) {
    return std::make_shared<KivTouchEvent>(
        KivTouchEvent{touch, std::move(coalesced), std::move(predicted), std::move(all)});
}

class KivToolTouchesTest : public ::testing::Test {
protected:
    // Starts from new shared managers so that no gesture or setting from an earlier test carries
    // over, and fixes the frame rate so results don't depend on the real screen. The tool is made
    // last, after both resets.
    void SetUp() override {
        KivProcessingManager::resetSharedInstance();
        KivStorageManager::resetSharedInstance();
        MainScreen::setMaximumFramesPerSecondOverride(60.0);
        tool = RecordingTool::make();
    }
    void TearDown() override {
        // The fixture's hold on the tool goes first, while the managers it worked with are still
        // in place.
        tool.reset();
        MainScreen::setMaximumFramesPerSecondOverride(std::nullopt);
        KivStorageManager::resetSharedInstance();
        KivProcessingManager::resetSharedInstance();
    }

    // The view belongs to the environment's document, so the environment has to outlive the
    // touches sent with it.
    QObject* view() { return &environment.document->view; }

    void begin(const KivTouch& touch) {
        // Sample time and arrival time are equal here, so a begin is never late.
        MediaClock::setManual(touch.timestamp);
        tool->touchesBegan({touch}, eventOf(touch), view(), touch.timestamp);
    }
    // A move whose samples arrive `lag` seconds after the touch's time.
    void move(const KivTouch& touch, double lag = 0.0, std::vector<KivTouch> coalesced = {},
              std::optional<CGPoint> loc = std::nullopt, std::vector<KivTouch> predicted = {}) {
        // The clock stands for the arrival and the touch keeps its sample time; the gap between
        // them is what makes a sample late. The clock is set outright, not advanced, so a lag in
        // one move doesn't add to the next.
        MediaClock::setManual(touch.timestamp + lag);
        tool->touchesMoved({touch}, eventOf(touch, std::move(coalesced), std::move(predicted)), view(), -1.0, loc);
    }
    void end(const KivTouch& touch, std::vector<KivTouch> all = {}) {
        // Leaves the clock where the last begin or move put it; the touch's own timestamp may be
        // later than that.
        tool->touchesEnded({touch}, eventOf(touch, {}, {}, std::move(all)), view(), -1.0);
    }

    ToolEnvironment environment;
    std::shared_ptr<RecordingTool> tool;
};

// An undrawn move has two outcomes, told apart by prevEventDropped: an early or provisional sample
// marks its batch as dropped, a late one doesn't. Either way the sample is stored and not lost.
TEST_F(KivToolTouchesTest, TimingFiltersDrawKeepOrDropEachMove) {
    struct Case {
        const char* what;
        KivTouchType type;
        double force;
        double after;  // seconds after the gesture's first time
        double lag;    // seconds between the sample and its arrival
        bool replayed;
        bool drawn;
        bool dropped;
    };
    // The rows sit on both sides of the limits. At 20 ms a stylus force of exactly 1/3 is still
    // held back while 0.34 draws, and a finger draws at that time even with force 0. The last two
    // rows differ just in being replayed, which lifts the lateness rule.
    const Case cases[] = {
        {"stylus 10 ms: too early", KivTouchType::Stylus, 0.125, 0.010, 0.0, false, false, true},
        {"stylus 20 ms at force 1/3: provisional", KivTouchType::Stylus, 1.0 / 3.0, 0.020, 0.0, false, false, true},
        {"stylus 20 ms at force 0: provisional", KivTouchType::Stylus, 0.0, 0.020, 0.0, false, false, true},
        {"stylus 20 ms at force 0.34", KivTouchType::Stylus, 0.34, 0.020, 0.0, false, true, false},
        {"finger 20 ms", KivTouchType::Direct, 0.0, 0.020, 0.0, false, true, false},
        {"stylus 40 ms, 60 ms late", KivTouchType::Stylus, 0.125, 0.040, 0.060, false, false, false},
        {"stylus 40 ms, 60 ms late, replayed", KivTouchType::Stylus, 0.125, 0.040, 0.060, true, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // No row ends its gesture, so the next one needs a new manager and a new tool.
        KivProcessingManager::resetSharedInstance();
        tool = RecordingTool::make();
        begin(touchAt({100, 100}, Start, c.type));
        const KivTouch later = touchAt({120, 100}, Start + c.after, c.type, c.force);
        // Passing a location is what marks the move as a replay; a live move passes none.
        move(later, c.lag, {}, c.replayed ? std::optional<CGPoint>(CGPoint{120, 100}) : std::nullopt);
        EXPECT_EQ(tool->callsOf("move").size(), c.drawn ? 1u : 0u);
        EXPECT_EQ(tool->storedCoalescedEvents().size(), c.drawn ? 0u : 1u);
        EXPECT_EQ(tool->prevEventDropped(), c.dropped);
        EXPECT_EQ(tool->moved(), c.drawn);
    }
}

// A dropped batch also holds back the one after it, even though that one's timing would pass by
// itself. The wait lasts one batch: the second move clears the dropped flag, so the third draws
// its own sample and both kept ones.
TEST_F(KivToolTouchesTest, ABatchAfterADroppedOneWaitsAndTheNextDrawsEverything) {
    begin(touchAt({100, 100}, Start));
    move(touchAt({110, 100}, Start + 0.010));  // too early: kept, dropped
    move(touchAt({120, 100}, Start + 0.040));  // follows a dropped batch: kept only
    EXPECT_FALSE(tool->prevEventDropped());
    EXPECT_TRUE(tool->callsOf("move").empty());
    move(touchAt({130, 100}, Start + 0.060));
    const auto moves = tool->callsOf("move");
    ASSERT_EQ(moves.size(), 3u);
    EXPECT_EQ(moves[0].screen.x, 110);
    EXPECT_EQ(moves[1].screen.x, 120);
    EXPECT_EQ(moves[2].screen.x, 130);
    // The three samples came from separate moves but are handed on as one group, so just the final
    // one is marked last.
    EXPECT_FALSE(moves[0].lastInGroup);
    EXPECT_TRUE(moves[2].lastInGroup);
    EXPECT_TRUE(tool->storedCoalescedEvents().empty());
    // Three samples were drawn but the index stands at 1, so it doesn't count samples.
    EXPECT_EQ(tool->moveEventIndex(), 1);
}

// Thinning measures from the last sample kept, not from the neighbour: 104 is 4 points from 100
// and goes, 110 is 10 from 100 and stays, 112 is 2 from 110 and goes, 120 is 10 from 110 and
// stays.
TEST_F(KivToolTouchesTest, CoalescedSamplesAreThinnedAndTheFirstBatchRampsUpItsPressure) {
    begin(touchAt({100, 100}, Start));
    const double t = Start + 0.040;
    // Pressure 1 at force 1/4; the first sample always stays, the 4-point and 2-point steps go.
    const std::vector<KivTouch> coalesced = {touchAt({100, 110}, t, KivTouchType::Stylus, 0.25),
                                             touchAt({104, 110}, t, KivTouchType::Stylus, 0.25),
                                             touchAt({110, 110}, t, KivTouchType::Stylus, 0.25),
                                             touchAt({112, 110}, t, KivTouchType::Stylus, 0.25),
                                             touchAt({120, 110}, t, KivTouchType::Stylus, 0.25)};
    // The main touch repeats the last coalesced sample, yet 120 must show up once in the result.
    move(coalesced.back(), 0.0, coalesced);
    const auto moves = tool->callsOf("move");
    ASSERT_EQ(moves.size(), 3u);
    const double xs[] = {100, 110, 120};
    // The first batch climbs from 0 to the last sample's pressure in equal steps over the samples
    // that survive thinning: with three left, 1/3, 2/3 and 3/3 of 1.
    const double pressures[] = {1.0 / 3.0, 2.0 / 3.0, 1.0};
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(moves[i].screen.x, xs[i]);
        EXPECT_NEAR(moves[i].pressure, pressures[i], 1e-6);
    }

    // A later batch runs from its first sample's pressure (force 1/8: 0.5) to its last one's.
    const double u = Start + 0.060;
    move(touchAt({140, 110}, u, KivTouchType::Stylus, 0.25), 0.0,
         {touchAt({130, 110}, u, KivTouchType::Stylus, 0.125), touchAt({140, 110}, u, KivTouchType::Stylus, 0.25)});
    const auto later = tool->callsOf("move");
    ASSERT_EQ(later.size(), 5u);
    // The same stepping with a start of 0.5 and an end of 1 over two samples: 0.5 + 0.5 * 1/2 =
    // 0.75, then 0.5 + 0.5 * 2/2 = 1. The start value itself is not handed on.
    EXPECT_NEAR(later[3].pressure, 0.75, 1e-6);
    EXPECT_NEAR(later[4].pressure, 1.0, 1e-6);
}

TEST_F(KivToolTouchesTest, SamplesKeptByTheFiltersAreDrawnByATooThatDoesNotCoalesce) {
    // A finger never expands coalesced samples; what the filters keep is still drawn, in order.
    begin(touchAt({100, 100}, Start, KivTouchType::Direct));
    move(touchAt({110, 100}, Start + 0.010, KivTouchType::Direct));         // too early
    move(touchAt({120, 100}, Start + 0.040, KivTouchType::Direct), 0.060);  // late
    EXPECT_TRUE(tool->callsOf("move").empty());
    // Arrives at its own sample time, so it isn't late; the clock steps back here from 100 ms to
    // 70 ms after the start. It releases the two kept samples ahead of itself.
    move(touchAt({130, 100}, Start + 0.070, KivTouchType::Direct));
    auto moves = tool->callsOf("move");
    ASSERT_EQ(moves.size(), 3u);
    EXPECT_EQ(moves[0].screen.x, 110);
    EXPECT_EQ(moves[1].screen.x, 120);
    EXPECT_EQ(moves[2].screen.x, 130);

    // Samples still kept when the touch lifts are drawn before the end.
    move(touchAt({140, 100}, Start + 0.080, KivTouchType::Direct), 0.060);
    // Lifting must flush the late sample at 140 first. The lift point at 150 goes to the end call
    // and adds no move of its own.
    end(touchAt({150, 100}, Start + 0.200, KivTouchType::Direct));
    EXPECT_EQ(tool->kinds(), (std::vector<std::string>{"begin", "move", "move", "move", "move", "end"}));
    EXPECT_EQ(tool->callsOf("move").back().screen.x, 140);
    EXPECT_FALSE(tool->gestureStarted());
    EXPECT_FALSE(KivProcessingManager::sharedInstance().hasToolGestureStarted());
}

TEST_F(KivToolTouchesTest, ABeginWhileTheCanvasIsBusyIsHeldAndReplayedNotLost) {
    KivProcessingManager& processing = KivProcessingManager::sharedInstance();
    // Marks the canvas as busy before the touch arrives. From here the whole gesture has to be
    // queued, not just its begin, or the replay would lack its move and end.
    processing.displayingStarted();
    begin(touchAt({100, 100}, Start, KivTouchType::Direct));
    move(touchAt({120, 100}, Start + 0.030, KivTouchType::Direct));
    end(touchAt({140, 100}, Start + 0.050, KivTouchType::Direct));
    EXPECT_TRUE(tool->calls.empty());

    processing.displayingEnded();
    // The log is checked after both the end of displaying and a step of the clock, so the replay
    // may run on either.
    MediaClock::advance(0.01);
    EXPECT_EQ(tool->kinds(), (std::vector<std::string>{"begin", "move", "end"}));
    EXPECT_EQ(tool->callsOf("move").front().screen.x, 120);
    EXPECT_FALSE(processing.hasToolGestureStarted());

    // A manager that refuses gestures for good holds nothing back.
    tool->calls.clear();
    // The manager is disabled before the begin, so this touch is refused rather than queued.
    // Enabling it again must not revive the gesture: the later move finds nothing started and
    // draws nothing.
    processing.disable();
    processing.displayingStarted();
    begin(touchAt({100, 100}, Start + 1.0, KivTouchType::Direct));
    processing.displayingEnded();
    processing.enable();
    MediaClock::advance(0.1);
    move(touchAt({120, 100}, Start + 1.1, KivTouchType::Direct));
    EXPECT_TRUE(tool->calls.empty());
}

TEST_F(KivToolTouchesTest, PredictedSamplesFollowTheRealOneAndChainTheirSnappedPoints) {
    // Memory and tip size both decide whether prediction is on, so they are set before the check
    // below. 4ull << 30 is 4 GB in bytes.
    KivStorageManager::sharedInstance().configureWithPhysicalMemory(4ull << 30, 4, false);
    tool->predicting = true;
    const auto tip = std::dynamic_pointer_cast<KivBrushPresetItem>(tool->brush())->stamp();
    tip->properties()->setFloat(20, tip->sizePropertyName());
    ASSERT_TRUE(tool->usePredicting());
    begin(touchAt({100, 100}, Start, KivTouchType::Direct));
    const double t = Start + 0.040;
    // The predicted path is trusted only up to a length that grows slowly with the
    // gesture; the far third point lies beyond it.
    move(touchAt({110, 100}, t, KivTouchType::Direct), 0.0, {}, std::nullopt,
         {touchAt({111, 100}, t, KivTouchType::Direct), touchAt({112, 100}, t, KivTouchType::Direct),
          touchAt({312, 100}, t, KivTouchType::Direct)});
    // Three predicted points go in and two come out: the third jumps 200 points from the second
    // and is cut.
    EXPECT_EQ(tool->kinds(), (std::vector<std::string>{"begin", "move", "predicted", "predicted"}));
    const auto moves = tool->callsOf("move");
    EXPECT_TRUE(moves[0].predictedComing);
    const auto predicted = tool->callsOf("predicted");
    // The document is at half scale, 10 and 20 points off the view.
    EXPECT_EQ(predicted[0].snapped.x, 50.5);
    // The first predicted point chains from the real sample: view x 110 gives (110 - 10) / 2 = 50.
    // The second chains from the first predicted one, (111 - 10) / 2 = 50.5.
    EXPECT_EQ(predicted[0].prevSnapped.x, 50);
    EXPECT_EQ(predicted[1].snapped.x, 51);
    EXPECT_EQ(predicted[1].prevSnapped.x, 50.5);
    EXPECT_FALSE(predicted[0].lastInGroup);
    // The group's last mark moves to the last point that was kept, not to the one that was cut.
    EXPECT_TRUE(predicted[1].lastInGroup);
}

TEST_F(KivToolTouchesTest, PredictionDependsOnTipSizeAndDeviceMemory) {
    struct Case {
        std::uint64_t memoryGB;
        float size;
        bool predicts;
    };
    tool->predicting = true;
    const auto brush = std::dynamic_pointer_cast<KivBrushPresetItem>(tool->brush());
    // The cast gives null if the tool's brush is of another type, and the next line would then
    // dereference it.
    ASSERT_TRUE(brush);
    const auto tip = brush->stamp();
    // Pairs of sizes enclose the limit for a given memory: with 4 GB it lies between 100 and 120,
    // with 2 GB between 50 and 60. With 1 GB even a tip of 10 gets no prediction.
    for (const Case& c : {Case{4, 100, true}, Case{4, 120, false}, Case{2, 50, true}, Case{2, 60, false},
                          Case{1, 10, false}}) {
        SCOPED_TRACE(std::to_string(c.memoryGB) + " GB, size " + std::to_string(c.size));
        // Replaced for each row so that one row's memory setting can't affect the next.
        KivStorageManager::resetSharedInstance();
        KivStorageManager::sharedInstance().configureWithPhysicalMemory(c.memoryGB << 30, 4, false);
        tip->properties()->setFloat(c.size, tip->sizePropertyName());
        EXPECT_EQ(tool->usePredicting(), c.predicts);
    }
    // Smoothing above 9 turns it off.
    brush->properties()->setFloat(10, QStringLiteral("smoothing"));
    tip->properties()->setFloat(10, tip->sizePropertyName());
    EXPECT_FALSE(tool->usePredicting());
}

TEST_F(KivToolTouchesTest, AMoveThatStaysPutIsNotHandedOn) {
    begin(touchAt({100, 100}, Start, KivTouchType::Direct));
    // At 40 ms this finger sample passes the timing filters, so it is held back for its unchanged
    // position alone.
    move(touchAt({100, 100}, Start + 0.040, KivTouchType::Direct));
    EXPECT_TRUE(tool->callsOf("move").empty());
    EXPECT_FALSE(tool->moved());
}

TEST_F(KivToolTouchesTest, OnlyThePrimaryTouchEndsTheGestureAndOthersDownCancelIt) {
    begin(touchAt({100, 100}, Start, KivTouchType::Direct));
    // Identifier 2 makes this a different touch from the one that began the gesture.
    const KivTouch other = touchAt({300, 300}, Start + 0.1, KivTouchType::Direct, 0, 2);
    end(other);
    EXPECT_TRUE(tool->gestureStarted());
    EXPECT_FALSE(tool->primaryTouchEnded());

    const KivTouch primary = touchAt({100, 120}, Start + 0.2, KivTouchType::Direct);
    // The end call is still made when a second finger cancels the gesture, so a tool has to check
    // for cancellation itself if it must not commit its work.
    end(primary, {primary, other});
    EXPECT_EQ(tool->kinds(), (std::vector<std::string>{"begin", "end"}));
    EXPECT_TRUE(tool->cancelled());
    EXPECT_FALSE(tool->gestureStarted());

    // A begin with two touches down starts nothing.
    tool->calls.clear();
    const KivTouch first = touchAt({100, 100}, Start + 1.0, KivTouchType::Direct);
    tool->touchesBegan({first}, eventOf(first, {}, {}, {first, other}), view(), Start + 1.0);
    EXPECT_TRUE(tool->calls.empty());
    EXPECT_FALSE(tool->gestureStarted());
}

// The touch lands 5 points from the helper, which claims the gesture: the log holds helper calls
// and no drawing calls at all.
TEST_F(KivToolTouchesTest, ABeginOnAHelperDragsItInsteadOfDrawing) {
    auto helper = std::make_shared<tooltests::TestHelper>(CGPoint{200, 200});
    tool->addHelper(helper);
    begin(touchAt({205, 200}, Start, KivTouchType::Direct));
    move(touchAt({225, 230}, Start + 0.040, KivTouchType::Direct));
    end(touchAt({225, 230}, Start + 0.1, KivTouchType::Direct));
    EXPECT_EQ(tool->kinds(), (std::vector<std::string>{"beginHelper", "moveHelper", "endHelper"}));
    // Moved by the finger's displacement from where the helper itself started.
    EXPECT_EQ(tool->calls[1].screen.x, 220);
    EXPECT_EQ(tool->calls[1].screen.y, 230);
    EXPECT_FALSE(tool->isDraggingHelper());
}

// A real dot grabbed 10 points off its centre moves by the finger's
// displacement and lands on whole pixels; its snapping switches end off.
TEST_F(KivToolTouchesTest, ARealDotFollowsTheFingerByItsDisplacement) {
    auto dot = std::make_shared<KivDotHelper>();
    dot->setMovable(true);
    dot->setSnapToPixels(true);
    tool->addHelper(dot);
    dot->setLocationInViewSpace({200, 200});  // document (95, 90) on the fake canvas
    begin(touchAt({210, 200}, Start, KivTouchType::Direct));
    move(touchAt({241, 233}, Start + 0.040, KivTouchType::Direct));
    EXPECT_TRUE(dot->snapToGuidelines());
    end(touchAt({241, 233}, Start + 0.1, KivTouchType::Direct));

    EXPECT_EQ(dot->initialLocationInDocumentSpace(), CGPointMake(95, 90));
    // The finger moves by (31, 33) in the view, which is (15.5, 16.5) at half scale, added to (95,
    // 90). Keeping this unrounded value apart from the snapped one lets both be checked.
    EXPECT_EQ(dot->unsnappedLocationInDocumentSpace(), CGPointMake(110.5, 106.5));
    // Both halves round up, to (111, 107). Back in the view that is 111 * 2 + 10 = 232 and 107 * 2
    // + 20 = 234, so the dot may sit slightly off the finger's path.
    EXPECT_EQ(dot->locationInDocumentSpace(), CGPointMake(111, 107));
    EXPECT_EQ(dot->locationInViewSpace(), CGPointMake(232, 234));
    EXPECT_FALSE(dot->snapToGuidelines());
    EXPECT_FALSE(dot->useSnappingLine());
}

TEST_F(KivToolTouchesTest, RevokeEndsTheGestureOnlyWhenAsked) {
    const KivTouch touch = touchAt({100, 100}, Start, KivTouchType::Direct);
    begin(touch);
    // With the touch listed, the revoke marks the primary touch as ended but makes no revoke call
    // and leaves the gesture open, even with the last argument true.
    tool->touchesRevoke(std::vector<KivTouch>{touch}, eventOf(touch), view(), true);
    EXPECT_EQ(tool->kinds(), (std::vector<std::string>{"begin"}));
    EXPECT_TRUE(tool->primaryTouchEnded());
    EXPECT_TRUE(tool->gestureStarted());

    // The gesture above is still open, so the second half needs a new manager and tool.
    KivProcessingManager::resetSharedInstance();
    tool = RecordingTool::make();
    begin(touch);
    // With no touch list the tool's revoke method is called both times; the last argument decides
    // whether the gesture also ends.
    tool->touchesRevoke(std::nullopt, eventOf(touch), view(), false);
    EXPECT_TRUE(tool->gestureStarted());
    tool->touchesRevoke(std::nullopt, eventOf(touch), view(), true);
    EXPECT_EQ(tool->kinds(), (std::vector<std::string>{"begin", "revoke", "revoke"}));
    EXPECT_FALSE(tool->gestureStarted());
    EXPECT_FALSE(KivProcessingManager::sharedInstance().hasToolGestureStarted());
}

TEST_F(KivToolTouchesTest, OffsetsFollowTheSettings) {
    auto defaults = UserDefaults::standardUserDefaults();
    EXPECT_EQ(KivTool::IOSDrawingOffset(KivTouchType::Direct), CGPointZero);
    // A finger eyedropper sits 80 points above by default; a pen's does not.
    EXPECT_EQ(tool->IOSEyedropperOffset(), (CGPoint{0, -80}));
    defaults->setBool(true, KivToolSettings::DrawingOffsetKey);
    defaults->setDouble(12.7, KivToolSettings::DrawingOffsetXKey);
    // The fraction is dropped, 12.7 to 12, and y falls back to -80 because just x was set.
    EXPECT_EQ(KivTool::IOSDrawingOffset(KivTouchType::Direct), (CGPoint{12, -80}));
    EXPECT_EQ(KivTool::IOSDrawingOffset(KivTouchType::Stylus), CGPointZero);
    defaults->setBool(false, KivToolSettings::EyedropperOffsetKey);
    // With its own offset switched off, the eyedropper follows the drawing offset instead of going
    // to zero.
    EXPECT_EQ(tool->IOSEyedropperOffset(), (CGPoint{12, -80}));
    // The eyedropper offset takes the touch type from the tool, while the static drawing offset is
    // given it as an argument.
    tool->setEventTouchType(KivTouchType::Stylus);
    EXPECT_EQ(tool->IOSEyedropperOffset(), CGPointZero);
}

}  // namespace
