/*
 * These tests run perspective transforms on a small layer with known pixels and compare the
 * outcome with a resampler written independently in the fixture. The usual path is
 * startTransforming(), then setting a matrix, then applyTransformingWithUndoTitle(), which writes
 * the layer and records an undo step; endTransforming() without applying cancels. The
 * interpolation comes from a fake tool placed in the shared preset manager, so it is chosen before
 * the commit. The fixture keeps the layer's original bytes, and undo, cancel and refusal are all
 * checked against them.
 */
#include "DocumentGraphTest.h"

#include "engine/document/KivLayer3.h"
#include "engine/document/KivPerspectiveResampler.h"
#include "engine/document/KivPerspectiveTrans.h"
#include "engine/document/KivRootLayers.h"
#include "engine/document/KivSelectable.h"
#include "engine/document/KivTransformToolInterface.h"
#include "engine/properties/KivPresetManager.h"
#include "engine/properties/KivProperties.h"
#include "engine/properties/KivRequests.h"
#include "engine/properties/KivToolInterface.h"
#include "engine/properties/KivToolsPresetContainer.h"
#include "engine/storage/KivMipmapBuffer.h"
#include "engine/storage/KivPixelFormat.h"
#include "engine/storage/KivStorage2.h"
#include "engine/storage/KivStorageManager.h"
#include "engine/storage/KivTiledBuffer.h"
#include "platform/NotificationCenter.h"
#include "platform/UndoManager.h"
#include "tests/support/ImageComparison.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace {

// The transform tool as the pending transform sees it, with the interpolation the test chooses.
class FakeTransformTool : public KivToolInterface, public KivTransformToolInterface {
public:
    qint64 type() const override { return 12; }
    int64_t transformInterpolation() const override { return interpolation; }
    // Uses the same numbering as reference(): 1 is nearest, 2 bilinear, and 3 to 5 the bicubic
    // kernels.
    int64_t interpolation = 2;

protected:
    // The constructor is protected and KivPresetItem::make builds the object, so that class needs
    // access to it.
    friend class KivPresetItem;
    FakeTransformTool() = default;
};

using Pixel = std::array<double, 4>;

// Mitchell–Netravali weight of a sample at distance d, written out on its own.
double cubicWeight(double d, double b, double c) {
    d = std::fabs(d);
    // With b = 0 and c = 0.5 the weight is 1 at distance 0 and 0 at distance 1. Halfway between
    // two samples the four weights are -0.0625, 0.5625, 0.5625 and -0.0625, which add up to 1.
    if (d < 1) return ((12 - 9 * b - 6 * c) * d * d * d + (-18 + 12 * b + 6 * c) * d * d + (6 - 2 * b)) / 6;
    // The outer part can be negative, which is why sums in reference() may leave the range 0 to
    // 255 and need clamping.
    if (d < 2) return ((-b - 6 * c) * d * d * d + (6 * b + 30 * c) * d * d + (-12 * b - 48 * c) * d + (8 * b + 24 * c)) / 6;
    return 0;
}

// A 48 × 40 document with one layer: varied colour and alpha inside a
// transparent border three pixels wide.
class KivPerspectiveTransTest : public DocumentGraphTest {
protected:
    static constexpr int W = 48, H = 40;
    KivPerspectiveTransTest() : DocumentGraphTest(CGSizeMake(W, H)) {}

    // The tool has to be active in the shared preset manager before a test starts a transform. The
    // original pixels are read once the layer is filled and attached, and serve as the baseline
    // for every exactness check.
    void SetUp() override {
        DocumentGraphTest::SetUp();
        const auto container = std::make_shared<KivToolsPresetContainer>();
        KivPresetManager::sharedInstance()->setToolsContainer(container);
        tool = KivPresetItem::make<FakeTransformTool>();
        container->setActiveToolQuiet(tool);
        layer = addLayer();
        image->activateMerger(layer);
        original = pixelsOf(*layer);
        NotificationCenter::defaultCenter()->addObserver(this, KivShowAlertRequestNotification, nullptr,
                                                         [this](const Notification&) { ++alerts; });
    }

    // The observer's closure holds this fixture, so it is removed first. Some tests leave a
    // transform open after applying it, and it is ended here while the document still exists.
    void TearDown() override {
        NotificationCenter::defaultCenter()->removeObserver(this);
        image->endTransforming();
        tool.reset();
        KivPresetManager::resetSharedInstance();
        DocumentGraphTest::TearDown();
    }

