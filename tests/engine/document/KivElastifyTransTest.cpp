/*
 * Checks warping a layer through a field of vectors, from the first dab to the applied pixels. A
 * fake tool, installed as the active one, supplies the settings and an undo manager of its own. A
 * session starts on the image, dabs change the field and with it the preview, and then the field
 * is either applied to the layer as one document step or dropped by ending. The tests compare
 * three things: the raw bytes of the field, the layer's own pixels, and the composite that shows
 * the preview. Strokes live in the tool's undo history and never in the document's.
 */
#include "DocumentGraphTest.h"

#include "engine/document/KivElastifyToolInterface.h"
#include "engine/document/KivElastifyTrans.h"
#include "engine/document/KivLayer3.h"
#include "engine/document/KivRootLayers.h"
#include "engine/document/KivSelectable.h"
#include "engine/graph/KivElastifyPaintOperation.h"
#include "engine/properties/KivPresetManager.h"
#include "engine/properties/KivToolInterface.h"
#include "engine/properties/KivToolsPresetContainer.h"
#include "engine/storage/KivMipmapBuffer.h"
#include "engine/storage/KivSampler.h"
#include "engine/storage/KivStorage2.h"
#include "engine/storage/KivTiledBuffer.h"
#include "platform/UndoManager.h"

#include <cmath>

namespace {

// The elastify tool as the merger sees it, with settings the test chooses.
class FakeElastifyTool : public KivToolInterface, public KivElastifyToolInterface {
public:
    qint64 type() const override { return 35; }
    int64_t elastifyInterpolation() const override { return interpolation; }
    bool elastifyClampedEdges() const override { return clamped; }
    double elastifySizeForCurrentMode() const override { return size; }
    std::shared_ptr<UndoManager> elastifyUndoManager() const override { return undoManager; }

    int64_t interpolation = 2;
    bool clamped = false;
    // A share of the layer's longer side and not a number of pixels: on the 40 by 24 layer it
    // comes to 10.
    double size = 0.25;
    std::shared_ptr<UndoManager> undoManager = std::make_shared<UndoManager>();

protected:
    friend class KivPresetItem;
    FakeElastifyTool() = default;
};

// A 40 × 24 document whose one layer holds a picture varying in colour and alpha.
class KivElastifyTransTest : public DocumentGraphTest {
protected:
    static constexpr int W = 40, H = 24;
    KivElastifyTransTest() : DocumentGraphTest(CGSizeMake(W, H)) {}

    // The tool has to be active before a test starts a session, and the picture has to be in the
    // layer before `original` is taken.
    void SetUp() override {
        DocumentGraphTest::SetUp();
        const auto container = std::make_shared<KivToolsPresetContainer>();
        KivPresetManager::sharedInstance()->setToolsContainer(container);
        tool = KivPresetItem::make<FakeElastifyTool>();
        // Grouping by event would gather strokes made in one pass of the event loop into one step,
        // while the tests count and undo them singly.
        tool->undoManager->setGroupsByEvent(false);
        container->setActiveToolQuiet(tool);

        layer = KivLayer3::initWithImage(image, image->size(), Color::colorWithRed(0, 0, 0, 0));
        const auto tiles = layer->contentBuffer()->bufferInLevel(1);
        const auto ram = tiles->getRAMStorageWithRect(CGRectMake(0, 0, W, H));
        for (int y = 0; y < H; ++y)
            for (int x = 0; x < W; ++x) {
                uint8_t* p = ram->data8() + y * ram->bytesPerRow() + 4 * x;
                // The factors keep the values within a byte: at x = 39 and y = 23 the first
                // channel is 234, the second 230 and the alpha 131, so no pixel is fully
                // transparent. Only the third wraps around, by its modulo.
                p[0] = uint8_t(x * 6);
                p[1] = uint8_t(y * 10);
                p[2] = uint8_t((x * 7 + y * 13) % 256);
                p[3] = uint8_t(255 - (x + y) * 2);
            }
        // The loop has filled a storage in RAM; the layer's tiles get the picture through this
        // call, before that storage is released.
        tiles->applyRAMStorage(*ram, CGRectMake(0, 0, W, H));
        ram->cleanup();
        image->rootLayers()->attachMerger(layer, 0);
        image->activateMerger(layer);
        original = layerPixels();
    }

