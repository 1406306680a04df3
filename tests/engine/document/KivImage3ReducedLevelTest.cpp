#include "engine/document/KivImage3.h"
#include "engine/document/KivLayer3.h"
#include "engine/document/KivRootLayers.h"
#include "engine/graph/KivNode3.h"
#include "engine/graph/KivTiledBufferOperations.h"
#include "engine/properties/KivProperties.h"
#include "engine/storage/KivMipmapBuffer.h"
#include "platform/Color.h"
#include "platform/UndoManager.h"
#include "tests/engine/document/DocumentGraphTest.h"
#include "tests/support/ImageComparison.h"

#include <QImage>

#include <cctype>
#include <cmath>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

namespace {

using testsupport::rgbaBytesOf;
using testsupport::rgbaImagesNear;

// The half-size display level that a time-lapse frame is taken from, kept between
// frames and made again only where the document changed. Every frame must equal
// the same level made from nothing, and the full-size composite halved by a CPU
// loop here, within two levels a channel (rounding of the alpha-weighted means).
//
// 1501 x 1003 leaves part-filled tiles at the right and bottom edges of both levels.
class KivImage3ReducedLevelTest : public DocumentGraphTest {
public:
    static constexpr int Tolerance = 2;

    KivImage3ReducedLevelTest() : DocumentGraphTest(CGSizeMake(1501, 1003)) {}

    void SetUp() override {
        DocumentGraphTest::SetUp();
        const auto background = KivLayer3::initWithImage(image, image->size(), Color::colorWithWhite(1.0, 1.0));
        image->rootLayers()->attachMerger(background, 0);
        layer = KivLayer3::initWithImage(image, image->size(), Color::clearColor());
        image->rootLayers()->attachMerger(layer, 1);
        paint(CGRectMake(100, 120, 900, 600), Color::colorWithRed(0.1, 0.6, 0.9, 0.7));
        showAtFullSize();
        (void)frame();
    }

    // The level a frame of at most 550 x 400 is taken from: the second, also after the canvas shrinks.
    QImage frame() { return image->getUnscaledOSImageWithMinSize(CGSizeMake(550, 400)); }

    // Paints the rectangle of the layer, as a stroke does, undoably.
    void paint(CGRect rect, const Color& color) {
        layer->addFullBufferUndoWithTitle(QStringLiteral("Paint"), {});
        fillWithColor(*layer->contentBuffer()->bufferInLevel(1), color, rect);
        layer->contentNode()->dirtyRect(rect);
        layer->changed();
    }

    // What the canvas does after a change shown at full size: the changed tiles made again.
    void showAtFullSize() {
        image->updateGraphIfNecessary();
        image->cleanDisplayBuffer();
    }

    // The full-size composite halved: each pixel the alpha-weighted mean of its
    // 2 x 2 block, the block cut at the image's edge.
    QImage halvedComposite() {
        const QImage full = image->exportOSImage().convertToFormat(QImage::Format_RGBA8888);
        const int width = (full.width() + 1) / 2, height = (full.height() + 1) / 2;
        QImage half(width, height, QImage::Format_RGBA8888);
        for (int y = 0; y < height; ++y) {
            for (int x = 0; x < width; ++x) {
                double alpha = 0, colour[3] = {0, 0, 0};
                int count = 0;
                for (int dy = 0; dy < 2; ++dy) {
                    for (int dx = 0; dx < 2; ++dx) {
                        const int sx = std::min(2 * x + dx, full.width() - 1);
                        const int sy = std::min(2 * y + dy, full.height() - 1);
                        const uchar* p = full.constScanLine(sy) + sx * 4;
                        alpha += p[3];
                        for (int c = 0; c < 3; ++c) colour[c] += double(p[c]) * p[3];
                        ++count;
                    }
                }
                uchar* out = half.scanLine(y) + x * 4;
                for (int c = 0; c < 3; ++c) out[c] = uchar(alpha > 0 ? std::lround(colour[c] / alpha) : 0);
                out[3] = uchar(std::lround(alpha / count));
            }
        }
        return half;
    }