    // The inner values stay in a byte without wrapping: red reaches at most 44 * 5 = 220, green 36
    // * 6 = 216, and alpha runs from 120 to 255. No inner pixel is fully transparent, so an alpha
    // of 0 inside the border after a commit means that the pixel was cleared.
    static uint8_t channel(int x, int y, int c) {
        if (x < 3 || y < 3 || x >= W - 3 || y >= H - 3) return 0;
        switch (c) {
            case 0: return uint8_t(x * 5);
            case 1: return uint8_t(y * 6);
            case 2: return uint8_t((x * 7 + y * 11) % 256);
            default: return uint8_t(120 + (x * 3 + y * 2) % 136);
        }
    }

    // The layer starts clear and is filled through a RAM copy of level 1, which reaches the tiles
    // only when applyRAMStorage() is called. It is attached to the document last, with its pixels
    // complete.
    std::shared_ptr<KivLayer3> addLayer() {
        auto made = KivLayer3::initWithImage(image, image->size(), Color::colorWithRed(0, 0, 0, 0));
        const auto tiles = made->contentBuffer()->bufferInLevel(1);
        const auto ram = tiles->getRAMStorageWithRect(CGRectMake(0, 0, W, H));
        // Rows are addressed by bytesPerRow() because a storage's rows may be longer than four
        // bytes per pixel times the width.
        for (int y = 0; y < H; ++y)
            for (int x = 0; x < W; ++x)
                for (int c = 0; c < 4; ++c) ram->data8()[y * ram->bytesPerRow() + 4 * x + c] = channel(x, y, c);
        tiles->applyRAMStorage(*ram, CGRectMake(0, 0, W, H));
        ram->cleanup();
        made->changed();  // the content bounds are measured again
        image->rootLayers()->attachMerger(made, 0);
        return made;
    }

    // The bytes are copied out before the RAM storage is cleaned up, so the result stays valid
    // afterwards. It serves layers with four bytes per pixel and the selection mask with one.
    static std::vector<uint8_t> pixelsOf(KivLoadContentMerger& merger, CGRect rect = CGRectMake(0, 0, W, H)) {
        const auto ram = merger.contentBuffer()->bufferInLevel(1)->getRAMStorageWithRect(rect);
        auto pixels = GraphTest::pixelsOf(*ram);
        ram->cleanup();
        return pixels;
    }

    // The selection is made without an undo entry, so the next undo() in a test reverts the commit
    // and not the selecting.
    void select(CGRect rect) {
        image->undoManager()->disableUndoRegistration();
        image->selectable()->selectRectangle(rect);
        image->undoManager()->enableUndoRegistration();
    }

    // The source pixel, transparent outside the document.
    static Pixel source(int x, int y) {
        if (x < 0 || y < 0 || x >= W || y >= H) return {0, 0, 0, 0};
        return {double(channel(x, y, 0)), double(channel(x, y, 1)), double(channel(x, y, 2)), double(channel(x, y, 3))};
    }

