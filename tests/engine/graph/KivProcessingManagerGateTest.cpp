/*
 * Checks which flags of the shared KivProcessingManager hold back a new gesture, a display pass or
 * OpenGL work. The tests drive the manager through its paired start and end calls and read the
 * result from its can, has and is queries. The manager's state outlives a single test, so the
 * fixture resets the shared instance before and after each one. The table of setter and clearer
 * pairs lets two tests walk over the same five gesture flags.
 */
#include "engine/graph/KivProcessingManager.h"

#include <gtest/gtest.h>

#include <array>
#include <functional>

namespace {

class ProcessingManagerGateTest : public ::testing::Test {
protected:
    void SetUp() override { KivProcessingManager::resetSharedInstance(); }
    void TearDown() override { KivProcessingManager::resetSharedInstance(); }
    // Fetched anew on each call, so no reference is kept across a reset.
    static KivProcessingManager& manager() { return KivProcessingManager::sharedInstance(); }
};

struct Flag {
    const char* name;
    std::function<void(KivProcessingManager&)> set;
    std::function<void(KivProcessingManager&)> clear;
};

// Every flag that may keep a gesture from starting.
const std::array<Flag, 5> gestureFlags = {{
    {"disabled", [](auto& m) { m.disable(); }, [](auto& m) { m.enable(); }},
    {"toolGesture", [](auto& m) { m.toolGestureStarted(); }, [](auto& m) { m.toolGestureEnded(); }},
    {"controlGesture", [](auto& m) { m.controlGestureStartedOrContinued(); }, [](auto& m) { m.controlGestureEnded(); }},
    {"displaying", [](auto& m) { m.displayingStarted(); }, [](auto& m) { m.displayingEnded(); }},
    {"canvasMoving", [](auto& m) { m.canvasMovingStarted(); }, [](auto& m) { m.canvasMovingEnded(); }},
}};

TEST_F(ProcessingManagerGateTest, aGestureStartsOnlyWithEveryFlagClear) {
    // Bit i of the mask sets flag i, which covers all 32 combinations. Mask 5 (binary 00101), for
    // example, sets "disabled" and "controlGesture".
    for (unsigned mask = 0; mask < (1u << gestureFlags.size()); ++mask) {
        KivProcessingManager::resetSharedInstance();
        for (size_t i = 0; i < gestureFlags.size(); ++i) {
            if (mask & (1u << i)) gestureFlags[i].set(manager());
        }
        EXPECT_EQ(manager().canStartNewGesture(), mask == 0) << "flags " << mask;
        // Refreshing, the background and display permission never decide it.
        manager().stopRefreshing();
        manager().startBackground();
        EXPECT_EQ(manager().canStartNewGesture(), mask == 0) << "flags " << mask;
    }
}

TEST_F(ProcessingManagerGateTest, clearingAFlagOpensTheGateAgain) {
    for (const Flag& flag : gestureFlags) {
        flag.set(manager());
        EXPECT_FALSE(manager().canStartNewGesture()) << flag.name;
        flag.clear(manager());
        EXPECT_TRUE(manager().canStartNewGesture()) << flag.name;
    }
}

TEST_F(ProcessingManagerGateTest, displayWaitsForTheFrameAndForBlockedRefreshing) {
    EXPECT_TRUE(manager().canDisplay());
    manager().displayingStarted();
    EXPECT_FALSE(manager().canDisplay());
    manager().displayingEnded();
    // The frame has ended by now, so the refusal below comes from the stopped refreshing alone.
    manager().stopRefreshing();
    EXPECT_FALSE(manager().canDisplay());
    manager().startRefreshing();
    // These three flags each block a gesture and stay set here, yet display must remain allowed.
    manager().toolGestureStarted();
    manager().canvasMovingStarted();
    manager().disable();
    EXPECT_TRUE(manager().canDisplay());
}

TEST_F(ProcessingManagerGateTest, glWorkStopsOnlyInTheBackground) {
    // An open frame and a disabled manager are both in force for the whole test, so the background
    // is the one thing that changes the answer.
    manager().displayingStarted();
    manager().disable();
    EXPECT_TRUE(manager().canProcessOpenGL());
    manager().startBackground();
    EXPECT_FALSE(manager().canProcessOpenGL());
    manager().stopBackground();
    EXPECT_TRUE(manager().canProcessOpenGL());
}

TEST_F(ProcessingManagerGateTest, theQueriesReportTheirOwnFlags) {
    manager().toolGestureStarted();
    manager().controlGestureStartedOrContinued();
    manager().canvasMovingStarted();
    EXPECT_TRUE(manager().hasToolGestureStarted());
    EXPECT_TRUE(manager().hasControlGestureStarted());
    EXPECT_TRUE(manager().isCanvasMoving());
    EXPECT_FALSE(manager().canStartCanvasTransform());
    EXPECT_FALSE(manager().isProcessing());
    EXPECT_FALSE(manager().isDisplaying());
}

}  // namespace
