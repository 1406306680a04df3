/*
 * Runs the commands that change a whole image, such as resizing, turning, trimming and cropping,
 * and compares the outcome with values worked out on their own. A test calls makeImage, adds
 * transparent layers with addLayer, writes known pixels with load, runs a command and then checks
 * size, layer rectangles, pixels, undo count and undo title. Expected pixels are built as Picture
 * buffers; the last argument of pixelBytesNear is the allowed difference, 0 for exact commands and
 * 2 for resampling. The helpers share the fixture's image, so makeImage has to come before them.
 * Step counts are compared with a count taken after the layers are set up.
 */
#include "LayerTreeFixtures.h"

#include "engine/document/KivImage3.h"
#include "engine/document/KivImageSelect.h"
#include "engine/document/KivLayer3.h"
#include "engine/document/KivRootLayers.h"
#include "engine/document/KivSelectable.h"
#include "engine/graph/KivProcessingManager.h"
#include "engine/properties/KivActiveImage.h"
#include "engine/properties/KivProperties.h"
#include "engine/properties/NSUndoManagerDetails.h"
#include "engine/storage/KivInterpolation.h"
#include "engine/storage/KivMipmapBuffer.h"
#include "engine/storage/KivPixelFormat.h"
#include "engine/storage/KivStorageManager.h"
#include "engine/storage/KivTiledBuffer.h"
#include "platform/MainQueue.h"
#include "platform/UndoManager.h"
#include "tests/engine/graph/GraphTestSupport.h"
#include "tests/support/ImageComparison.h"

#include <algorithm>
#include <cmath>
#include <functional>

namespace {

// Tightly packed straight RGBA pixels of a picture of width × height.
struct Picture {
    int width = 0, height = 0;
    std::vector<uint8_t> bytes;
    // Rows follow each other without padding, so in a picture 300 wide pixel (3, 1) starts at byte
    // (300 + 3) * 4 = 1212. There is no range check: x and y must lie inside the picture. The
    // pointer is good only until bytes grows.
    const uint8_t* at(int x, int y) const { return bytes.data() + (static_cast<size_t>(y) * width + x) * 4; }
};

// Every pixel its own opaque colour, so any misplaced pixel shows.
Picture distinctPicture(int width, int height) {
    // Red and green repeat every 256 pixels, so blue carries the block number: (299, 0) becomes
    // 43, 0, 23 while (43, 0) is 43, 0, 7. Colours stay unique up to 4096 pixels each way. Pixels
    // are appended row by row, the order that Picture::at expects.
    Picture picture{width, height, {}};
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            picture.bytes.insert(picture.bytes.end(),
                                 {uint8_t(x % 256), uint8_t(y % 256), uint8_t((x / 256) * 16 + (y / 256) + 7), 255});
    return picture;
}

class KivImage3ImageCommandsTest : public GraphTest {
protected:
    // The undo details, the main queue and the processing manager outlive a single test, so they
    // are reset here as well as in TearDown; a test then does not depend on what ran before it.
    void SetUp() override {
        GraphTest::SetUp();
        resetUndoDetailsState();
        MainQueue::shared().reset();
        KivProcessingManager::resetSharedInstance();
        // The lambda reads the member when it is called, so it returns whichever image makeImage
        // created last, and null before the first. It captures this, which is why TearDown has to
        // reset the source before the fixture goes away.
        KivActiveImage::setSource([this]() -> std::shared_ptr<KivPropertiesImage> { return image; });
    }
    // The order matters: the active-image source is dropped first so that nobody is handed an
    // image being taken down, then the image is cleaned up and released, and only then is the
    // queue drained. Tests that loop over cases have already cleaned up their last image, so
    // cleanup must accept a second call.
    void TearDown() override {
        KivActiveImage::reset();
        resetUndoDetailsState();
        if (image) image->cleanup();
        image.reset();
        MainQueue::shared().drain();
        KivProcessingManager::resetSharedInstance();
        MainQueue::shared().reset();
        GraphTest::TearDown();
    }