    void TearDown() override {
        // Ends the session while the tool and the preset manager are still there. After a test
        // that has ended it already, this is a second call.
        image->endElastifying();
        tool.reset();
        // The manager is shared by the process, so it is reset to keep the next test from finding
        // this tool active.
        KivPresetManager::resetSharedInstance();
        DocumentGraphTest::TearDown();
    }

    // Reads the layer's stored pixels, which a preview does not change, unlike composite(), which
    // shows the document as drawn.
    std::vector<uint8_t> layerPixels() {
        const auto ram = layer->contentBuffer()->bufferInLevel(1)->getRAMStorageWithRect(CGRectMake(0, 0, W, H));
        auto pixels = pixelsOf(*ram);
        ram->cleanup();
        return pixels;
    }

    std::vector<uint8_t> composite() {
        const auto merged = image->mergedRAMStorage(true);
        auto pixels = pixelsOf(*merged);
        merged->cleanup();
        return pixels;
    }

    std::shared_ptr<KivElastifyTrans> merger() { return image->activeElastifyTrans(); }

    std::vector<uint8_t> field() { return pixelsOf(*merger()->vectorsStorage()); }

    // The vector of cell (i, j) of the active layer's field.
    CGPoint vectorAt(int i, int j) {
        const auto bytes = field();
        // Each cell takes two rows of the storage, x in the even one and y in the odd one below
        // it, each number packed into four bytes. In a field 10 wide, cell (5, 3) has its x at (6
        // * 10 + 5) * 4 = 260 and its y at (7 * 10 + 5) * 4 = 300.
        const int wv = int(merger()->vectorsSize().width);
        const auto at = [&](int row) {
            const std::size_t p = std::size_t((row * wv + i) * 4);
            return KivSampler::decodeStoredNumber({bytes[p], bytes[p + 1], bytes[p + 2], bytes[p + 3]});
        };
        return CGPointMake(at(2 * j), at(2 * j + 1));
    }

    // A smudge dab of 12 pixels across at the document point, pushing right.
    void smudgeAt(CGPoint location, float pressure = 1) {
        image->elastifyAtLocation(location, pressure, 12, CGPointMake(6, 0), KivElastifyModeSmudge, true);
    }

