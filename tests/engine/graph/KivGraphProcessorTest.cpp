/*
 * Runs the graph processor over small node graphs and checks which storages it hands back, whether
 * operations run, which pixels arrive and what is released afterwards. A typical test builds a
 * gradient layer, puts a node with an operation over it and asks for one tile; the processor gets
 * the child's pixels, places them in the operation's input slots and fills the node's tile or a
 * scratch tile. The expected pixels hold x and y modulo 256 in red and green and start with blue
 * 7, which the counting operation raises by one, so a pixel tells both its origin and its passes.
 * Scratch tiles carry a lock count that must return to zero. The parameterized suites on links and
 * trimmed rectangles ask before and after a change, so that a remembered answer cannot outlive
 * what it was made from.
 */
#include "engine/graph/KivEdgeMode.h"
#include "engine/graph/KivFullBlendNormalOperation.h"
#include "engine/graph/KivGraphProcessor.h"
#include "engine/graph/KivPassthroughOperation.h"
#include "engine/graph/KivStorage2Operations.h"
#include "engine/storage/KivPixelFormat.h"
#include "engine/storage/KivGPUContext.h"
#include "engine/storage/KivMipmapBuffer.h"
#include "engine/storage/KivStorageManager.h"
#include "tests/engine/graph/BlendReference.h"
#include "tests/engine/graph/GraphProcessorTestSupport.h"

#include <gtest/gtest.h>

#include <array>
#include <string>

