/*
 * Drives the graph processor and the processing manager over one row of three tiles, turning the
 * main queue by hand so that each step of an asynchronous pass can be observed. A pass alternates
 * between a turn that makes a tile and a turn that delivers it and requests the next, so cancels
 * and edits can be placed exactly between the two. The counting operation records which tiles were
 * made and in what order, while the dirty flags show which results were kept. The manager tests
 * reach the same display node through the active image that the fixture installs, and check when
 * display and gestures are held back.
 */
#include "engine/graph/KivGraphProcessor.h"
#include "tests/engine/graph/GraphProcessorTestSupport.h"

#include <gtest/gtest.h>

#include <array>
#include <functional>

namespace {

using Made = CountingCPUOperation::Made;

// Three tiles in a row, all in view; the display node composites the layer.
class GraphLoopsTest : public GraphProcessorTest {
protected:
    // The tiles must be marked visible here, since the passes over visible tiles skip the others.
    // The source captures the fixture and hands out its current image whenever it is asked.
    void SetUp() override {
        GraphProcessorTest::SetUp();
        layer = gradientLayer(row);
        operation = CountingCPUOperation::createOperation();
        display = over(layer, operation, row, 4);
        display->mipmapBuffer()->updateTilesVisibility(row);
        image = std::make_shared<TestImage>();
        image->display = display;
        KivGraphActiveImage::setSource([this] { return image; });
    }

    // Appending each call, instead of keeping only the last flag, lets a test check both the
    // outcome and the number of calls: {false} means exactly one completion, not cancelled.
    std::function<void(bool)> recordCompletion() {
        return [this](bool cancelled) { completions.push_back(cancelled); };
    }
    // Here x is a tile column, not a document coordinate: column 1 starts at document x 512. The
    // tile must exist, as the result is dereferenced unchecked.
    bool tileDirty(int x, int level = 1) const {
        return display->tiledBufferInLevel(level)->storageAtLocation(CGPointMake(x, 0))->dirty();
    }
    // Order and repeats count in the comparison: {0, 1, 1, 2} means column 1 was made twice,
    // before column 2.
    static std::vector<Made> levelOne(std::initializer_list<int> columns) {
        std::vector<Made> made;
        for (int x : columns) made.push_back({CGPointMake(x, 0), 1});
        return made;
    }