    std::shared_ptr<FakeElastifyTool> tool;
    std::shared_ptr<KivLayer3> layer;
    std::vector<uint8_t> original;
};

struct SizeCase {
    CGSize layer;
    CGSize vectors;
};

// A quarter of the layer's sides, the longer held to 1000, at least 2 each; a
// layer too thin to have a vector on a side still gets a field.
TEST(KivElastifyTransSizes, TheFieldIsAQuarterOfTheLayer) {
    // A layer of 8000 by 2000 would give 2000 by 500; the longer side is held to 1000 and the
    // shorter shrinks with it to 250. At 3000 by 1 the short side comes to a quarter of a vector
    // and is raised to 2.
    for (const SizeCase& c : {SizeCase{CGSizeMake(100, 60), CGSizeMake(25, 15)},
                              SizeCase{CGSizeMake(8000, 2000), CGSizeMake(1000, 250)},
                              SizeCase{CGSizeMake(4, 4), CGSizeMake(2, 2)},
                              SizeCase{CGSizeMake(1, 1), CGSizeMake(2, 2)},
                              SizeCase{CGSizeMake(3000, 1), CGSizeMake(750, 2)},
                              SizeCase{CGSizeMake(0, 0), CGSizeMake(2, 2)}}) {
        const CGSize v = KivElastifyTrans::vectorsSizeForLayerSize(c.layer);
        EXPECT_EQ(v.width, c.vectors.width) << c.layer.width << " x " << c.layer.height;
        EXPECT_EQ(v.height, c.vectors.height) << c.layer.width << " x " << c.layer.height;
    }
    // The longer side is brought down to the limit, 5000 to 4096, and the other follows: 1000 *
    // 4096 / 5000 = 819.2, rounded up to 820. A layer within the limit keeps its size.
    const CGSize source = KivElastifyTrans::sourceSizeForLayerSize(CGSizeMake(5000, 1000), 4096);
    EXPECT_EQ(source.width, 4096);
    EXPECT_EQ(source.height, 820);
    EXPECT_TRUE(CGSizeEqualToSize(KivElastifyTrans::sourceSizeForLayerSize(CGSizeMake(300, 200), 4096),
                                  CGSizeMake(300, 200)));
}

TEST_F(KivElastifyTransTest, StartingAttachesAnEmptyFieldToTheSelectedLayer) {
    image->startElastifying();
    ASSERT_NE(merger(), nullptr);
    EXPECT_TRUE(layer->sizeLocked());
    // A quarter of 40 by 24 is 10 by 6. The storage is twice as high as the field, since x and y
    // have rows of their own.
    EXPECT_TRUE(CGSizeEqualToSize(merger()->vectorsSize(), CGSizeMake(10, 6)));
    EXPECT_TRUE(CGSizeEqualToSize(merger()->vectorsStorage()->size(), CGSizeMake(10, 12)));
    EXPECT_NEAR(vectorAt(3, 2).x, 0, 1e-6);
    EXPECT_DOUBLE_EQ(image->elastifySizeInLayerPixels(), 10.0) << "a quarter of the longer side";
    image->endElastifying();
    EXPECT_EQ(merger(), nullptr);
    EXPECT_FALSE(layer->sizeLocked());
}

// An untouched field changes nothing: neither the preview nor the applied layer.
TEST_F(KivElastifyTransTest, AZeroFieldLeavesTheLayerBitIdentical) {
    // Taken before the session starts, so it shows the layer without a field in the way.
    const auto before = composite();
    image->startElastifying();
    EXPECT_TRUE(testsupport::pixelBytesNear(composite(), before, W, H, 4, 0)) << "the preview";
    image->applyElastifyingNowWithUndoTitle(QStringLiteral("Elastify"));
    EXPECT_TRUE(testsupport::pixelBytesNear(layerPixels(), original, W, H, 4, 0)) << "the applied layer";
}

// Ending without applying (the tool's Cancel) gives the layer back as it was.
TEST_F(KivElastifyTransTest, EndingWithoutApplyingRestoresTheLayerExactly) {
    const auto before = composite();
    image->startElastifying();
    smudgeAt(CGPointMake(20, 12));
    EXPECT_FALSE(testsupport::pixelBytesNear(composite(), before, W, H, 4, 0)) << "the preview moved";
    image->endElastifying();
    EXPECT_TRUE(testsupport::pixelBytesNear(layerPixels(), original, W, H, 4, 0));
    EXPECT_TRUE(testsupport::pixelBytesNear(composite(), before, W, H, 4, 0));
}

// A Remove dab at full strength keeps 70 % of the vectors at its centre.
TEST_F(KivElastifyTransTest, RemoveAtFullStrengthKeepsSeventyPercentAtTheCentre) {
    image->startElastifying();
    // The centre of cell (5, 3) is the document point (22, 14).
    smudgeAt(CGPointMake(22, 14));
    const CGPoint pushed = vectorAt(5, 3);
    // A push to the right is stored as a negative x, pointing back to where the pixel comes from.
    // The bound also makes sure there is something to shrink, as two zeros would satisfy the ratio
    // below.
    ASSERT_LT(pushed.x, -1e-4);
    image->elastifyAtLocation(CGPointMake(22, 14), 1, 12, CGPointZero, KivElastifyModeRemove, true);
    const CGPoint kept = vectorAt(5, 3);
    EXPECT_NEAR(kept.x, 0.7 * pushed.x, 1e-6);
    EXPECT_NEAR(kept.y, 0.7 * pushed.y, 1e-6);
}

// Reconstructing is a step of its own: undoing it brings back the strokes'
// field, redoing it empties the field again; earlier strokes undo one by one.
TEST_F(KivElastifyTransTest, ReconstructUndoAndRedo) {
    image->startElastifying();
    // Entry 0 is the empty field and entry n the field after n strokes, which is how the checks
    // below index it.
    std::vector<std::vector<uint8_t>> fields{field()};
    for (const CGPoint at : {CGPointMake(10, 8), CGPointMake(22, 14), CGPointMake(30, 10)}) {
        smudgeAt(at);
        // Closes the stroke as one step. Without it the strokes could not be undone one at a time.
        image->elastifyAddUndoStep();
        fields.push_back(field());
    }
    const auto empty = fields.front();
    image->resetElastifying();
    EXPECT_EQ(field(), empty);
    const auto& undo = *tool->undoManager;
    // Three strokes and the reconstruction.
    ASSERT_EQ(undo.undoCount(), 4u);

    tool->undoManager->undo();
    EXPECT_EQ(field(), fields[3]) << "the three strokes return";
    tool->undoManager->redo();
    EXPECT_EQ(field(), empty) << "reconstructed again";
    tool->undoManager->undo();
    // The first of these two undoes the reconstruction again and the second takes back the third
    // stroke, which leaves two.
    tool->undoManager->undo();
    EXPECT_EQ(field(), fields[2]);
    tool->undoManager->undo();
    // The second stroke goes and then the first, so the history is used up and the field is empty
    // without a reconstruction.
    tool->undoManager->undo();
    EXPECT_EQ(field(), empty);
    tool->undoManager->redo();
    EXPECT_EQ(field(), fields[1]);
    EXPECT_EQ(image->undoManager()->undoCount(), 0u) << "the document's history never sees the strokes";
}

// Applying writes the warped layer as one document step, which undoes exactly;
// with a selection the layer outside it keeps its pixels.
TEST_F(KivElastifyTransTest, ApplyingWarpsTheLayerAsOneUndoStep) {
    image->startElastifying();
    smudgeAt(CGPointMake(20, 12));
    // Kept from before applying, to be compared with the applied layer at the end.
    const auto preview = composite();
    const std::size_t before = image->undoManager()->undoCount();
    image->applyElastifyingNowWithUndoTitle(QStringLiteral("Elastify"));
    EXPECT_EQ(image->undoManager()->undoCount(), before + 1);
    EXPECT_TRUE(image->undoManager()->undoActionName().contains(QStringLiteral("Elastify")));
    const auto applied = layerPixels();
    EXPECT_FALSE(testsupport::pixelBytesNear(applied, original, W, H, 4, 0)) << "the pixels moved";
    // Ended first, so that the composite below shows the written pixels alone, without the field's
    // preview over them.
    image->endElastifying();
    // The supersampled CPU warp and the GPU preview agree to within three levels.
    EXPECT_TRUE(testsupport::pixelBytesNear(composite(), preview, W, H, 4, 3));
    image->undoManager()->undo();
    EXPECT_TRUE(testsupport::pixelBytesNear(layerPixels(), original, W, H, 4, 0));
}

TEST_F(KivElastifyTransTest, WithASelectionOnlyTheSelectedPartIsWarped) {
    // Selecting would otherwise leave a step of its own in the document's history.
    image->undoManager()->disableUndoRegistration();
    image->selectable()->selectRectangle(CGRectMake(0, 0, 20, H));
    image->undoManager()->enableUndoRegistration();
    image->startElastifying();
    // The dab sits on the edge of the selection and reaches from about x = 14 to 26, so it would
    // move pixels on both sides if the selection were ignored.
    smudgeAt(CGPointMake(20, 12));
    image->applyElastifyingNowWithUndoTitle(QStringLiteral("Elastify"));
    const auto applied = layerPixels();
    int changedInside = 0;
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) {
            const std::size_t p = std::size_t((y * W + x) * 4);
            const bool same = std::equal(&applied[p], &applied[p] + 4, &original[p]);
            // The selection covers x from 0 to 19. From 20 on all four bytes have to be equal,
            // with no tolerance for a soft edge.
            if (x >= 20) {
                EXPECT_TRUE(same) << x << ", " << y << ": " << int(applied[p]) << " " << int(applied[p + 1]) << " "
                                  << int(applied[p + 2]) << " " << int(applied[p + 3]) << " instead of "
                                  << int(original[p]) << " " << int(original[p + 1]) << " " << int(original[p + 2])
                                  << " " << int(original[p + 3]);
            } else if (!same) {
                ++changedInside;
            }
        }
    // Without this the test would also pass if applying had changed nothing at all.
    EXPECT_GT(changedInside, 0);
}

}  // namespace