    void makeImage(CGSize size) {
        image = KivImage3::initWithSize(size);
        // Grouping by event would put commands run in the same pass of the event loop into one
        // undo group, and checks such as before + 1 would no longer count single commands.
        image->undoManager()->setGroupsByEvent(false);
    }
    // The layer is as large as the image, fully transparent, and goes to the end of the root list,
    // so a second call puts its layer after the first. It is attached directly instead of through
    // an image command.
    std::shared_ptr<KivLayer3> addLayer() {
        auto layer = KivLayer3::initWithImage(image, image->size(), Color::clearColor());
        image->rootLayers()->attachMerger(layer, image->rootLayers()->numberOfMergers());
        return layer;
    }
    // Places the picture's pixels with its top-left corner at the document point.
    void load(KivLayer3& layer, const Picture& picture, CGPoint at = CGPointMake(0, 0)) {
        // The point goes to the buffer without taking the layer's origin into account. It equals
        // the document point only while the origin is (0, 0), so tests that want a shifted layer
        // load first and call setOrigin afterwards.
        layer.contentBuffer()->bufferInLevel(1)->loadRawBytes(picture.bytes.data(), KivPixelFormat::RGBA8,
                                                             CGSizeMake(picture.width, picture.height),
                                                             int64_t(picture.width) * 4, 4, at);
        // The bytes were written straight into the buffer, behind the layer's back. Without these
        // two calls, content bounds or a graph result from before the write could still be used.
        layer.invalidateContentBounds();
        image->invalidateGraph();
    }
    // Reads a document rectangle of the layer as packed bytes. The storage returned belongs to the
    // caller, so the bytes are copied into the Picture before cleanup releases it. Sizes are cut
    // to int, so rectangles should have whole-number sizes.
    static Picture pixelsIn(KivLayer3& layer, CGRect rect) {
        const auto copy = layer.getContentRAMStorageInRect(rect);
        Picture picture{int(rect.size.width), int(rect.size.height), pixelsOf(*copy)};
        copy->cleanup();
        return picture;
    }
    // Takes the layer's own rectangle, not the canvas, so pixels that stick out of the image are
    // compared too.
    static Picture pixelsOfLayer(KivLayer3& layer) { return pixelsIn(layer, layer.rectInDocumentSpace()); }

    size_t steps() const { return image->undoManager()->undoCount(); }
    // An empty title stands for an undo manager that has no title to give, so a comparison fails
    // normally instead of reading an empty optional.
    QString lastTitle() const { return undoTitle(*image->undoManager()).value_or(QString()); }
    void undoStep() { layertreefixtures::undoStepOf(image); }
    void redoStep() { layertreefixtures::redoStepOf(image); }