    // The layer resampled through the transform, each interpolation written out
    // on its own: nearest, bilinear, and the three bicubic kernels (B = 0, C = 0,
    // 0.5, 1), colour weighted by alpha.
    static std::vector<uint8_t> reference(const KivPerspectiveTransform& t, int interpolation) {
        // The picture is built backwards: for each destination pixel the inverse transform finds
        // the place in the source, so no destination pixel is left unfilled.
        const KivPerspectiveTransform inverse = KivPerspectiveTransformInvert(t);
        std::vector<uint8_t> out(std::size_t(W * H * 4));
        for (int y = 0; y < H; ++y)
            for (int x = 0; x < W; ++x) {
                // Pixels are mapped by their centres, hence the added half.
                const CGPoint s = KivPerspectiveTransformApplyToPoint(inverse, x + 0.5, y + 0.5);
                Pixel p{0, 0, 0, 0};
                if (interpolation == 1) {
                    p = source(int(std::floor(s.x)), int(std::floor(s.y)));
                } else {
                    // Taking off the half puts sample centres on whole numbers. A source x of
                    // 10.75 becomes 10.25, so i is 10 and fx is 0.25, and bilinear weights pixel
                    // 10 by 0.75 and pixel 11 by 0.25.
                    const double qx = s.x - 0.5, qy = s.y - 0.5;
                    const int i = int(std::floor(qx)), j = int(std::floor(qy));
                    const double fx = qx - i, fy = qy - j;
                    const double c = interpolation == 3 ? 0 : interpolation == 4 ? 0.5 : 1;
                    // A reach of 1 covers offsets 0 and 1, two samples each way; a reach of 2
                    // covers offsets -1 to 2, four samples each way.
                    const int reach = interpolation == 2 ? 1 : 2;
                    double sum[4] = {0, 0, 0, 0};
                    for (int v = 1 - reach; v <= reach; ++v)
                        for (int u = 1 - reach; u <= reach; ++u) {
                            const double wx = interpolation == 2 ? (u == 0 ? 1 - fx : fx) : cubicWeight(u - fx, 0, c);
                            const double wy = interpolation == 2 ? (v == 0 ? 1 - fy : fy) : cubicWeight(v - fy, 0, c);
                            const Pixel q = source(i + u, j + v);
                            // Colours are stored straight, so each is multiplied by its alpha
                            // before summing and divided by the summed alpha below. Without this
                            // the black of the transparent border would darken the edges.
                            for (int k = 0; k < 3; ++k) sum[k] += wx * wy * q[std::size_t(k)] * q[3];
                            sum[3] += wx * wy * q[3];
                        }
                    // Where nothing opaque is in reach, or negative weights bring the alpha sum to
                    // zero or less, the pixel stays clear and the division is avoided.
                    if (sum[3] > 0)
                        p = {sum[0] / sum[3], sum[1] / sum[3], sum[2] / sum[3], std::round(sum[3])};
                }
                // Clamping comes before the cast, because converting a double outside the range of
                // uint8_t is undefined. Colour is truncated here while alpha was already rounded,
                // a difference the comparisons' tolerance absorbs.
                for (int k = 0; k < 4; ++k)
                    out[std::size_t((y * W + x) * 4 + k)] = uint8_t(std::clamp(p[std::size_t(k)], 0.0, 255.0));
            }
        return out;
    }

    // Fully transparent pixels have no colour to compare.
    static std::vector<uint8_t> clearedTransparent(std::vector<uint8_t> pixels) {
        // Alpha itself is kept, so a pixel that is transparent in only one of two pictures still
        // counts as different.
        for (std::size_t p = 0; p + 3 < pixels.size(); p += 4)
            if (pixels[p + 3] == 0) std::fill_n(pixels.begin() + std::ptrdiff_t(p), 3, 0);
        return pixels;
    }

    std::shared_ptr<FakeTransformTool> tool;
    std::shared_ptr<KivLayer3> layer;
    std::vector<uint8_t> original;
    // Counts the alert requests posted while the fixture observes.
    int alerts = 0;
};

// The corners go top left, top right, bottom left, bottom right. All four lie within the 48 x 40
// document, so no part of the result is cut off.
const KivPerspectiveTransform kKeystone = KivPerspectiveTransformMakeRectToQuad(
    CGRectMake(0, 0, 48, 40), CGPointMake(6, 4), CGPointMake(42, 2), CGPointMake(3, 37), CGPointMake(45, 34));

TEST_F(KivPerspectiveTransTest, TheIdentityCommitLeavesTheLayerBitIdentical) {
    tool->interpolation = 5;
    image->startTransforming();
    image->setTransformablePerspectiveTransform(KivPerspectiveTransformIdentity);
    const std::size_t before = image->undoManager()->undoCount();
    image->applyTransformingWithUndoTitle(QStringLiteral("Transform"));
    EXPECT_EQ(image->undoManager()->undoCount(), before + 1);
    // The tolerance is 0: even with a bicubic kernel chosen, the identity may not alter a single
    // byte, though it still counts as one undo step.
    EXPECT_TRUE(testsupport::pixelBytesNear(pixelsOf(*layer), original, W, H, 4, 0));
    EXPECT_FALSE(layer->sizeLocked());
}