namespace {

using Pixel = std::vector<uint8_t>;
// The tests that use this area ask for the tile at location (0, 0), whose pixel coordinates then
// equal the content coordinates at level 1.
const CGRect oneTile = CGRectMake(0, 0, 512, 512);

// The dirty flag alone decides here: the tile is marked clean by hand without having been drawn,
// so any run of the operation would show in the counter.
TEST_F(GraphProcessorTest, aCleanTileIsReusedWithoutARun) {
    auto layer = gradientLayer(oneTile);
    auto operation = CountingCPUOperation::createOperation();
    auto display = over(layer, operation, oneTile);
    const auto tile = display->tiledBufferInLevel(1)->storageAtLocation(CGPointMake(0, 0));
    tile->setDirty(false);

    EXPECT_EQ(processor().getCleanStorageWithNode(display, CGPointMake(0, 0), 1), tile);
    EXPECT_EQ(operation->runs, 0);
    EXPECT_FALSE(tile->dirty());
}

// A new tile starts out dirty, so the first request has to fetch the layer and run the operation
// once.
TEST_F(GraphProcessorTest, aDirtyTileIsMadeFromItsChildAndMarkedClean) {
    auto layer = gradientLayer(oneTile);
    auto operation = CountingCPUOperation::createOperation();
    auto display = over(layer, operation, oneTile);

    const auto tile = processor().getCleanStorageWithNode(display, CGPointMake(0, 0), 1);
    ASSERT_TRUE(tile);
    // The result must be the buffer's own tile, not a scratch copy, or the finished pixels would
    // not be found there by the next request.
    EXPECT_EQ(tile, display->tiledBufferInLevel(1)->storageAtLocation(CGPointMake(0, 0)));
    EXPECT_EQ(operation->runs, 1);
    EXPECT_FALSE(tile->dirty());
    // 300 & 255 is 44, and blue is 8 because the layer's 7 passed through one counting operation.
    EXPECT_EQ(pixelAt(*tile, 300, 20), (Pixel{300 & 255, 20, 8, 255}));
    EXPECT_TRUE(everyCountIsZero());
    // The slots are filled only for the run. A reference left in them would keep storages alive
    // and could be taken for input by a later tile.
    EXPECT_EQ(operation->inputStorage1(), nullptr);
    EXPECT_EQ(operation->outputStorage(), nullptr);
}

TEST_F(GraphProcessorTest, aNodeWithoutBufferGivesAScratchTileWithOneCount) {
    auto layer = gradientLayer(oneTile);
    auto middleOperation = CountingCPUOperation::createOperation();
    // CGRectNull leaves this node without a buffer, so its output has to live in a scratch tile.
    auto middle = over(layer, middleOperation, CGRectNull);
    auto display = over(middle, CountingCPUOperation::createOperation(), oneTile);

    // Asking for the bufferless node directly makes the test the receiver of the scratch, so the
    // one count on it is the test's to release.
    const auto scratch = processor().getCleanStorageWithNode(middle, CGPointMake(0, 0), 1);
    ASSERT_TRUE(scratch && scratch->isAux());
    // The static cast is valid because isAux() was asserted just above.
    EXPECT_EQ(std::static_pointer_cast<KivAuxStorage>(scratch)->auxlockCount(), 1);
    EXPECT_EQ(pixelAt(*scratch, 5, 6), (Pixel{5, 6, 8, 255}));
    KivGraphProcessor::auxUnlockOperationStorage(scratch);
    EXPECT_TRUE(everyCountIsZero());

    // Through the whole graph, the scratch passes up and goes back.
    const auto tile = processor().getCleanStorageWithNode(display, CGPointMake(0, 0), 1);
    // Blue is 9 here: 7 from the layer, plus one in the middle node and one in the display node.
    EXPECT_EQ(pixelAt(*tile, 5, 6), (Pixel{5, 6, 9, 255}));
    EXPECT_TRUE(everyCountIsZero());
    for (const auto& node : {layer, middle, display}) {
        EXPECT_EQ(node->operation()->inputStorage1(), nullptr);
        EXPECT_EQ(node->operation()->outputStorage(), nullptr);
    }
}

// The passthrough operation leaves blue at 7, so a match shows that the child was drawn through
// unchanged.
TEST_F(GraphProcessorTest, theGPURoadDrawsTheChildIntoTheTile) {
    auto layer = gradientLayer(oneTile);
    auto display = over(layer, KivPassthroughOperation::createOperation(), oneTile);
    const auto tile = processor().getCleanStorageWithNode(display, CGPointMake(0, 0), 1);
    ASSERT_TRUE(tile);
    EXPECT_EQ(pixelAt(*tile, 300, 20), (Pixel{300 & 255, 20, 7, 255}));
    EXPECT_FALSE(tile->dirty());
    EXPECT_TRUE(everyCountIsZero());
}

// A pending cancel does not keep the tile from being drawn, as blue 8 shows, but the tile must not
// be marked clean. Otherwise a result made under a cancel would be reused as if it were final.
TEST_F(GraphProcessorTest, aTileMadeWhileACancelIsPendingStaysDirty) {
    auto layer = gradientLayer(oneTile);
    auto display = over(layer, CountingCPUOperation::createOperation(), oneTile);
    // The cancel has to be requested before the tile, since the flag is judged when the tile has
    // been made.
    processor().cancelProcessing();
    const auto tile = processor().getCleanStorageWithNode(display, CGPointMake(0, 0), 1);
    EXPECT_EQ(pixelAt(*tile, 1, 2), (Pixel{1, 2, 8, 255}));
    EXPECT_TRUE(tile->dirty());
}

// Reads the four child tiles a mipmap tile is made of.
class RecordingMipmapOperation : public KivOperationClass<RecordingMipmapOperation, KivMipmapOperation> {
public:
    // Only records and draws nothing. An empty input is logged as location (-1, -1) and level 0,
    // so a missing child shows up in the comparison instead of shortening the lists.
    void process() override {
        for (const auto& input : {inputStorage1(), inputStorage2(), inputStorage3(), inputStorage4()}) {
            locations.push_back(input ? input->location() : CGPointMake(-1, -1));
            levels.push_back(input ? input->level() : 0);
        }
    }
    std::vector<CGPoint> locations;
    std::vector<int> levels;
};

// A tile covers two by two tiles of the level below, so tile (5, 2) reads columns 2 * 5 and 2 * 5
// + 1 and rows 2 * 2 and 2 * 2 + 1, which gives 10 and 11 by 4 and 5.
TEST_F(GraphProcessorTest, aLevelThreeTileReadsItsFourChildrenOfLevelTwo) {
    auto recorder = RecordingMipmapOperation::createOperation();
    // With 512-pixel tiles, level 3 is 3072 by 1536 pixels, or six columns by three rows. Tile (5,
    // 2) is thus the last one, and its four children still lie inside level 2.
    const CGRect wide = CGRectMake(0, 0, 12288, 6144);
    Layer layer(KivLoadBufferOperation::createOperation(), mipmapBufferOver(wide, 4),
                {KivMipmapOperation::createOperation(), KivMipmapOperation::createOperation(), recorder});
    const auto levelTwo = layer.content->tiledBufferInLevel(2);
    // Marking the four children clean lets the processor take them as they are, so the test needs
    // no pixels in the levels below.
    for (int y : {4, 5}) {
        for (int x : {10, 11}) levelTwo->storageAtLocation(CGPointMake(x, y))->setDirty(false);
    }

    processor().getCleanStorageWithNode(layer.chain[2], CGPointMake(5, 2), 3);
    // The order matters as much as the set: inputs 1 to 4 are the upper left, upper right, lower
    // left and lower right child.
    EXPECT_EQ(recorder->locations, (std::vector<CGPoint>{CGPointMake(10, 4), CGPointMake(11, 4),
                                                         CGPointMake(10, 5), CGPointMake(11, 5)}));
    EXPECT_EQ(recorder->levels, (std::vector<int>{2, 2, 2, 2}));
    EXPECT_TRUE(everyCountIsZero());
    EXPECT_EQ(recorder->inputStorage1(), nullptr);
    EXPECT_EQ(recorder->inputStorage4(), nullptr);
}

// Input assembly on the CPU: the tile reads ten pixels beyond the content on every side.
struct EdgeCase {
    int edge;
    Pixel left;   // 10 pixels left of the content, 100 rows down
    Pixel above;  // 10 pixels above the content, 200 columns in
};

// Joins the shared graph fixture with a parameter, so the same body runs once for each edge mode
// listed below.
class RAMInputEdges : public GraphProcessorTest, public ::testing::WithParamInterface<EdgeCase> {};

TEST_P(RAMInputEdges, theMarginsFollowTheEdgeMode) {
    auto layer = gradientLayer(oneTile);
    auto operation = CountingCPUOperation::createOperation();
    // The operation asks for its tile widened by this margin, which makes the processor assemble
    // an input larger than the content.
    operation->margin = 10;
    operation->edge = GetParam().edge;
    auto display = over(layer, operation, oneTile);

    processor().getCleanStorageWithNode(display, CGPointMake(0, 0), 1);
    // 512 + 2 * 10 = 532. This is asserted first because the pixel positions below are meaningless
    // for an input of another size.
    ASSERT_EQ(operation->lastInputWidth, 532);
    // The input starts at content position (-10, -10). Its pixel (0, 110) is therefore content
    // (-10, 100), and its pixel (210, 0) is content (200, -10).
    EXPECT_EQ(operation->inputPixel(0, 110), GetParam().left);
    EXPECT_EQ(operation->inputPixel(210, 0), GetParam().above);
    // Inside the content every mode reads the content.
    EXPECT_EQ(operation->inputPixel(10 + 300, 10 + 20), (Pixel{300 & 255, 20, 7, 255}));
    EXPECT_TRUE(everyCountIsZero());
}

// Clamp repeats the nearest content pixel, so column -10 reads column 0. Wrap comes in from the
// opposite side: -10 + 512 = 502, and 502 & 255 = 246. Transparent and black differ only in alpha,
// which is why alpha is part of the expected pixels.
INSTANTIATE_TEST_SUITE_P(EveryMode, RAMInputEdges,
                         ::testing::Values(EdgeCase{KivEdgeModeTransparent, {0, 0, 0, 0}, {0, 0, 0, 0}},
                                           EdgeCase{KivEdgeModeClamp, {0, 100, 7, 255}, {200, 0, 7, 255}},
                                           EdgeCase{KivEdgeModeWrap, {502 & 255, 100, 7, 255}, {200, 502 & 255, 7, 255}},
                                           EdgeCase{KivEdgeModeBlack, {0, 0, 0, 255}, {0, 0, 0, 255}}),
                         [](const auto& info) { return "edgeMode" + std::to_string(info.param.edge); });

// Both calls return the same storage, so the second colour overwrites the first. A caller must be
// done with one fill before it asks for another of this format.
TEST_F(GraphProcessorTest, theFillStorageIsReusedAndRefilled) {
    const auto red = processor().getFillStorageWithColor(Color::colorWithRed(1, 0, 0, 1), KivPixelFormat::RGBA8);
    const auto green = processor().getFillStorageWithColor(Color::colorWithRed(0, 1, 0, 1), KivPixelFormat::RGBA8);
    EXPECT_EQ(red, green);
    // Green is read back after the refill; since both pointers are equal, the first caller's red
    // is gone as well.
    EXPECT_EQ(pixelsOf(*green), (Pixel{0, 255, 0, 255}));
}

// An input that no texture can hold is answered with null, and the refusal must not leave a
// scratch locked.
TEST_F(GraphProcessorTest, aTextureInputBeyondTheMaximumSizeIsRefused) {
    auto layer = gradientLayer(oneTile);
    auto display = over(layer, CountingCPUOperation::createOperation(), oneTile);
    // One pixel over the limit is the smallest size that has to be refused.
    const double tooWide = KivGPUContext::maxTextureSize() + 1;
    EXPECT_EQ(processor().getCleanVRAMStorageWithNode(display, oneTile, CGRectMake(0, 0, tooWide, 10), 1,
                                                      CGPointZero, display, nullptr, nullptr, 1),
              nullptr);
    EXPECT_TRUE(everyCountIsZero());
}

// Reads a rectangle the test sets, whatever tile it draws.
class FixedSourcePassthrough : public KivOperationClass<FixedSourcePassthrough, KivPassthroughOperation> {
public:
    // Ignores both the tile and the level, so the size of the read depends on the test alone.
    CGRect sourceRectFromRect(CGRect, int) const override { return source; }
    CGRect source = CGRectNull;
};

// The GPU takes a draw whose read, rounded out to whole pixels of the level, fits the
// texture limit; a read that fits only before that rounding goes to the CPU.
TEST_F(GraphProcessorTest, theGPUTakesADrawWhoseReadInWholePixelsFitsTheTextureLimit) {
    auto layer = gradientLayer(oneTile);
    auto operation = FixedSourcePassthrough::createOperation();
    auto display = over(layer, operation, oneTile);
    const double m = KivGPUContext::maxTextureSize();
    // The read is divided by the level's scale, then rounded outward. At level 1, x 0.5 with width
    // m - 1 ends at m - 0.5 and rounds to 0..m, which fits; x 0.75 with width m - 0.5 ends at m +
    // 0.25 and rounds to 0..m + 1, which does not, although its width is below m. Level 3 divides
    // by 4: 4 * m - 2 from 0.5 covers 0.125 to m - 0.375 and fits, while 4 * m + 1 ends at m +
    // 0.375 and needs one pixel too many.
    const struct {
        CGRect source;
        int level;
        bool allowed;
    } cases[] = {
        {oneTile, 1, true},
        {CGRectMake(0, 0, m, 10), 1, true},
        {CGRectMake(0.5, 0, m - 1, 10), 1, true},
        {CGRectMake(0.75, 0, m - 0.5, 10), 1, false},
        {CGRectMake(0.9, 0, m - 0.8, 10), 1, false},
        {CGRectMake(0, 0.9, 10, m - 0.8), 1, false},
        {CGRectMake(0, 0, m + 1, 10), 1, false},
        {CGRectMake(0.5, 0, 4 * m - 2, 40), 3, true},
        {CGRectMake(0.5, 0, 4 * m + 1, 40), 3, false},
    };
    for (const auto& each : cases) {
        // The same node is asked again with a new source, so the decision has to follow the
        // operation's current answer and not an earlier one.
        operation->source = each.source;
        EXPECT_EQ(processor().allowGPUProcessingWithNode(display, CGPointZero, each.level, display), each.allowed)
            << each.source.origin.x << "," << each.source.origin.y << " " << each.source.size.width << "x"
            << each.source.size.height << " at level " << each.level;
    }
}

// The texture route must fill margins by the same rules as the CPU route tested above. Blue stays
// 7 because the input is assembled from the child, before the display node's own operation would
// add one.
TEST_F(GraphProcessorTest, aTextureInputFillsItsMarginsByEdgeMode) {
    auto layer = gradientLayer(oneTile);
    auto display = over(layer, CountingCPUOperation::createOperation(), oneTile);
    // Only the left side reaches beyond the content, by 10 pixels, so the input is 522 wide and
    // its pixel x is content x - 10.
    const CGRect reach = CGRectMake(-10, 0, 522, 512);
    for (const auto& [edge, expected] : std::vector<std::pair<int, Pixel>>{
             {KivEdgeModeTransparent, {0, 0, 0, 0}},
             {KivEdgeModeClamp, {0, 100, 7, 255}},
             {KivEdgeModeWrap, {505 & 255, 100, 7, 255}},
             {KivEdgeModeBlack, {0, 0, 0, 255}}}) {
        const auto input = processor().getCleanVRAMStorageWithNode(display, reach, reach, 1, CGPointZero, display,
                                                                   nullptr, nullptr, edge);
        ASSERT_TRUE(input) << edge;
        // Input pixel 3 is content column -7. Clamp gives column 0, and wrap gives -7 + 512 = 505,
        // stored as 249.
        EXPECT_EQ(pixelAt(*input, 3, 100), expected) << "edge mode " << edge;
        EXPECT_EQ(pixelAt(*input, 10 + 40, 100), (Pixel{40, 100, 7, 255})) << "edge mode " << edge;
        // The input comes back locked for the caller. Without this release in each round the count
        // check after the loop would fail.
        KivGraphProcessor::auxUnlockOperationStorage(input);
    }
    EXPECT_TRUE(everyCountIsZero());
}

// Always draws, and remembers the second input it drew with.
class SecondInputRecorder : public KivOperationClass<SecondInputRecorder, KivPassthroughOperation> {
public:
    // Fixed to the GPU mode, so that neither the size of the read nor a missing input can move the
    // draw elsewhere.
    int processingMode() const override { return KivProcessingModeGPU; }
    void process() override {
        // Taken before the base class draws and kept as a shared pointer, because the processor
        // empties the slots once the tile is done.
        secondInputs.push_back(inputStorage2());
        KivPassthroughOperation::process();
    }
    std::vector<std::shared_ptr<KivStorage2>> secondInputs;
};

// A leaf that produces nothing: its mode has no processor.
class SilentOperation : public KivOperationClass<SilentOperation> {
public:
    int processingMode() const override { return KivProcessingModePassInput1; }
};

// A connected child that yields no output still occupies the second place. The draw must then find
// a real, clear storage there instead of null.
TEST_F(GraphProcessorTest, aMissingSecondInputIsTheSharedClearStorage) {
    auto layer = gradientLayer(oneTile);
    auto operation = SecondInputRecorder::createOperation();
    auto display = over(layer, operation, oneTile);
    keep(nodeWith(SilentOperation::createOperation(), QStringLiteral("Silent")))->connectToParentNode(display);

    processor().getCleanStorageWithNode(display, CGPointMake(0, 0), 1);
    ASSERT_EQ(operation->secondInputs.size(), 1u);
    // Compares the pointer, not the pixels: the processor must hand out the shared storage itself
    // instead of allocating a clear one for the draw.
    EXPECT_EQ(operation->secondInputs[0], KivStorageManager::sharedInstance().getClearReadOnlyStorage());
    EXPECT_TRUE(everyCountIsZero());
}

// Keeps what its second input held where the first input's tile lies.
class SecondInputPixels : public KivOperationClass<SecondInputPixels, KivPassthroughOperation> {
public:
    int processingMode() const override { return KivProcessingModeGPU; }
    // Copies the second input while the draw still holds it, since it is no longer in the slot
    // when the test looks.
    void process() override {
        const auto& second = inputStorage2();
        seen.clear();
        // Width 0 marks a missing input. The test asserts the width before it calls at(), which
        // does no bounds check.
        seenWidth = second ? second->width() : 0;
        if (second) {
            // The pixel pointer is read only between this lock and the unlock below, and the input
            // is unlocked again before the base class draws with it.
            second->lockInRAMToRead();
            for (int y = 0; y < second->height(); ++y) {
                // Rows are found by the storage's own stride but stored without padding, so at()
                // can index by width alone. It takes four bytes per pixel.
                const uint8_t* row = second->data8() + static_cast<std::ptrdiff_t>(y) * second->bytesPerRow();
                seen.insert(seen.end(), row, row + second->width() * 4);
            }
            second->unlock();
        }
        KivPassthroughOperation::process();
    }
    Pixel at(int x, int y) const {
        const auto p = seen.begin() + (static_cast<std::ptrdiff_t>(y) * seenWidth + x) * 4;
        return {p, p + 4};
    }
    Pixel seen;
    int seenWidth = 0;
};

// The two layers' tiles do not line up, so the second layer's tile cannot be handed over as it is:
// its pixel (0, 0) is document x 100, while the first layer's is x 0. The processor has to build
// an input that matches the first tile.
TEST_F(GraphProcessorTest, atFullResolutionAMisalignedSecondLayerIsRebuiltOverTheFirst) {
    auto bottom = gradientLayer(oneTile);
    // The second layer's tiles start 100 units to the right.
    const CGRect shifted = CGRectMake(100, 0, 512, 512);
    auto top = keep(nodeWith(KivLoadBufferOperation::createOperation(), QStringLiteral("Shifted")));
    auto buffer = KivMipmapBuffer::createMipmapBuffer();
    buffer->setOffsetToDocumentTopLeftCornerInDocumentSpace(CGPointMake(100, 0));
    buffer->setRectInDocumentSpace(shifted);
    buffer->prepareMipmapsFromLevel(1, 1);
    top->setMipmapBuffer(buffer);
    const auto topTile = buffer->bufferInLevel(1)->storageAtLocation(CGPointMake(0, 0));
    fillWithColor(*topTile, Color::colorWithRed(1, 0, 0, 1));
    topTile->setDirty(false);
    // Guards the premise: with equal rectangles the tile could be passed straight through and the
    // test would prove nothing.
    ASSERT_FALSE(CGRectEqualToRect(topTile->rectInDocumentSpace(), oneTile));

    auto operation = SecondInputPixels::createOperation();
    auto display = over(bottom, operation, oneTile);
    top->connectToParentNode(display);
    processor().getCleanStorageWithNode(display, CGPointMake(0, 0), 0);
    // The rebuilt input has the width of the first tile. Column 50 lies left of the second layer's
    // start at 100 and must be clear, while column 150 falls 50 pixels inside it and is red.
    ASSERT_EQ(operation->seenWidth, 512);
    EXPECT_EQ(operation->at(50, 10), (Pixel{0, 0, 0, 0})) << "left of the second layer";
    EXPECT_EQ(operation->at(150, 10), (Pixel{255, 0, 0, 255}));
    EXPECT_TRUE(everyCountIsZero());
}

// The graph is a diamond: display reads left and right, and both read the shared node. Its scratch
// must survive until the second consumer has read it, yet be free when the tile is done.
TEST_F(GraphProcessorTest, aChildSharedByTwoConsumersIsMadeOnce) {
    auto layer = gradientLayer(oneTile);
    auto sharedOperation = CountingCPUOperation::createOperation();
    auto shared = over(layer, sharedOperation, CGRectNull);
    auto left = over(shared, KivPassthroughOperation::createOperation(), CGRectNull);
    auto right = over(shared, KivPassthroughOperation::createOperation(), CGRectNull);
    auto display = over(left, SecondInputRecorder::createOperation(), oneTile);
    right->connectToParentNode(display);

    const auto tile = processor().getCleanStorageWithNode(display, CGPointMake(0, 0), 1);
    // A second run would give the same pixels, so only the counter can reveal that the work was
    // done twice.
    EXPECT_EQ(sharedOperation->runs, 1);
    EXPECT_EQ(pixelAt(*tile, 7, 9), (Pixel{7, 9, 8, 255}));
    EXPECT_TRUE(everyCountIsZero());
}

TEST_F(GraphProcessorTest, aChildInTheFifthPlaceFeedsNoSlot) {
    // Starts without a child, so the five layers added in the loop take places one to five in that
    // order.
    auto display = over(nullptr, SecondInputRecorder::createOperation(), oneTile);
    std::vector<std::shared_ptr<KivNode3>> children;
    for (int i = 0; i < 5; ++i) {
        children.push_back(gradientLayer(oneTile));
        children.back()->connectToParentNode(display);
    }
    // Any storage serves as a marker here, since the checks compare pointers and draw nothing.
    const auto output = children[4]->tiledBufferInLevel(1)->storageAtLocation(CGPointMake(0, 0));
    children[4]->operation()->setOutputStorage(output);
    processor().passOutputToParentsWithNode(children[4]);
    children[4]->operation()->setOutputStorage(nullptr);
    // The fourth child has no output yet, so input 4 must still be empty. This also shows that the
    // fifth child's output did not spill into it.
    processor().passOutputToParentsWithNode(children[3]);
    EXPECT_EQ(display->operation()->inputStorage4(), nullptr) << "the fourth place feeds input 4";
    children[3]->operation()->setOutputStorage(output);
    processor().passOutputToParentsWithNode(children[3]);
    EXPECT_EQ(display->operation()->inputStorage4(), output);
    // The output was passed by hand and not by a full run, so the test has to empty the slots
    // itself.
    display->operation()->setInputStorage4(nullptr);
    children[3]->operation()->setOutputStorage(nullptr);
    // Rules out that the fifth place wrapped round to input 1 or landed in another of the first
    // three.
    for (auto slot : {display->operation()->inputStorage1(), display->operation()->inputStorage2(),
                      display->operation()->inputStorage3()}) {
        EXPECT_EQ(slot, nullptr);
    }
}

// A node fed to two parents, to the second after a sibling, with a third parent
// spare; torn down whatever a case left of it.
struct FeedingGraph {
    // The order of the links sets the inputs: the node is the only child of the first parent
    // (input 1), comes after the sibling in the second (input 2) and is not linked to the third
    // (0).
    FeedingGraph() {
        node = nodeWith(KivPassthroughOperation::createOperation(), QStringLiteral("Node"));
        sibling = nodeWith(KivPassthroughOperation::createOperation(), QStringLiteral("Sibling"));
        for (int i = 0; i < 3; ++i)
            parents.push_back(nodeWith(KivPassthroughOperation::createOperation(), QStringLiteral("Parent")));
        node->connectToParentNode(parents[0]);
        sibling->connectToParentNode(parents[1]);
        node->connectToParentNode(parents[1]);
    }
    ~FeedingGraph() {
        // A case may have reset one of these pointers, hence the null checks here and in the next
        // loop.
        for (const auto& each : parents)
            if (each) each->cleanup();
        for (const auto& each : {node, sibling})
            if (each) each->cleanup();
    }
    // A copy would share the same nodes and clean them up a second time in its destructor.
    FeedingGraph(const FeedingGraph&) = delete;
    FeedingGraph& operator=(const FeedingGraph&) = delete;