    // The frame against the level made from nothing and against the halved composite.
    void expectFrameRight(const QImage& made) {
        const QImage expected = halvedComposite();
        image->displayNode()->dirtyAll();
        const QImage scratch = frame();
        ASSERT_EQ(made.size(), expected.size());
        ASSERT_EQ(scratch.size(), expected.size());
        const QImage madeRGBA = made.convertToFormat(QImage::Format_RGBA8888);
        EXPECT_TRUE(rgbaImagesNear(testsupport::nextPictureName(), rgbaBytesOf(madeRGBA),
                                   rgbaBytesOf(scratch.convertToFormat(QImage::Format_RGBA8888)), made.width(),
                                   made.height(), Tolerance));
        EXPECT_TRUE(rgbaImagesNear(testsupport::nextPictureName(), rgbaBytesOf(madeRGBA), rgbaBytesOf(expected),
                                   made.width(), made.height(), Tolerance));
    }

    KivImage3& document() { return *image; }

    std::shared_ptr<KivLayer3> layer;
};

struct Change {
    const char* what;
    // Strokes painted first, then the rest of the change (none for strokes alone).
    std::vector<CGRect> strokes;
    std::function<void(KivImage3ReducedLevelTest&)> then;
    // Whether the canvas shows the change at full size before the frame is taken.
    bool shown;
    QSize frameSize;
};

void PrintTo(const Change& change, std::ostream* out) { *out << change.what; }

class KivImage3ReducedLevelChangeTest : public KivImage3ReducedLevelTest,
                                        public ::testing::WithParamInterface<Change> {};

TEST_P(KivImage3ReducedLevelChangeTest, AFrameAfterTheChangeEqualsTheLevelMadeFromNothing) {
    const Change& change = GetParam();
    for (const CGRect& stroke : change.strokes) paint(stroke, Color::colorWithRed(0.9, 0.2, 0.1, 0.6));
    if (change.then) change.then(*this);
    if (change.shown) showAtFullSize();
    const QImage made = frame();
    EXPECT_EQ(made.size(), change.frameSize);
    expectFrameRight(made);
}

// A small stroke across the corner of four tiles of both levels.
const CGRect corner = CGRectMake(1013, 501, 21, 27);
const QSize whole(751, 502);

INSTANTIATE_TEST_SUITE_P(
    Changes, KivImage3ReducedLevelChangeTest,
    ::testing::Values(
        Change{"small stroke", {corner}, nullptr, true, whole},
        Change{"two strokes between frames", {corner, CGRectMake(1480, 990, 21, 13)}, nullptr, true, whole},
        Change{"stroke not yet shown at full size", {CGRectMake(301, 77, 33, 9)}, nullptr, false, whole},
        Change{"undo", {corner},
               [](KivImage3ReducedLevelTest& t) {
                   t.showAtFullSize();
                   (void)t.frame();
                   t.document().undoManager()->undo();
               },
               true, whole},
        Change{"layer hidden", {},
               [](KivImage3ReducedLevelTest& t) { t.layer->properties()->setBool(false, QStringLiteral("enabled")); },
               true, whole},
        Change{"layer opacity", {},
               [](KivImage3ReducedLevelTest& t) { t.layer->properties()->setFloat(0.4f, QStringLiteral("opacity")); },
               true, whole},
        Change{"canvas size", {},
               [](KivImage3ReducedLevelTest& t) {
                   t.document().resizeCanvasTo(CGSizeMake(1201, 803), CGPointMake(-150, -100), true,
                                               QStringLiteral("Canvas Size"));
               },
               true, QSize(601, 402)}),
    [](const ::testing::TestParamInfo<Change>& info) {
        std::string name;
        for (const char* c = info.param.what; *c; ++c)
            if (std::isalnum(static_cast<unsigned char>(*c))) name += *c;
        return name;
    });

}  // namespace