// The commit on the CPU matches the resampling written out in the test, for every interpolation.
TEST_F(KivPerspectiveTransTest, APerspectiveCommitMatchesTheReferencePerInterpolation) {
    for (const int interpolation : {1, 2, 3, 4, 5}) {
        SCOPED_TRACE(interpolation);
        tool->interpolation = interpolation;
        image->startTransforming();
        image->setTransformablePerspectiveTransform(kKeystone);
        image->applyTransformingWithUndoTitle(QStringLiteral("Transform"));
        image->endTransforming();
        EXPECT_TRUE(testsupport::rgbaImagesNear(QStringLiteral("perspective_%1").arg(interpolation), clearedTransparent(pixelsOf(*layer)),
                                                clearedTransparent(reference(kKeystone, interpolation)), W, H, 2));
        image->undoManager()->undo();
        // This has to stop the test on failure, because the next interpolation starts from the
        // layer this undo restores.
        ASSERT_TRUE(testsupport::pixelBytesNear(pixelsOf(*layer), original, W, H, 4, 0)) << "undo is exact";
    }
}

// The step keeps the layer's pixels from before the commit: undo, redo and undo
// again give back every pixel of the layer and of the selection moved with it,
// and the layer brought back grows its tiles again as an unlocked layer does.
TEST_F(KivPerspectiveTransTest, UndoRedoUndoOfACommitRestoresEveryPixel) {
    tool->interpolation = 4;
    select(CGRectMake(8, 8, 16, 12));
    // The mask is read before the transform because the commit moves the selection along with the
    // pixels.
    const auto maskBefore = pixelsOf(*image->selectable());
    image->startTransforming();
    image->setTransformablePerspectiveTransform(kKeystone);
    image->applyTransformingWithUndoTitle(QStringLiteral("Transform"));
    image->endTransforming();
    const auto committed = pixelsOf(*layer);
    const auto maskCommitted = pixelsOf(*image->selectable());
    // If the commit did nothing, all the comparisons below would pass without proving anything.
    ASSERT_NE(committed, original) << "the commit changed the layer";

    // The first round undoes and redoes, the second only undoes, which gives the sequence undo,
    // redo, undo.
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        image->undoManager()->undo();
        EXPECT_TRUE(testsupport::pixelBytesNear(pixelsOf(*layer), original, W, H, 4, 0));
        EXPECT_TRUE(testsupport::pixelBytesNear(pixelsOf(*image->selectable()), maskBefore, W, H, 1, 0));
        EXPECT_FALSE(layer->contentBuffer()->blockAutocreateStorages());
        if (round == 1) break;
        image->undoManager()->redo();
        EXPECT_TRUE(testsupport::pixelBytesNear(pixelsOf(*layer), committed, W, H, 4, 0));
        EXPECT_TRUE(testsupport::pixelBytesNear(pixelsOf(*image->selectable()), maskCommitted, W, H, 1, 0));
    }
}

// Small tiles put tile and block edges all over the picture: the resampler
// reads across them as if the source were one picture, and leaves the tiles
// that read only clear source unwritten.
TEST_F(KivPerspectiveTransTest, TheResamplerReadsAcrossTileEdges) {
    // Builds an empty, clear buffer with 16-pixel tiles, so a 48 x 40 picture spans several tiles
    // in both directions. The geometry, format, clear colour and tile size are set before the
    // level is prepared. The caller cleans the buffer up.
    const auto tiled = [](CGRect rect) {
        auto buffer = KivMipmapBuffer::createMipmapBuffer();
        buffer->setRectInDocumentSpace(rect);
        buffer->setFormat(KivPixelFormat::RGBA8);
        buffer->setColorForCreatedStorages(Color::clearColor());
        buffer->setTileSize(16);
        buffer->prepareMipmapsFromLevel(1, 1);
        buffer->bufferInLevel(1)->updateTileDataIfNecessary();
        return buffer;
    };
    const auto source = tiled(CGRectMake(0, 0, W, H));
    const auto ram = layer->contentBuffer()->bufferInLevel(1)->getRAMStorageWithRect(CGRectMake(0, 0, W, H));
    // The layer's pixels are copied into the small tiles, so reference(), which computes from the
    // same pattern, remains the right answer.
    source->bufferInLevel(1)->applyRAMStorage(*ram, CGRectMake(0, 0, W, H));
    ram->cleanup();
    // A keystone, and a small copy in a corner leaving most tiles clear.
    const KivPerspectiveTransform corner = KivPerspectiveTransformMakeRectToQuad(
        CGRectMake(0, 0, W, H), CGPointMake(1, 2), CGPointMake(15.5, 1), CGPointMake(2, 13), CGPointMake(14, 14.5));
    for (const auto& [name, transform] : {std::pair{"keystone", kKeystone}, std::pair{"corner", corner}})
        for (const int interpolation : {2, 4, 5}) {
            SCOPED_TRACE(testing::Message() << name << " " << interpolation);
            const auto result = tiled(CGRectMake(0, 0, W, H));
            KivPerspectiveResampler::resample(*source->bufferInLevel(1), CGRectMake(0, 0, W, H), transform, interpolation,
                                              *result->bufferInLevel(1));
            const auto got = result->bufferInLevel(1)->getRAMStorageWithRect(CGRectMake(0, 0, W, H));
            EXPECT_TRUE(testsupport::rgbaImagesNear(QStringLiteral("tiled_%1_%2").arg(QLatin1String(name)).arg(interpolation),
                                                    clearedTransparent(GraphTest::pixelsOf(*got)),
                                                    clearedTransparent(reference(transform, interpolation)), W, H, 2));
            got->cleanup();
            // Only the corner transform leaves large areas clear. Its copy ends before x = 15.5
            // and y = 14.5, so the tile at (40, 30) maps wholly outside the source and must not
            // have been given pixels of its own.
            if (transform == corner) {
                const auto far = result->bufferInLevel(1)->storageAtPoint(CGPointMake(40, 30));
                ASSERT_TRUE(far);
                EXPECT_TRUE(far->isEmpty()) << "a tile reading only clear source stays plain";
            }
            result->cleanup();
        }
    source->cleanup();
}