    std::shared_ptr<KivNode3> node, sibling;
    std::vector<std::shared_ptr<KivNode3>> parents;
};

// The change is a plain function pointer, so the lambdas below can capture nothing and must reach
// the nodes through the graph they are given.
struct FeedingChange {
    const char* name;
    void (*change)(FeedingGraph&);
};

class OutputFedAfterAChange : public GraphProcessorTest, public ::testing::WithParamInterface<FeedingChange> {
protected:
    // The input of each parent (0 for none, or a parent gone) that the node's output fills.
    static std::vector<int> inputsFed(FeedingGraph& graph, const std::shared_ptr<KivStorage2>& output) {
        // The output is set only around the call, as if the node had just been drawn, and the
        // graph is left ready to be asked again.
        graph.node->operation()->setOutputStorage(output);
        processor().passOutputToParentsWithNode(graph.node);
        graph.node->operation()->setOutputStorage(nullptr);
        std::vector<int> fed;
        for (const auto& parent : graph.parents) {
            // An entry is added before any skip, so that position i in the result always belongs
            // to parent i, even when that parent is gone or has no operation.
            fed.push_back(0);
            if (!parent || !parent->operation()) continue;
            KivOperation2& operation = *parent->operation();
            const std::array<std::shared_ptr<KivStorage2>, 4> inputs = {
                operation.inputStorage1(), operation.inputStorage2(), operation.inputStorage3(), operation.inputStorage4()};
            for (std::size_t k = 0; k < inputs.size(); ++k)
                if (inputs[k] == output) fed.back() = int(k) + 1;
            // Emptying the slots keeps the next call honest: a marker left over from before the
            // change would be counted as fed again.
            operation.setInputStorage1(nullptr);
            operation.setInputStorage2(nullptr);
            operation.setInputStorage3(nullptr);
            operation.setInputStorage4(nullptr);
        }
        return fed;
    }
};

// Which input of which parent a node's output fills is kept from one tile to
// the next: after each change to the links or the parents, the output goes
// where it goes in the same graph never processed before the change.
TEST_P(OutputFedAfterAChange, asInAGraphNotProcessedBefore) {
    // The 4 by 4 storage is only an identity to look for in the slots. It belongs to the test,
    // which cleans it up at the end.
    const auto output = clearStorage(4, 4, KivPixelFormat::RGBA8);
    FeedingGraph kept;
    // This first pass matters beyond its result: it gives the processor the chance to remember the
    // links before they change.
    const std::vector<int> before = inputsFed(kept, output);
    EXPECT_EQ(before, (std::vector<int>{1, 2, 0}));
    GetParam().change(kept);
    FeedingGraph fresh;
    GetParam().change(fresh);
    const std::vector<int> expected = inputsFed(fresh, output);
    // If a change left the output where it was, a stale memory would pass unnoticed, so such a
    // case fails here.
    EXPECT_NE(expected, before) << "the change moves the output";
    EXPECT_EQ(inputsFed(kept, output), expected);
    output->cleanup();
}

// The cases cover order, links, lifetimes and operations on both sides of a link. Adding the third
// parent, for example, turns {1, 2, 0} into {1, 2, 1}, and losing the first parent turns it into
// {0, 2, 0}.
INSTANTIATE_TEST_SUITE_P(
    Changes, OutputFedAfterAChange,
    ::testing::Values(
        FeedingChange{"MovedToTheFirstInput", [](FeedingGraph& g) { g.node->moveToTopInParentNode(g.parents[1]); }},
        FeedingChange{"ParentAdded", [](FeedingGraph& g) { g.node->connectToParentNode(g.parents[2]); }},
        FeedingChange{"ParentDisconnected", [](FeedingGraph& g) { g.node->disconnectFromParentNode(g.parents[0]); }},
        FeedingChange{"ParentGone", [](FeedingGraph& g) { g.parents[0].reset(); }},
        FeedingChange{"SiblingDisconnected", [](FeedingGraph& g) { g.parents[1]->disconnectChildNode(g.sibling); }},
        FeedingChange{"SiblingGone", [](FeedingGraph& g) { g.sibling.reset(); }},
        FeedingChange{"ParentBecomesAMipmapLevel",
                      [](FeedingGraph& g) { g.parents[1]->setOperation(KivMipmapOperation::createOperation()); }},
        FeedingChange{"ParentLosesItsOperation", [](FeedingGraph& g) { g.parents[0]->setOperation(nullptr); }}),
    [](const auto& info) { return std::string(info.param.name); });

// Reads ten units beyond its tile on every side and draws that area from the
// tile's corner, so its output is its input moved by ten pixels.
class ReachingPassthrough : public KivOperationClass<ReachingPassthrough, KivPassthroughOperation> {
public:
    // A 512 by 512 tile therefore reads 532 by 532, which no single child tile covers, so the
    // processor has to assemble the input first.
    CGRect sourceRectFromRect(CGRect rect, int) const override { return CGRectInset(rect, -10, -10); }
    int processingPhases() const override { return phases; }
    int phases = 1;
};

class WiderSourceOnTheGPU : public GraphProcessorTest, public ::testing::WithParamInterface<int> {};

// The input's corner lies at content (-10, -10) and is drawn at the tile's corner. Tile pixel (5,
// 5) thus shows content (-5, -5), which is clear margin, and (15, 40) shows content (5, 30).
TEST_P(WiderSourceOnTheGPU, theAssembledInputIsDrawnIntoTheTile) {
    auto layer = gradientLayer(oneTile);
    auto operation = ReachingPassthrough::createOperation();
    operation->phases = GetParam();
    auto display = over(layer, operation, oneTile);
    const auto tile = processor().getCleanStorageWithNode(display, CGPointMake(0, 0), 1);
    ASSERT_TRUE(tile);
    EXPECT_EQ(pixelAt(*tile, 5, 5), (Pixel{0, 0, 0, 0})) << "the clear margin";
    EXPECT_EQ(pixelAt(*tile, 15, 40), (Pixel{5, 30, 7, 255}));
    EXPECT_FALSE(tile->dirty());
    EXPECT_TRUE(everyCountIsZero());
    EXPECT_EQ(operation->inputStorage1(), nullptr);
}

// The number of phases must not change the pixels, so both counts run against the same
// expectations.
INSTANTIATE_TEST_SUITE_P(OneOrTwoPhases, WiderSourceOnTheGPU, ::testing::Values(1, 2),
                         [](const auto& info) { return "phases" + std::to_string(info.param); });

}  // namespace

