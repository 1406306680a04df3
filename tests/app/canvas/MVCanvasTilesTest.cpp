// The canvas shows the cached composite: moving the view redraws it without
// compositing again, and a dab redraws what it changed. Every picture is
// checked against a composite worked out here, pixel by pixel.
#include "CanvasPathFixture.h"

#include "engine/document/KivLoadContentMerger.h"
#include "engine/graph/KivGraphProcessor.h"
#include "engine/graph/KivNode3.h"
#include "engine/storage/KivMipmapBuffer.h"
#include "engine/storage/KivStorage2.h"
#include "engine/storage/KivTiledBuffer.h"
#include "platform/Notification.h"
#include "platform/NotificationCenter.h"
#include "tests/support/ImageComparison.h"

#include <cmath>
#include <vector>

namespace {

constexpr int kSide = 40;
// Bytes (of 255) by which a shown pixel may differ from the worked-out one: the
// 8-bit composite and premultiplied copies each round, and the renderer samples
// 8-bit texels slightly low.
constexpr int kTolerance = 3;

struct Straight {
    double r = 0, g = 0, b = 0, a = 0;
};

// A bottom layer of every hue and alpha, and a top one with a half-covering
// green band, so that the composite depends on both.
QImage bottomPicture() {
    QImage picture(kSide, kSide, QImage::Format_RGBA8888);
    for (int y = 0; y < kSide; ++y)
        for (int x = 0; x < kSide; ++x)
            picture.setPixelColor(x, y, QColor(x * 6, y * 6, (x * y) % 256, (x + 3 * y) % 4 == 0 ? 0 : 60 + 4 * x));
    return picture;
}

QImage topPicture() {
    QImage picture(kSide, kSide, QImage::Format_RGBA8888);
    picture.fill(Qt::transparent);
    for (int y = 12; y < 24; ++y)
        for (int x = 0; x < kSide; ++x) picture.setPixelColor(x, y, QColor(0, 255, 64, 128));
    return picture;
}

Straight straightAt(const QImage& picture, int x, int y) {
    const QColor c = picture.pixelColor(x, y);
    return {c.redF(), c.greenF(), c.blueF(), c.alphaF()};
}

// Normal compositing of straight colours: the top covers by its alpha, alphas unite.
Straight over(const Straight& below, const Straight& top) {
    const double alpha = top.a + below.a * (1 - top.a);
    if (alpha <= 0) return {};
    const auto channel = [&](double t, double b) { return (t * top.a + b * below.a * (1 - top.a)) / alpha; };
    return {channel(top.r, below.r), channel(top.g, below.g), channel(top.b, below.b), alpha};
}

class MVCanvasTilesTest : public CanvasPathFixture {
protected:
    // The two layers shown at the transform.
    void showLayers(CGAffineTransform transform) {
        showDocument(CGSizeMake(kSide, kSide), Color::clearColor(), transform);
        bottom = bottomPicture();
        top = topPicture();
        topLayer = KivLayer3::initWithImage(image, top, CGPointMake(0, 0));
        image->rootLayers()->attachMerger(KivLayer3::initWithImage(image, bottom, CGPointMake(0, 0)), 1);
        image->rootLayers()->attachMerger(topLayer, 2);
        controller->fullRefresh();
        runFrames();
    }

    uint64_t tilesComposited() const {
        return KivProcessingManager::sharedInstance().graphProcessor().dirtyTilesMade();
    }

    // The screen as the composite under the transform should show it: pixels
    // whose centres lie at least a pixel inside the document, nearest sampled, over
    // the checkerboard anchored at the document's corner. Other pixels are taken
    // from the screen itself (border, shadow, background and the document's edge,
    // where sampling and coverage rules may differ by a pixel).
    std::vector<uint8_t> expectedScreen(CGAffineTransform transform, const std::vector<uint8_t>& shown) const {
        std::vector<uint8_t> expected = shown;
        const CGAffineTransform toDocument = CGAffineTransformInvert(transform);
        const CGPoint corner = CGPointApplyAffineTransform(CGPointMake(0, 0), transform);
        for (int y = 0; y < kViewHeight; ++y) {
            for (int x = 0; x < kViewWidth; ++x) {
                const CGPoint p = CGPointApplyAffineTransform(CGPointMake(x + 0.5, y + 0.5), toDocument);
                if (p.x < 1 || p.y < 1 || p.x >= kSide - 1 || p.y >= kSide - 1) continue;
                const int dx = static_cast<int>(std::floor(p.x)), dy = static_cast<int>(std::floor(p.y));
                const Straight c = over(straightAt(bottom, dx, dy), straightAt(top, dx, dy));
                const int cell = static_cast<int>(std::floor((x + 0.5 - corner.x) / 8)) +
                                 static_cast<int>(std::floor((y + 0.5 - corner.y) / 8));
                const double grey = (cell & 1) == 0 ? 0.9 : 0.8;
                uint8_t* out = expected.data() + (static_cast<size_t>(y) * kViewWidth + x) * 4;
                out[0] = static_cast<uint8_t>(std::lround((c.r * c.a + grey * (1 - c.a)) * 255));
                out[1] = static_cast<uint8_t>(std::lround((c.g * c.a + grey * (1 - c.a)) * 255));
                out[2] = static_cast<uint8_t>(std::lround((c.b * c.a + grey * (1 - c.a)) * 255));
                out[3] = 255;
            }
        }
        return expected;
    }