// The live preview (the distort operation without the highest quality) shows
// the same picture as the commit, within what its linear sampling allows.
TEST_F(KivPerspectiveTransTest, ThePreviewShowsTheTransformedLayer) {
    image->startTransforming();
    image->setTransformablePerspectiveTransform(kKeystone);
    // The document has a single layer, so the merged picture can be compared directly with that
    // layer's transformed pixels. Nothing has been applied at this point.
    const auto merged = image->mergedRAMStorage(true);
    ASSERT_NE(merged, nullptr);
    const auto preview = GraphTest::pixelsOf(*merged);
    merged->cleanup();
    // The preview is held to the bilinear reference, with a tolerance of 3 where the commits are
    // held to 2.
    EXPECT_TRUE(testsupport::rgbaImagesNear(QStringLiteral("preview"), clearedTransparent(preview),
                                            clearedTransparent(reference(kKeystone, 2)), W, H, 3));
    image->endTransforming();
    EXPECT_TRUE(testsupport::pixelBytesNear(pixelsOf(*layer), original, W, H, 4, 0)) << "cancelled: nothing written";
}

// The scales are ratios of lengths and carry no sign. The flip sends x to 48 - x, so a 48-pixel
// edge stays 48 long and gives 1; the last case turns 48 into 24 and 40 into 80, giving 0.5 and 2.
TEST_F(KivPerspectiveTransTest, TransformScaleMeasuresTheLongerEdges) {
    struct Case {
        const char* name;
        KivPerspectiveTransform transform;
        double sx, sy;
    };
    const Case cases[] = {
        {"identity", KivPerspectiveTransformIdentity, 1, 1},
        {"horizontal flip", KivPerspectiveTransform{-1, 0, 48, 0, 1, 0, 0, 0, 1}, 1, 1},
        {"half and double", KivPerspectiveTransform{0.5, 0, 0, 0, 2, 0, 0, 0, 1}, 0.5, 2},
    };
    // The transform is started on the layer itself rather than through the document, so it is also
    // ended on the layer at the bottom.
    layer->startTransformingWithClass<KivPerspectiveTrans>();
    const auto trans = std::dynamic_pointer_cast<KivPerspectiveTrans>(layer->transformable());
    ASSERT_NE(trans, nullptr);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        trans->setPerspectiveTransform(c.transform);
        const auto [sx, sy] = trans->transformScale();
        EXPECT_NEAR(sx, c.sx, 1e-6);
        EXPECT_NEAR(sy, c.sy, 1e-6);
    }
    layer->endTransforming();
}