    // makeImage replaces this pointer without cleaning up the old image, so loops that make one
    // image per case call cleanup at the end of each round.
    std::shared_ptr<KivImage3> image;
};

// Where the old canvas lands in the new one, by anchor; 0.5 rounds away from zero.
TEST_F(KivImage3ImageCommandsTest, ResizingTheCanvasPlacesTheOldOneByItsAnchor) {
    struct Case {
        int from, to, anchor;
        CGPoint offset;
    };
    // A difference of one pixel makes the half share exactly 0.5, where the rounding shows: for
    // anchor 1, (101 - 100) / 2 = 0.5 becomes 1, and (100 - 101) / 2 = -0.5 becomes -1. Anchor 4
    // moves x by 1 and y by 0, so the two axes are placed separately.
    const Case cases[] = {
        {100, 101, 0, {0, 0}}, {100, 101, 1, {1, 1}}, {100, 101, 2, {0, 0}},  {100, 101, 9, {1, 1}},
        {100, 101, 4, {1, 0}}, {100, 101, 8, {1, 1}}, {101, 100, 1, {-1, -1}}, {101, 100, 9, {-1, -1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.from << " -> " << c.to << " anchor " << c.anchor);
        makeImage(CGSizeMake(c.from, c.from));
        const auto layer = addLayer();
        // An opaque square on an otherwise transparent layer makes the content bounds equal to the
        // square, so their movement is the canvas offset. With offset (1, 1) the square goes from
        // (10, 10) to (11, 11).
        Picture square{5, 5, std::vector<uint8_t>(5 * 5 * 4, 255)};
        load(*layer, square, CGPointMake(10, 10));
        const size_t before = steps();
        image->resizeCanvasTo(CGSizeMake(c.to, c.to), c.anchor);
        EXPECT_TRUE(CGSizeEqualToSize(image->size(), CGSizeMake(c.to, c.to)));
        EXPECT_TRUE(CGRectEqualToRect(layer->contentBoundsInDocumentSpace(),
                                      CGRectMake(10 + c.offset.x, 10 + c.offset.y, 5, 5)));
        // The layer has to cover the new canvas but may reach beyond it, hence contains and not
        // equals.
        EXPECT_TRUE(CGRectContainsRect(layer->rectInDocumentSpace(), CGRectMake(0, 0, c.to, c.to)));
        EXPECT_EQ(steps(), before + 1);
        EXPECT_EQ(lastTitle(), "Resize Canvas");
        image->cleanup();
    }
}

// A turn to the right is clockwise on screen; turning back gives every pixel
// back exactly, and the size with it.
TEST_F(KivImage3ImageCommandsTest, RotatingByAQuarterTurnAndBackIsExact) {
    // Unequal sides catch a turn that forgets to swap width and height, and a width over 256 makes
    // use of the block number in blue.
    makeImage(CGSizeMake(300, 200));
    const auto layer = addLayer();
    const Picture original = distinctPicture(300, 200);
    load(*layer, original);

    image->imageTransformRotate90Right();
    ASSERT_TRUE(CGSizeEqualToSize(image->size(), CGSizeMake(200, 300)));
    EXPECT_TRUE(CGRectEqualToRect(layer->rectInDocumentSpace(), CGRectMake(0, 0, 200, 300)));
    EXPECT_EQ(lastTitle(), "Transform Image");
    Picture turned{200, 300, {}};
    for (int y = 0; y < 300; ++y)
        for (int x = 0; x < 200; ++x) {
            // The new pixel (x, y) comes from column y, row 199 - x of the original. The old top
            // left (0, 0) thus lands at the new top right (199, 0), and the old bottom left (0,
            // 199) at the new top left, which is a clockwise turn.
            const uint8_t* p = original.at(y, 199 - x);
            turned.bytes.insert(turned.bytes.end(), p, p + 4);
        }
    EXPECT_TRUE(testsupport::pixelBytesNear(pixelsIn(*layer, CGRectMake(0, 0, 200, 300)).bytes, turned.bytes, 200,
                                            300, 4, 0));

    // The way back is a second command, not an undo, so the left turn itself is shown to lose
    // nothing.
    image->imageTransformRotate90Left();
    ASSERT_TRUE(CGSizeEqualToSize(image->size(), CGSizeMake(300, 200)));
    EXPECT_TRUE(CGRectEqualToRect(layer->rectInDocumentSpace(), CGRectMake(0, 0, 300, 200)));
    EXPECT_TRUE(testsupport::pixelBytesNear(pixelsIn(*layer, CGRectMake(0, 0, 300, 200)).bytes, original.bytes, 300,
                                            200, 4, 0));
}

TEST_F(KivImage3ImageCommandsTest, FlipsMirrorTheLayersInPlace) {
    makeImage(CGSizeMake(40, 30));
    const auto layer = addLayer();
    const Picture original = distinctPicture(40, 30);
    load(*layer, original);
    // Pairs a command with the rule that names, for a pixel of the result, the original pixel it
    // must come from. For the horizontal flip (0, 5) is read from (39, 5); for the half turn it is
    // read from (39, 24).
    struct Case {
        std::function<void()> command;
        std::function<const uint8_t*(int, int)> source;
    };
    const Case cases[] = {
        {[&] { image->imageTransformFlipHorizontal(); }, [&](int x, int y) { return original.at(39 - x, y); }},
        {[&] { image->imageTransformFlipVertical(); }, [&](int x, int y) { return original.at(x, 29 - y); }},
        {[&] { image->imageTransformRotate180(); }, [&](int x, int y) { return original.at(39 - x, 29 - y); }},
    };
    for (const Case& c : cases) {
        c.command();
        Picture expected{40, 30, {}};
        for (int y = 0; y < 30; ++y)
            for (int x = 0; x < 40; ++x) expected.bytes.insert(expected.bytes.end(), c.source(x, y), c.source(x, y) + 4);
        EXPECT_TRUE(CGSizeEqualToSize(image->size(), CGSizeMake(40, 30)));
        EXPECT_TRUE(testsupport::pixelBytesNear(pixelsIn(*layer, CGRectMake(0, 0, 40, 30)).bytes, expected.bytes, 40,
                                                30, 4, 0));
        // Undo both gets checked and puts the original back, so the next case starts from the same
        // pixels.
        undoStep();
        EXPECT_TRUE(testsupport::pixelBytesNear(pixelsIn(*layer, CGRectMake(0, 0, 40, 30)).bytes, original.bytes, 40,
                                                30, 4, 0));
    }
}

// Reveal all is a step even when every layer already lies on the canvas.
TEST_F(KivImage3ImageCommandsTest, RevealAllRecordsAStepOnAnUnchangedCanvas) {
    makeImage(CGSizeMake(50, 40));
    const auto layer = addLayer();
    load(*layer, distinctPicture(10, 10), CGPointMake(5, 5));
    const size_t before = steps();
    // The content lies from 5 to 15 on both axes, well inside 50 × 40, so size and position must
    // stay as they are while the step is still recorded. Trimming differs: with nothing to cut it
    // records none.
    image->imageRevealAll();
    EXPECT_TRUE(CGSizeEqualToSize(image->size(), CGSizeMake(50, 40)));
    EXPECT_EQ(steps(), before + 1);
    EXPECT_EQ(lastTitle(), "Reveal All");
    EXPECT_TRUE(CGRectEqualToRect(layer->contentBoundsInDocumentSpace(), CGRectMake(5, 5, 10, 10)));
}

// Content beyond the top left grows the canvas there; the content keeps its pixels.
TEST_F(KivImage3ImageCommandsTest, RevealAllGrowsTheCanvasToTheLayersContent) {
    makeImage(CGSizeMake(50, 40));
    const auto layer = addLayer();
    const Picture patch = distinctPicture(10, 10);
    load(*layer, patch, CGPointMake(0, 0));
    // Loading at (0, 0) and then moving the layer puts the patch at negative document coordinates,
    // which the canvas does not reach.
    layer->setOrigin(CGPointMake(-20, -10));
    ASSERT_TRUE(CGRectEqualToRect(layer->contentBoundsInDocumentSpace(), CGRectMake(-20, -10, 10, 10)));
    image->imageRevealAll();
    // The canvas spans 0 to 50 and 0 to 40, the content starts at -20 and -10, so the union is 70
    // wide and 50 high. The layers move by (20, 10) to match, which takes the patch to (0, 0).
    EXPECT_TRUE(CGSizeEqualToSize(image->size(), CGSizeMake(70, 50)));
    EXPECT_TRUE(CGRectEqualToRect(layer->contentBoundsInDocumentSpace(), CGRectMake(0, 0, 10, 10)));
    EXPECT_TRUE(testsupport::pixelBytesNear(pixelsIn(*layer, CGRectMake(0, 0, 10, 10)).bytes, patch.bytes, 10, 10, 4, 0));
}

TEST_F(KivImage3ImageCommandsTest, TrimmingKeepsWhatIsNotTransparentAndSkipsNothingToKeep) {
    makeImage(CGSizeMake(60, 50));
    const auto layer = addLayer();
    const size_t before = steps();
    // The only layer is fully transparent here, so there are no bounds to trim to. The command
    // must leave the size alone and record nothing, rather than end with an empty canvas.
    image->imageTrimTransparent();
    EXPECT_EQ(steps(), before);
    EXPECT_TRUE(CGSizeEqualToSize(image->size(), CGSizeMake(60, 50)));

    const Picture patch = distinctPicture(7, 5);
    load(*layer, patch, CGPointMake(20, 30));
    // The patch is opaque, so its 7 × 5 pixels at (20, 30) are the whole content. The canvas
    // shrinks to that size and the layer shifts by (-20, -30).
    image->imageTrimTransparent();
    EXPECT_EQ(steps(), before + 1);
    EXPECT_EQ(lastTitle(), "Trim Transparent Pixels");
    EXPECT_TRUE(CGSizeEqualToSize(image->size(), CGSizeMake(7, 5)));
    EXPECT_TRUE(CGRectEqualToRect(layer->contentBoundsInDocumentSpace(), CGRectMake(0, 0, 7, 5)));
    EXPECT_TRUE(testsupport::pixelBytesNear(pixelsIn(*layer, CGRectMake(0, 0, 7, 5)).bytes, patch.bytes, 7, 5, 4, 0));
    // Nothing left to cut: no further step.
    image->imageTrimTransparent();
    EXPECT_EQ(steps(), before + 1);
}

// Cropping cuts the layers to the new canvas; what lay outside is gone.
TEST_F(KivImage3ImageCommandsTest, CroppingToTheSelectionCutsEveryLayer) {
    makeImage(CGSizeMake(60, 50));
    const auto layer = addLayer();
    const Picture all = distinctPicture(60, 50);
    load(*layer, all);
    // Without a selection there is no rectangle to crop to, so the command has to report itself as
    // unavailable.
    EXPECT_FALSE(image->imageCanCropToSelection());
    image->selectable()->selectRectangle(CGRectMake(10, 20, 30, 15));
    ASSERT_TRUE(image->imageCanCropToSelection());
    image->imageCropToSelection();
    EXPECT_EQ(lastTitle(), "Crop Image To Selection");
    ASSERT_TRUE(CGSizeEqualToSize(image->size(), CGSizeMake(30, 15)));
    // The layer's rectangle equals the new canvas, so the pixels outside were removed from the
    // layer and not merely moved out of view.
    EXPECT_TRUE(CGRectEqualToRect(layer->rectInDocumentSpace(), CGRectMake(0, 0, 30, 15)));
    Picture expected{30, 15, {}};
    // The crop starts at (10, 20), so the new (0, 0) is the old (10, 20) and the new (29, 14) is
    // the old (39, 34).
    for (int y = 0; y < 15; ++y)
        for (int x = 0; x < 30; ++x) expected.bytes.insert(expected.bytes.end(), all.at(10 + x, 20 + y), all.at(10 + x, 20 + y) + 4);
    EXPECT_TRUE(testsupport::pixelBytesNear(pixelsOfLayer(*layer).bytes, expected.bytes, 30, 15, 4, 0));
    // The selection moves with the content: its corner goes from (10, 20) to (0, 0), and it now
    // covers the whole canvas.
    EXPECT_TRUE(CGRectEqualToRect(image->selectable()->contentBoundsInDocumentSpace(), CGRectMake(0, 0, 30, 15)));
}

// Every command is one step whose undo brings back the size, each layer's
// rectangle and its pixels exactly, and whose redo the result.
TEST_F(KivImage3ImageCommandsTest, UndoAndRedoRestoreSizeRectanglesAndPixelsExactly) {
    // The title is the expected undo title and also labels failures. prepare is optional and runs
    // before the state and the step count are taken, so a selection it makes is not counted as
    // part of the command.
    struct Case {
        const char* title;
        std::function<void(KivImage3&)> command;
        std::function<void(KivImage3&)> prepare = nullptr;
    };
    // Resizing and the rotation by 0.3 resample the pixels, so running the opposite command would
    // not return the same bytes. The exact comparison after undo therefore calls for the earlier
    // pixels themselves.
    const Case cases[] = {
        {"Resize Canvas", [](KivImage3& i) { i.resizeCanvasTo(CGSizeMake(90, 33), 1); }},
        {"Trim Transparent Pixels", [](KivImage3& i) { i.imageTrimTransparent(); }},
        {"Reveal All", [](KivImage3& i) { i.imageRevealAll(); }},
        {"Resize Image", [](KivImage3& i) { i.resizeTo(CGSizeMake(30, 20), KivInterpolationCubicSharp, 144); }},
        {"Transform Image", [](KivImage3& i) { i.imageTransformRotate90Right(); }},
        {"Transform Image", [](KivImage3& i) { i.imageTransformRotate(0.3); }},
        {"Crop Image To Selection", [](KivImage3& i) { i.imageCropToSelection(); },
         [](KivImage3& i) { i.selectable()->selectRectangle(CGRectMake(8, 6, 30, 20)); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title);
        makeImage(CGSizeMake(60, 40));
        const auto low = addLayer();
        const auto high = addLayer();
        load(*low, distinctPicture(50, 30), CGPointMake(5, 5));
        load(*high, distinctPicture(12, 9), CGPointMake(0, 0));
        // The patch of 12 × 9 pixels then covers x 40 to 52 and y 35 to 44, four rows below the
        // canvas height of 40, which gives Reveal All something to grow for.
        high->setOrigin(CGPointMake(40, 35));  // sticks out at the bottom right
        // Kept because the Resize Image case sets 144, and undo has to bring this property back
        // along with the pixels.
        const int resolution = image->properties()->integerForKey("resolution");
        struct State {
            CGSize size;
            CGRect low, high;
            Picture lowPixels, highPixels;
        };
        const auto state = [&] {
            return State{image->size(), low->rectInDocumentSpace(), high->rectInDocumentSpace(), pixelsOfLayer(*low),
                         pixelsOfLayer(*high)};
        };
        // The rectangles are asserted before the pixels because the byte comparison needs buffers
        // of equal size. A failed ASSERT leaves only this lambda, so the test goes on with its
        // next line.
        const auto expectState = [&](const State& s) {
            EXPECT_TRUE(CGSizeEqualToSize(image->size(), s.size));
            ASSERT_TRUE(CGRectEqualToRect(low->rectInDocumentSpace(), s.low));
            ASSERT_TRUE(CGRectEqualToRect(high->rectInDocumentSpace(), s.high));
            EXPECT_TRUE(testsupport::pixelBytesNear(pixelsOfLayer(*low).bytes, s.lowPixels.bytes, s.lowPixels.width,
                                                    s.lowPixels.height, 4, 0));
            EXPECT_TRUE(testsupport::pixelBytesNear(pixelsOfLayer(*high).bytes, s.highPixels.bytes,
                                                    s.highPixels.width, s.highPixels.height, 4, 0));
        };
        if (c.prepare) c.prepare(*image);
        const State before = state();
        const size_t count = steps();
        c.command(*image);
        // This stops the test when the command did not add exactly one step, since the undo below
        // would then take back something else.
        ASSERT_EQ(steps(), count + 1);
        EXPECT_EQ(lastTitle(), c.title);
        const State after = state();
        undoStep();
        expectState(before);
        EXPECT_EQ(image->properties()->integerForKey("resolution"), resolution);
        EXPECT_EQ(steps(), count);
        redoStep();
        expectState(after);
        // The second undo shows that redo registered its own way back and that the saved pixels
        // survive a full round.
        undoStep();
        expectState(before);
        image->cleanup();
    }
}

// A size the device cannot hold, or no size at all, is refused before anything changes.
TEST_F(KivImage3ImageCommandsTest, SizesBeyondTheLimitsAreRefusedWithoutAStep) {
    makeImage(CGSizeMake(60, 40));
    const auto layer = addLayer();
    load(*layer, distinctPicture(60, 40));
    // The limit is 10000 pixels, and the 60 × 40 image uses 2400 of them.
    KivStorageManager::sharedInstance().setMaxImagePixels(100 * 100);
    const size_t before = steps();
    // In order: 200 × 100 is 20000 pixels; a width of 0 has no area; 101 × 100 is 10100, just over
    // the limit; NAN is not a size; scaling by 5 gives 300 × 200, or 60000 pixels; and the last
    // matrix maps each point to (0, 0), which leaves no area.
    const std::function<void(KivImage3&)> commands[] = {
        [](KivImage3& i) { i.resizeCanvasTo(CGSizeMake(200, 100), 1); },
        [](KivImage3& i) { i.resizeCanvasTo(CGSizeMake(0, 40), 1); },
        [](KivImage3& i) { i.resizeTo(CGSizeMake(101, 100), KivInterpolationLinear, 72); },
        [](KivImage3& i) { i.resizeTo(CGSizeMake(NAN, 10), KivInterpolationLinear, 72); },
        [](KivImage3& i) { i.imageTransformPerspective(KivPerspectiveTransform{5, 0, 0, 0, 5, 0, 0, 0, 1}); },
        [](KivImage3& i) { i.imageTransformPerspective(KivPerspectiveTransform{0, 0, 0, 0, 0, 0, 0, 0, 1}); },
    };
    // The commands share one image. That works because a refused command changes nothing, so each
    // starts from the same 60 × 40 state.
    for (const auto& command : commands) {
        command(*image);
        EXPECT_TRUE(CGSizeEqualToSize(image->size(), CGSizeMake(60, 40)));
        EXPECT_TRUE(CGRectEqualToRect(layer->rectInDocumentSpace(), CGRectMake(0, 0, 60, 40)));
        EXPECT_EQ(steps(), before);
        EXPECT_FALSE(image->isFeaturing());
    }
}

// Resizing hides the symmetry guide and centres its axis on the new canvas.
TEST_F(KivImage3ImageCommandsTest, ResizingTheImageTakesTheResolutionAndResetsTheSymmetryGuide) {
    makeImage(CGSizeMake(60, 40));
    addLayer();
    image->properties()->setBool(true, "symmEnabled");
    // Merely scaling these points by 0.5 along x would give 1.5 and 2.5. The expected 15 is half
    // of the new width 30, and P2Y is the new height 80, so the axis must have been set afresh.
    image->udpateSymmetryP1(CGPointMake(3, 4), CGPointMake(5, 6));
    image->resizeTo(CGSizeMake(30, 80), KivInterpolationLinear, 300);
    EXPECT_EQ(image->properties()->integerForKey("resolution"), 300);
    EXPECT_FALSE(image->properties()->boolForKey("symmEnabled"));
    EXPECT_FLOAT_EQ(image->properties()->floatForKey("symmP1X"), 15);
    EXPECT_FLOAT_EQ(image->properties()->floatForKey("symmP2X"), 15);
    EXPECT_FLOAT_EQ(image->properties()->floatForKey("symmP2Y"), 80);
    EXPECT_EQ(lastTitle(), "Resize Image");
}

// The symmetry points scale with the image and come back with undo.
TEST_F(KivImage3ImageCommandsTest, ScalingTheSymmetryGuideIsUndoable) {
    makeImage(CGSizeMake(60, 40));
    image->udpateSymmetryP1(CGPointMake(10, 0), CGPointMake(10, 40));
    prepareToUndo(*image->undoManager());
    // makeImage turns off grouping by event, so the group has to be opened and closed by hand
    // around the change, with prepareToUndo before it and the title given after it is closed.
    image->undoManager()->beginUndoGrouping();
    image->scaleSymmetry(CGPointMake(2, 0.5));
    image->undoManager()->endUndoGrouping();
    finalizeUndoWithTitle(*image->undoManager(), "Scale", image, std::nullopt);
    // The factors apply per axis: x goes from 10 to 10 * 2 = 20, and y from 40 to 40 * 0.5 = 20.
    EXPECT_FLOAT_EQ(image->properties()->floatForKey("symmP1X"), 20);
    EXPECT_FLOAT_EQ(image->properties()->floatForKey("symmP2Y"), 20);
    undoStep();
    EXPECT_FLOAT_EQ(image->properties()->floatForKey("symmP1X"), 10);
    EXPECT_FLOAT_EQ(image->properties()->floatForKey("symmP2Y"), 40);
}

// An independent reference of the resample passes with linear interpolation on
// opaque pixels: below half size a box blur of radius (1 / scale − 2) / 1.8
// along x then y (edge pixels repeated), then bilinear sampling at each output
// pixel's centre with clamped edges.
Picture referenceResize(const Picture& source, int width, int height) {
    // The smaller of the two ratios decides whether to blur. From 200 × 100 to 80 × 40 both are
    // 0.4, so the blur runs.
    const double scale = std::min(double(width) / source.width, double(height) / source.height);
    // Values stay in double through the passes and are rounded once at the end, so the reference
    // adds no rounding error in between.
    std::vector<double> channels(source.bytes.begin(), source.bytes.end());
    const auto sample = [&](const std::vector<double>& from, int x, int y, int c) {
        x = std::clamp(x, 0, source.width - 1);
        y = std::clamp(y, 0, source.height - 1);
        return from[(static_cast<size_t>(y) * source.width + x) * 4 + c];
    };
    if (scale < 0.5) {
        // At scale 0.4, r = (2.5 - 2) / 1.8, about 0.278. The centre then weighs 1 / 1.556, about
        // 0.643, and each neighbour about 0.179. One tap on each side is enough only down to a
        // scale of about 0.263, where r reaches 1.
        const double r = (1 / scale - 2) / 1.8;  // below 1: one tap on each side weighted r
        for (int pass = 0; pass < 2; ++pass) {
            // Each pass writes to a fresh buffer; writing in place would feed already blurred
            // neighbours into the next pixel.
            std::vector<double> out(channels.size());
            for (int y = 0; y < source.height; ++y)
                for (int x = 0; x < source.width; ++x)
                    for (int c = 0; c < 4; ++c) {
                        // Pass 0 steps along x and pass 1 along y.
                        const int dx = pass == 0, dy = pass == 1;
                        out[(static_cast<size_t>(y) * source.width + x) * 4 + c] =
                            (sample(channels, x, y, c) +
                             r * (sample(channels, x - dx, y - dy, c) + sample(channels, x + dx, y + dy, c))) /
                            (2 * r + 1);
                    }
            channels = out;
        }
    }
    Picture result{width, height, {}};
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            // Pixel centres lie at half positions, hence the two 0.5 terms. From 200 to 80 wide, x
            // = 0 gives 0.5 * 2.5 - 0.5 = 0.75, three quarters of the way from source pixel 0 to
            // pixel 1.
            const double u = (x + 0.5) * source.width / width - 0.5;
            const double v = (y + 0.5) * source.height / height - 0.5;
            // floor and not a plain cast, because u can fall below 0 when enlarging. At double
            // size x = 0 gives -0.25: floor yields -1 with fx = 0.75, and both taps clamp to pixel
            // 0, while a cast would yield 0 and a negative weight.
            const int x0 = int(std::floor(u)), y0 = int(std::floor(v));
            const double fx = u - x0, fy = v - y0;
            for (int c = 0; c < 4; ++c) {
                const double top = sample(channels, x0, y0, c) * (1 - fx) + sample(channels, x0 + 1, y0, c) * fx;
                const double bottom =
                    sample(channels, x0, y0 + 1, c) * (1 - fx) + sample(channels, x0 + 1, y0 + 1, c) * fx;
                result.bytes.push_back(uint8_t(std::lround(top * (1 - fy) + bottom * fy)));
            }
        }
    return result;
}

// Smooth content, so that the sampler's rounding and not the pattern decides
// the difference.
Picture smoothPicture(int width, int height) {
    // The waves swing around 127.5 by 127.5, so rounding keeps them within 0 to 255. Pixel (0, 0)
    // becomes 128, 255, 0.
    Picture picture{width, height, {}};
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            picture.bytes.insert(picture.bytes.end(),
                                 {uint8_t(std::lround(127.5 + 127.5 * std::sin(x * 0.21))),
                                  uint8_t(std::lround(127.5 + 127.5 * std::cos(y * 0.17 + x * 0.05))),
                                  uint8_t((x * 3 + y * 2) % 256), 255});
    return picture;
}

// At 60 % the layers are only resampled; at 40 % they are blurred first.
// Within 2 of 255 of the reference.
TEST_F(KivImage3ImageCommandsTest, ResizingResamplesLikeTheReferenceAboveAndBelowHalfSize) {
    for (const double scale : {0.6, 0.4}) {
        SCOPED_TRACE(scale);
        makeImage(CGSizeMake(200, 100));
        const auto layer = addLayer();
        const Picture source = smoothPicture(200, 100);
        load(*layer, source);
        // 200 * scale may land a hair beside the whole number, so it is rounded, not cut: 0.6
        // gives 120 × 60 and 0.4 gives 80 × 40.
        const int width = int(std::lround(200 * scale)), height = int(std::lround(100 * scale));
        image->resizeTo(CGSizeMake(width, height), KivInterpolationLinear, 72);
        ASSERT_TRUE(CGRectEqualToRect(layer->rectInDocumentSpace(), CGRectMake(0, 0, width, height)));
        EXPECT_TRUE(testsupport::pixelBytesNear(pixelsOfLayer(*layer).bytes, referenceResize(source, width, height).bytes,
                                                width, height, 4, 2));
        image->cleanup();
    }
}

}  // namespace