    std::vector<uint8_t> screen() {
        const QImage grabbed = view->grabFramebuffer().convertToFormat(QImage::Format_RGBA8888);
        std::vector<uint8_t> bytes(static_cast<size_t>(kViewWidth) * kViewHeight * 4);
        for (int y = 0; y < kViewHeight; ++y)
            std::memcpy(bytes.data() + static_cast<size_t>(y) * kViewWidth * 4, grabbed.constScanLine(y),
                        static_cast<size_t>(kViewWidth) * 4);
        return bytes;
    }

    ::testing::AssertionResult showsComposite(CGAffineTransform transform) {
        const std::vector<uint8_t> shown = screen();
        return testsupport::pixelBytesNear(shown, expectedScreen(transform, shown), kViewWidth, kViewHeight, 4,
                                           kTolerance);
    }

    // Paints an opaque square into the top layer and announces it as a stroke's
    // dabs, as the brush engine does.
    void dab(int x, int y, int side, const QColor& colour) {
        for (int j = y; j < y + side; ++j)
            for (int i = x; i < x + side; ++i) top.setPixelColor(i, j, colour);
        const auto tile = topLayer->contentBuffer()->bufferInLevel(1)->storageAtPoint(CGPointMake(x, y));
        ASSERT_TRUE(tile);
        tile->lockInRAMToReadAndWrite();
        for (int j = y; j < y + side; ++j)
            for (int i = x; i < x + side; ++i)
                tile->storePixel({static_cast<uint8_t>(colour.red()), static_cast<uint8_t>(colour.green()),
                                  static_cast<uint8_t>(colour.blue()), static_cast<uint8_t>(colour.alpha())},
                                 i, j);
        tile->unlock();
        topLayer->contentNode()->dirtyRect(CGRectMake(x, y, side, side));
        image->notificationCenter()->postNotification(
            Notification(QStringLiteral("KivStrokeDidDraw"), QVariantMap{{QStringLiteral("blit"), false}}));
    }

    QImage bottom, top;
    std::shared_ptr<KivLayer3> topLayer;
};
INSTANTIATE_CANVAS_PATHS(MVCanvasTilesTest);

TEST_P(MVCanvasTilesTest, MovingTheViewShowsTheCachedCompositeWithoutCompositingAgain) {
    const CGAffineTransform start = CGAffineTransformMake(1, 0, 0, 1, 8, 4);
    showLayers(start);
    ASSERT_TRUE(showsComposite(start));
    const struct {
        const char* move;
        CGAffineTransform transform;
    } moves[] = {
        {"pan", CGAffineTransformMake(1, 0, 0, 1, 13, 1)},
        {"zoom to 300 %", CGAffineTransformMake(3, 0, 0, 3, -20, -30)},
        {"quarter turn", CGAffineTransformMake(0, 1, -1, 0, 50, 4)},
        {"back", start},
    };
    for (const auto& move : moves) {
        SCOPED_TRACE(move.move);
        const uint64_t composited = tilesComposited();
        canvas->setCanvasTransform(move.transform);
        runFrames();
        EXPECT_EQ(controller->refresh(), MVCanvasRefreshNone);
        EXPECT_TRUE(showsComposite(move.transform));
        EXPECT_EQ(tilesComposited(), composited);
    }
}

TEST_P(MVCanvasTilesTest, ADabRedrawsWhatItChangedAndLeavesTheRestOfTheScreen) {
    // Turned a quarter, so that the square near the document's edge lies across
    // tile rows and columns of the screen, beside the border.
    const CGAffineTransform turned = CGAffineTransformMake(0, 1, -1, 0, 50, 4);
    showLayers(turned);
    ASSERT_TRUE(showsComposite(turned));
    const std::vector<uint8_t> before = screen();
    const uint64_t composited = tilesComposited();
    dab(0, 30, 6, QColor(255, 0, 0, 255));
    EXPECT_EQ(tilesComposited(), composited + 1);
    const std::vector<uint8_t> after = screen();
    EXPECT_TRUE(showsComposite(turned));
    // Outside the document (border, shadow, background) nothing changed.
    const CGAffineTransform toDocument = CGAffineTransformInvert(turned);
    int changedOutside = 0;
    for (int y = 0; y < kViewHeight; ++y) {
        for (int x = 0; x < kViewWidth; ++x) {
            const CGPoint p = CGPointApplyAffineTransform(CGPointMake(x + 0.5, y + 0.5), toDocument);
            const bool inside = p.x >= 0 && p.y >= 0 && p.x < kSide && p.y < kSide;
            const size_t at = (static_cast<size_t>(y) * kViewWidth + x) * 4;
            if (!inside && std::memcmp(before.data() + at, after.data() + at, 4) != 0) ++changedOutside;
        }
    }
    EXPECT_EQ(changedOutside, 0);
}

}  // namespace