// A hidden layer is switched on for the commit only; the selection follows the
// pixels in the same step, and one undo brings both back.
TEST_F(KivPerspectiveTransTest, AHiddenLayerAndTheSelectionMoveInOneStep) {
    select(CGRectMake(8, 8, 16, 12));
    const auto maskBefore = pixelsOf(*image->selectable());
    layer->properties()->setBool(false, QStringLiteral("enabled"));
    image->startTransforming();
    // Moving by whole pixels makes every sample fall on a pixel centre, so the bilinear result can
    // be compared for equality below.
    image->setTransformablePerspectiveTransform(KivPerspectiveTransformMakeTranslation(10, 6));
    const std::size_t before = image->undoManager()->undoCount();
    image->applyTransformingWithUndoTitle(QStringLiteral("Transform"));
    EXPECT_EQ(image->undoManager()->undoCount(), before + 1);
    EXPECT_FALSE(layer->isEnabled()) << "still hidden";
    const auto moved = pixelsOf(*layer);
    // Pixel (8, 8) lands on (18, 14), and the last 3 in the index picks its alpha.
    EXPECT_EQ(moved[std::size_t(((8 + 6) * W + 8 + 10) * 4 + 3)], channel(8, 8, 3)) << "the part moved";
    // Pixel (9, 9) was selected, and the moved part now begins at (18, 14), so nothing covers it
    // again.
    EXPECT_EQ(moved[std::size_t((9 * W + 9) * 4 + 3)], 0) << "a hole where it was";
    EXPECT_TRUE(CGRectEqualToRect(image->selectable()->contentBoundsInDocumentSpace(), CGRectMake(18, 14, 16, 12)));
    image->undoManager()->undo();
    EXPECT_TRUE(testsupport::pixelBytesNear(pixelsOf(*layer), original, W, H, 4, 0));
    EXPECT_TRUE(testsupport::pixelBytesNear(pixelsOf(*image->selectable()), maskBefore, W, H, 1, 0));
}

// The blur before a strong reduction and the sharpen after it touch only the
// moved part: whatever lies outside the selection and its new place keeps its bytes.
TEST_F(KivPerspectiveTransTest, AReductionWithASelectionLeavesTheRestBitIdentical) {
    tool->interpolation = 4;
    const CGRect selected = CGRectMake(4, 4, 20, 20);
    select(selected);
    image->startTransforming();
    // The selected range 4 to 24 maps to 0.4 * 4 + 6 = 7.6 up to 0.4 * 24 + 6 = 15.6 on both axes.
    // The new place lies inside the old one, so testing against the selection alone covers
    // everything that must stay untouched.
    image->setTransformablePerspectiveTransform(KivPerspectiveTransform{0.4, 0, 6, 0, 0.4, 6, 0, 0, 1});
    image->applyTransformingWithUndoTitle(QStringLiteral("Transform"));
    const auto after = pixelsOf(*layer);
    int changedOutside = 0;
    // Differences are counted and checked once, so a failure gives the number of affected pixels
    // instead of one message for each.
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x)
            if (!CGRectContainsPoint(selected, CGPointMake(x + 0.5, y + 0.5)))
                changedOutside += !std::equal(&after[std::size_t((y * W + x) * 4)],
                                              &after[std::size_t((y * W + x) * 4) + 4],
                                              &original[std::size_t((y * W + x) * 4)]);
    EXPECT_EQ(changedOutside, 0);
    // Pixel (20, 20) is inside the old selection but beyond 15.6, so it must have been cleared.
    EXPECT_EQ(after[std::size_t((20 * W + 20) * 4 + 3)], 0) << "the part shrank out of the rest of its old place";
}