// A chain of Normal merges without buffers of their own draws each merge over the
// scratch tile its first input came in (reading the pixel beneath from the
// framebuffer), so one scratch serves the whole chain; the pixels are those of
// compositing the layers one after another.
TEST_F(GraphProcessorTest, aChainOfMergesDrawsIntoOneScratchWithTheComposite) {
    // Drawing a merge over its own first input depends on reading the framebuffer; without that
    // support the count of one scratch cannot be expected.
    if (!KivGPUContext::deviceSupportsFramebufferReads()) GTEST_SKIP() << "no framebuffer reads";
    // The chain drawn on the GPU, as where the CPU would not composite it.
    processor().setCPUCompositingAllowed(false);
    // The bottom layer is opaque and the others have different alphas, so leaving out or swapping
    // a merge changes the result.
    const std::array<std::array<uint8_t, 4>, 4> colours{{{200, 40, 10, 255}, {10, 90, 250, 128}, {255, 255, 0, 64}, {0, 120, 60, 200}}};
    std::vector<std::shared_ptr<KivNode3>> layers;
    for (const auto& colour : colours) {
        auto layer = gradientLayer(oneTile);
        for (const auto& tile : layer->tiledBufferInLevel(1)->allStorages()) {
            tile->lockInRAMToWrite();
            // Replaces the gradient with one flat colour, written as a single run of four-byte
            // pixels, which relies on rows without padding.
            for (int i = 0; i < tile->width() * tile->height(); ++i) std::memcpy(tile->data8() + 4 * i, colour.data(), 4);
            tile->unlock();
            tile->setDirty(false);
        }
        layers.push_back(layer);
    }
    std::shared_ptr<KivNode3> below = layers[0];
    for (std::size_t i = 1; i < layers.size(); ++i) {
        auto merge = KivFullBlendNormalOperation::createOperation();
        merge->setParameter(1, QStringLiteral("merge"));
        // Only the last merge gets a buffer. With four layers there are three merges, and the two
        // lower ones have to work in scratch tiles.
        const bool top = i + 1 == layers.size();
        auto node = over(below, merge, top ? oneTile : CGRectNull);
        // Connected after the merges below it, so this layer becomes the second input and lies on
        // top.
        layers[i]->connectToParentNode(node);
        below = node;
    }
    const auto auxCount = [] {
        int count = 0;
        for (const auto& storage : KivStorageManager::sharedInstance().storagesArray())
            if (std::dynamic_pointer_cast<KivAuxStorage>(storage)) ++count;
        return count;
    };
    // Counted beforehand because the storage manager is shared and may already list scratches;
    // only the difference belongs to this chain.
    const int scratchesBefore = auxCount();
    const auto tile = processor().getCleanStorageWithNode(below, CGPointMake(0, 0), 1);
    ASSERT_TRUE(tile);
    EXPECT_EQ(auxCount() - scratchesBefore, 1);
    EXPECT_TRUE(everyCountIsZero());

    blendref::RGBA expected = blendref::fromBytes(colours[0].data());
    blendref::LayerSettings settings;
    // Has to agree with the value 1 given to the merge parameter of the nodes above, or the
    // reference would composite by another rule.
    settings.merge = 1;
    for (std::size_t i = 1; i < colours.size(); ++i) {
        const blendref::RGBA top = blendref::fromBytes(colours[i].data());
        // The composite so far is the backdrop of the next layer, the same order in which the
        // chain was linked.
        expected = blendref::layerComposite(top.c, expected, top, settings);
    }
    const auto want = blendref::toBytes(expected);
    // Samples corners and an inner pixel. The layers are flat, so the same colour is wanted at
    // each, and a draw that misses part of the tile shows up.
    for (const auto& [x, y] : {std::pair{0, 0}, {511, 0}, {200, 300}, {511, 511}}) {
        const Pixel got = pixelAt(*tile, x, y);
        // The reference is turned into bytes only after the last layer, so one step of difference
        // per channel is allowed for rounding along the way.
        for (int c = 0; c < 4; ++c) EXPECT_NEAR(got[std::size_t(c)], want[std::size_t(c)], 1) << x << ", " << y << " channel " << c;
    }
}