    // 1536 is three tiles of 512, giving columns 0, 1 and 2 at level 1.
    const CGRect row = CGRectMake(0, 0, 1536, 512);
    std::shared_ptr<KivNode3> layer, display;
    std::shared_ptr<CountingCPUOperation> operation;
    std::shared_ptr<TestImage> image;
    std::vector<bool> completions;
};

TEST_F(GraphLoopsTest, anAsynchronousPassMakesOneTilePerTwoTurnsInListOrder) {
    processor().processDirtyVisibleTilesInNode(display, 1, recordCompletion());
    EXPECT_TRUE(processor().isProcessing());
    EXPECT_EQ(operation->runs, 0) << "nothing before the first turn";
    for (int tile = 1; tile <= 3; ++tile) {
        ASSERT_TRUE(MainQueue::shared().runOne());
        EXPECT_EQ(operation->runs, tile) << "the tile is made in its own turn";
        // This turn delivers the tile and requests the next one, so the run count stays put until
        // the following turn. Three tiles take six turns, and the last delivery ends the pass.
        ASSERT_TRUE(MainQueue::shared().runOne());
    }
    EXPECT_EQ(operation->made, levelOne({0, 1, 2}));
    EXPECT_EQ(completions, std::vector<bool>{false});
    EXPECT_FALSE(processor().isProcessing());
    EXPECT_FALSE(tileDirty(0) || tileDirty(1) || tileDirty(2));
    EXPECT_EQ(MainQueue::shared().pendingCount(), 0u);
}

// A scratch tile made for a request travels to its handler with its count: if the
// delivery is dropped (the queue is emptied), the count goes back to the pool.
TEST_F(GraphLoopsTest, aDroppedDeliveryGivesTheScratchTileBack) {
    // With a null rectangle this node has no buffer of its own, so its result needs a scratch
    // tile.
    auto middle = over(layer, CountingCPUOperation::createOperation(), CGRectNull);
    over(middle, CountingCPUOperation::createOperation(), row);  // gives the scratch its format
    bool delivered = false;
    processor().getCleanStorageWithNode(middle, CGPointMake(1, 0), 1, [&](const auto&) { delivered = true; });
    ASSERT_TRUE(MainQueue::shared().runOne());
    // Shows that a scratch tile really was taken; without this, the zero counts at the end would
    // prove nothing.
    EXPECT_FALSE(everyCountIsZero()) << "the tile waits for its delivery";
    MainQueue::shared().reset();
    EXPECT_FALSE(delivered);
    EXPECT_TRUE(everyCountIsZero());
}

TEST_F(GraphLoopsTest, aCancelAfterTheFirstOfThreeTilesEndsThePassWithYes) {
    processor().processDirtyVisibleTilesInNode(display, 1, recordCompletion());
    MainQueue::shared().runOne();  // tile 0 made
    MainQueue::shared().runOne();  // delivered; tile 1 requested
    processor().cancelProcessing();
    MainQueue::shared().drain();
    // The tile in flight is still made, but from a state that is already stale.
    EXPECT_EQ(operation->made, levelOne({0, 1}));
    EXPECT_EQ(completions, std::vector<bool>{true});
    EXPECT_FALSE(processor().isProcessing());
    EXPECT_FALSE(tileDirty(0));
    EXPECT_TRUE(tileDirty(1));
    EXPECT_TRUE(tileDirty(2));

    // The next pass takes up what was left.
    processor().processDirtyVisibleTilesInNode(display, 1, recordCompletion());
    MainQueue::shared().drain();
    // Column 1 appears twice because it was first made after the cancel and so stayed dirty.
    // Column 0 was made before the cancel and is not repeated.
    EXPECT_EQ(operation->made, levelOne({0, 1, 1, 2}));
    EXPECT_EQ(completions, (std::vector<bool>{true, false}));
}

// The completion runs inside the call itself, with no turn of the queue, so a caller must be ready
// for it before the call returns.
TEST_F(GraphLoopsTest, aPassWithNothingToDoEndsBeforeReturning) {
    for (const auto& tile : display->tiledBufferInLevel(1)->allStorages()) tile->setDirty(false);
    processor().processDirtyVisibleTilesInNode(display, 1, recordCompletion());
    EXPECT_EQ(completions, std::vector<bool>{false});
    EXPECT_FALSE(processor().isProcessing());
    EXPECT_EQ(MainQueue::shared().pendingCount(), 0u);
}

TEST_F(GraphLoopsTest, theBatchLoopsTakeAllDirtyTilesOrOnlyThoseInView) {
    // x 600 to 610 lies within 512 to 1024, so only column 1 is in view.
    display->mipmapBuffer()->updateTilesVisibility(CGRectMake(600, 0, 10, 10));
    // Without a completion handler the tiles are made before the call returns, with no turn of the
    // queue.
    processor().processDirtyVisibleTilesInNode(display, 1);
    EXPECT_EQ(operation->made, levelOne({1}));
    processor().processDirtyTilesInNode(display, 1);
    EXPECT_EQ(operation->made, levelOne({1, 0, 2}));
    EXPECT_TRUE(everyCountIsZero());
}

// --- The processing manager over the active document -------------------------------------------

TEST_F(GraphLoopsTest, anAsynchronousPassHoldsGesturesAndDisplayUntilItEnds) {
    manager().asyncProcessDirtyVisible();
    EXPECT_EQ(image->updates, 1);
    EXPECT_TRUE(manager().isProcessing());
    EXPECT_FALSE(manager().canDisplay());
    EXPECT_FALSE(manager().canStartNewGesture());
    MainQueue::shared().drain();
    EXPECT_EQ(operation->runs, 3);
    EXPECT_FALSE(manager().isProcessing());
    EXPECT_TRUE(manager().canDisplay());
    EXPECT_TRUE(manager().canStartNewGesture());
}

TEST_F(GraphLoopsTest, noGestureStartsWhileProcessingWhateverTheOtherFlags) {
    // The two arrays are paired by index: entry i of the second undoes entry i of the first.
    const std::array<std::function<void(KivProcessingManager&)>, 5> setters = {
        [](auto& m) { m.disable(); }, [](auto& m) { m.toolGestureStarted(); },
        [](auto& m) { m.controlGestureStartedOrContinued(); }, [](auto& m) { m.displayingStarted(); },
        [](auto& m) { m.canvasMovingStarted(); }};
    const std::array<std::function<void(KivProcessingManager&)>, 5> clearers = {
        [](auto& m) { m.enable(); }, [](auto& m) { m.toolGestureEnded(); }, [](auto& m) { m.controlGestureEnded(); },
        [](auto& m) { m.displayingEnded(); }, [](auto& m) { m.canvasMovingEnded(); }};
    manager().asyncProcessDirtyVisible();
    for (unsigned mask = 0; mask < 32; ++mask) {
        // Bit i picks the setter or the clearer of flag i, so all 32 combinations occur. Mask 5,
        // for example, disables the manager and starts a control gesture, and clears the other
        // three. The queue is not turned here, so the pass stays in progress throughout.
        for (size_t i = 0; i < setters.size(); ++i) (mask & (1u << i) ? setters[i] : clearers[i])(manager());
        EXPECT_FALSE(manager().canStartNewGesture()) << "flags " << mask;
    }
    // The last mask, 31, leaves all five flags set; they must be cleared for the final check to
    // depend on the pass alone.
    for (const auto& clear : clearers) clear(manager());
    MainQueue::shared().drain();
    EXPECT_TRUE(manager().canStartNewGesture());
}

TEST_F(GraphLoopsTest, anEditDuringAPassLeavesTheCanvasFreeOnceThePassStops) {
    manager().asyncProcessDirtyVisible();
    MainQueue::shared().runOne();  // tile 0 made
    layer->dirtyUpToMipmapNodeRect(CGRectMake(10, 10, 5, 5));
    EXPECT_FALSE(processor().isCancelled()) << "a layer's own chain is refreshed without cancelling";
    layer->dirtyRect(CGRectMake(10, 10, 5, 5));
    EXPECT_TRUE(processor().isCancelled());
    MainQueue::shared().drain();
    // The cancel came before tile 0 was delivered, so tile 1 was never requested.
    EXPECT_EQ(operation->made, levelOne({0}));
    // Without a refresh to follow, the canvas may still draw and gestures start.
    EXPECT_FALSE(manager().isProcessing());
    EXPECT_TRUE(manager().canDisplay());
    EXPECT_TRUE(manager().canStartNewGesture());
    // A stroke now composites at once, and its tiles count as clean.
    manager().syncProcessDirtyVisible();
    // Tile 0 is made again because the edit, at x 10 to 15, lies in it; the other two are made for
    // the first time.
    EXPECT_EQ(operation->made, levelOne({0, 0, 1, 2}));
    EXPECT_FALSE(tileDirty(0) || tileDirty(1) || tileDirty(2));
}

TEST_F(GraphLoopsTest, aSecondRequestRestartsThePassOnALaterTurn) {
    manager().asyncProcessDirtyVisible();
    MainQueue::shared().runOne();  // tile 0 made
    manager().asyncProcessDirtyVisible();
    EXPECT_EQ(image->updates, 1) << "the running pass is cancelled, not doubled";
    MainQueue::shared().runOne();  // delivered: the pass sees the cancel and queues the restart
    EXPECT_TRUE(manager().isProcessing());
    EXPECT_FALSE(manager().canDisplay());
    MainQueue::shared().drain();
    EXPECT_EQ(image->updates, 2);
    // Tile 0 was made before the cancel and stays clean, so the restarted pass makes only columns
    // 1 and 2.
    EXPECT_EQ(operation->made, levelOne({0, 1, 2}));
    EXPECT_FALSE(manager().isProcessing());
}

TEST_F(GraphLoopsTest, aSynchronousPassWaitsForNoRunningPass) {
    manager().asyncProcessDirtyVisible();
    manager().syncProcessDirtyVisible();
    // While a pass is running the synchronous call returns without making a tile itself.
    EXPECT_EQ(operation->runs, 0);
    MainQueue::shared().drain();
    // The drained pass left every tile clean, so they are dirtied again to give the next call
    // work: three runs before it and three in it make six.
    for (const auto& tile : display->tiledBufferInLevel(1)->allStorages()) tile->setDirty(true);
    manager().syncProcessDirtyVisible();
    EXPECT_EQ(operation->runs, 6);
    EXPECT_FALSE(manager().isProcessing());
}

TEST_F(GraphLoopsTest, theHighestLevelIsMadeNowOrRightAfterTheRunningPass) {
    manager().processHighestMipmap();
    EXPECT_EQ(operation->made, (std::vector<Made>{{CGPointMake(0, 0), 4}}));
    // Dirties the highest level again along with level 1, so both have work for the next requests.
    display->dirtyAll();
    manager().asyncProcessDirtyVisible();
    manager().processHighestMipmap();
    // The request is held while the pass runs; its tile comes last in the list below, after the
    // three of level 1.
    EXPECT_EQ(operation->made.size(), 1u);
    MainQueue::shared().drain();
    EXPECT_EQ(operation->made, (std::vector<Made>{{CGPointMake(0, 0), 4}, {CGPointMake(0, 0), 1},
                                                  {CGPointMake(1, 0), 1}, {CGPointMake(2, 0), 1},
                                                  {CGPointMake(0, 0), 4}}));
    manager().asyncProcessDirtyVisible();
    MainQueue::shared().drain();
    EXPECT_EQ(operation->made.size(), 5u) << "the request is not repeated";

    // A request left waiting by a cancelled pass is met by the next one made while idle.
    display->dirtyAll();
    manager().asyncProcessDirtyVisible();
    manager().processHighestMipmap();
    // Cancels the pass while the request for the highest level is still waiting.
    display->dirtyRect(CGRectMake(0, 0, 1, 1));
    MainQueue::shared().drain();
    manager().processHighestMipmap();
    const size_t afterIdleRequest = operation->made.size();
    EXPECT_EQ(operation->made.back(), (Made{CGPointMake(0, 0), 4}));
    manager().asyncProcessDirtyVisible();
    MainQueue::shared().drain();
    EXPECT_EQ(operation->made.back().level, 1) << "no second sweep of the highest level";
    EXPECT_GT(operation->made.size(), afterIdleRequest);
}

TEST_F(GraphLoopsTest, withoutAnActiveDocumentNothingIsProcessed) {
    // Undoes the source installed in SetUp, so the manager finds no image to work on. The
    // asynchronous request must then not leave it marked as processing, or display would stay
    // blocked.
    KivGraphActiveImage::reset();
    manager().syncProcessDirtyVisible();
    manager().syncProcessDirtyInLevel(1);
    manager().asyncProcessDirtyVisible();
    manager().processHighestMipmap();
    MainQueue::shared().drain();
    EXPECT_EQ(operation->runs, 0);
    EXPECT_FALSE(manager().isProcessing());
    EXPECT_TRUE(manager().canDisplay());
}

}  // namespace