// Moves by whole pixels, cutting or copying the part, as one step that undoes exactly.
TEST_F(KivPerspectiveTransTest, APartMoveLandsOnWholePixels) {
    struct Case {
        bool duplicate;
        const char* title;
    };
    for (const Case c : {Case{false, "Move"}, Case{true, "Duplicate And Move"}}) {
        SCOPED_TRACE(c.title);
        select(CGRectMake(6, 6, 10, 10));
        image->startMovingLayerPartWithDuplicate(c.duplicate);
        // Each offset is rounded to the nearest whole pixel: 12.4 becomes 12 and 7.6 becomes 8.
        image->setMovingLayerPartOffset(CGPointMake(12.4, 7.6));
        EXPECT_EQ(image->currentPerspectiveTransform(), KivPerspectiveTransformMakeTranslation(12, 8));
        const std::size_t before = image->undoManager()->undoCount();
        image->applyMovingLayerPartWithUndoTitle(QString::fromLatin1(c.title));
        EXPECT_EQ(image->undoManager()->undoCount(), before + 1);
        EXPECT_TRUE(image->undoManager()->undoActionName().contains(QString::fromLatin1(c.title)));
        // Both titles contain "Move", so the check above would accept either; the word "Duplicate"
        // tells them apart.
        EXPECT_EQ(image->undoManager()->undoActionName().contains(QStringLiteral("Duplicate")), c.duplicate);
        EXPECT_EQ(layer->transformable(), nullptr);
        EXPECT_FALSE(image->editState().movingLayerPart);
        const auto after = pixelsOf(*layer);
        // The part lands exactly, blended over what lay there (straight colour).
        for (int y = 6; y < 16; ++y)
            for (int x = 6; x < 16; ++x) {
                // The part covers x 6 to 15 and lands on x 18 to 27, so the two places do not
                // overlap and the pixels underneath are the original ones whether the part is cut
                // or copied.
                const Pixel top = source(x, y), under = source(x + 12, y + 8);
                // This is source-over blending with straight colour. With a top alpha of 0.5 over
                // 0.8, the lower share is 0.8 * 0.5 = 0.4 and the total 0.9. The part lies inside
                // the border, where alpha is at least 120, so the division by the total is never
                // by zero.
                const double ta = top[3] / 255, ua = under[3] / 255 * (1 - ta), a = ta + ua;
                for (int k = 0; k < 4; ++k) {
                    const double expected =
                        k == 3 ? a * 255 : (top[std::size_t(k)] * ta + under[std::size_t(k)] * ua) / a;
                    ASSERT_NEAR(after[std::size_t(((y + 8) * W + x + 12) * 4 + k)], expected, 1) << x << "," << y;
                }
            }
        // A cut leaves a hole at the old place, while a copy keeps the original pixel there.
        EXPECT_EQ(after[std::size_t((7 * W + 7) * 4 + 3)], c.duplicate ? channel(7, 7, 3) : 0);
        EXPECT_TRUE(CGRectEqualToRect(image->selectable()->contentBoundsInDocumentSpace(), CGRectMake(18, 14, 10, 10)));
        image->undoManager()->undo();
        EXPECT_TRUE(testsupport::pixelBytesNear(pixelsOf(*layer), original, W, H, 4, 0));
        // The selection is dropped without an undo entry, so the second case begins with none and
        // its undo count reflects only its own move.
        image->undoManager()->disableUndoRegistration();
        image->selectable()->deselect();
        image->undoManager()->enableUndoRegistration();
    }
}

// The edit ends the transforms it started, even when an undo meanwhile changed the selected layers.
TEST_F(KivPerspectiveTransTest, EndingEndsTheLayersTheEditStartedWith) {
    // Adding the second layer does not make it active, so the transform below starts on the first
    // one.
    const auto other = addLayer();
    image->startTransforming();
    EXPECT_TRUE(image->isTransforming());
    EXPECT_TRUE(image->isEditingInProgress());
    ASSERT_NE(layer->transformable(), nullptr);
    EXPECT_TRUE(layer->sizeLocked());
    // The active layer changes in the middle of the edit. Ending must still release the first
    // layer and unlock its size, which would fail if it looked up the active layer again.
    image->activateMerger(other);
    image->endTransforming();
    EXPECT_EQ(layer->transformable(), nullptr);
    EXPECT_FALSE(layer->sizeLocked());
    EXPECT_FALSE(image->isEditingInProgress());
}

// A destination beyond what the storage manager allows leaves the layer as it was.
TEST_F(KivPerspectiveTransTest, ARefusedDestinationChangesNothing) {
    auto& manager = KivStorageManager::sharedInstance();
    const uint64_t maxSize = manager.maxImageSize();
    image->startTransforming();
    image->setTransformablePerspectiveTransform(kKeystone);
    // The keystone spans about 42 x 35 pixels, well over a limit of 16. The limit is lowered only
    // after the transform has begun, so it is the commit that meets it.
    manager.setMaxImageSize(16);
    const std::size_t before = image->undoManager()->undoCount();
    image->applyTransformingWithUndoTitle(QStringLiteral("Transform"));
    // The manager is shared, so the old limit is put back right after the commit, before anything
    // is checked.
    manager.setMaxImageSize(maxSize);
    EXPECT_EQ(alerts, 1);
    EXPECT_TRUE(testsupport::pixelBytesNear(pixelsOf(*layer), original, W, H, 4, 0));
    // A refused commit may leave one undo step or none; both are accepted.
    EXPECT_LE(image->undoManager()->undoCount(), before + 1);
}

}  // namespace