namespace {

// The trimmed rectangle of a tile is asked again and again while a tile is
// made; each answer must follow every change of what it is made from.
struct TrimmedRectChange {
    const char* name;
    // Takes the location and level by reference, because a case may alter what is asked for
    // instead of the buffer.
    void (*change)(KivMipmapBuffer& buffer, CGPoint& location, int32_t& level);
};

class TrimmedRectAfterAChange : public GraphProcessorTest,
                                public ::testing::WithParamInterface<TrimmedRectChange> {};

TEST_P(TrimmedRectAfterAChange, isTheBuffersRectangleAsItIsNow) {
    // With 512-unit tiles, tile (1, 1) starts at (512, 512) and is trimmed to 488 by 88. A tile
    // cut on both sides makes a change of either dimension visible.
    const auto node = over(nullptr, KivPassthroughOperation::createOperation(), CGRectMake(0, 0, 1000, 600));
    KivMipmapBuffer& buffer = *node->mipmapBuffer();
    CGPoint location = CGPointMake(1, 1);
    int32_t level = 1;
    // Captures by reference, so the second call sees the changed location and level. The buffer's
    // direct answer is the truth against which the processor's is held.
    const auto expectFresh = [&](const char* when) {
        const CGRect got = processor().trimmedRectWithNode(node, location, level);
        const CGRect want = buffer.trimmedTileRectAtLocation(location, level);
        // The four numbers are compared as arrays, so a failure reports the whole rectangle at
        // once.
        EXPECT_EQ((std::array{got.origin.x, got.origin.y, got.size.width, got.size.height}),
                  (std::array{want.origin.x, want.origin.y, want.size.width, want.size.height}))
            << when;
    };
    // Asking before the change gives the processor an answer to remember; without it a stale one
    // could not be caught.
    expectFresh("before");
    const CGRect before = processor().trimmedRectWithNode(node, location, level);
    GetParam().change(buffer, location, level);
    const CGRect after = buffer.trimmedTileRectAtLocation(location, level);
    // Ensures that the old answer would now be wrong, so returning it cannot pass the last check.
    ASSERT_FALSE(CGRectEqualToRect(before, after)) << "the change leaves the rectangle as it was";
    expectFresh("after");
}

// Each case alters one thing the rectangle depends on. Resizing to 700 by 900, for instance, trims
// tile (1, 1) to 188 by 388 with 512-unit tiles. A new dependency of the rectangle needs a case
// here too.
INSTANTIATE_TEST_SUITE_P(
    EveryInput, TrimmedRectAfterAChange,
    ::testing::Values(
        TrimmedRectChange{"resized", [](KivMipmapBuffer& b, CGPoint&, int32_t&) {
                              b.setRectInDocumentSpace(CGRectMake(0, 0, 700, 900));
                          }},
        TrimmedRectChange{"moved", [](KivMipmapBuffer& b, CGPoint&, int32_t&) {
                              b.setOffsetToDocumentTopLeftCornerInDocumentSpace(CGPointMake(-100, 37));
                          }},
        TrimmedRectChange{"smallerTiles", [](KivMipmapBuffer& b, CGPoint&, int32_t&) { b.setTileSize(256); }},
        TrimmedRectChange{"otherColumn", [](KivMipmapBuffer&, CGPoint& l, int32_t&) { l.x = 0; }},
        TrimmedRectChange{"otherRow", [](KivMipmapBuffer&, CGPoint& l, int32_t&) { l.y = 0; }},
        TrimmedRectChange{"otherLevel", [](KivMipmapBuffer&, CGPoint&, int32_t& level) { level = 2; }}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
