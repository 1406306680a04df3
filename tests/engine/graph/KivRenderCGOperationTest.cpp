/*
 * Draws rectangles, ellipses, polygons and views through the render operations and compares the
 * resulting bytes. The shape tests share draw(), which builds a RAM buffer, runs the operation
 * over all of it and hands back the pixels. The view test sets up its own output instead, because
 * there the output's place in document space matters. Pixel (x, y) is at index y * width + x,
 * times four for RGBA, with row 0 at the top.
 */
#include "engine/graph/KivRenderCGOperation.h"
#include "engine/graph/KivRenderEllipseCGOperation.h"
#include "engine/graph/KivRenderOSViewOperation.h"
#include "engine/graph/KivRenderPolygonCGOperation.h"
#include "engine/graph/KivRenderRectangleCGOperation.h"

#include "engine/storage/KivStorage2.h"
#include "engine/storage/KivUnimplementedMethodError.h"
#include "platform/CGBlendMode.h"
#include "platform/OSView.h"
#include "tests/engine/graph/GraphTestSupport.h"

#include <gtest/gtest.h>

#include <QPainter>

#include <set>
#include <vector>

namespace {

class KivRenderCGOperationTest : public GraphTest {
protected:
    // Draws into a w × h RAM buffer of the format whose every byte is `fill`.
    static std::vector<uint8_t> draw(KivOperation2& op, int w, int h, int64_t format, uint8_t fill = 0) {
        // Format 5 takes four bytes a pixel and any other format is counted as one, so callers
        // must pass either 5 or a one-byte format. A 6 × 1 buffer of format 1 is 6 bytes long.
        auto output = storageWithPixels(w, h, format, std::vector<uint8_t>(std::size_t(w * h * (format == 5 ? 4 : 1)), fill),
                                        false);
        op.setOutputStorage(output);
        op.setInputRect(CGRectMake(0, 0, w, h));
        op.setOutputRect(CGRectMake(0, 0, w, h));
        op.process();
        auto pixels = pixelsOf(*output);
        // Detached before the cleanup so that the operation no longer refers to the spent buffer
        // and can draw again into another one.
        op.setOutputStorage(nullptr);
        output->cleanup();
        return pixels;
    }
};

TEST_F(KivRenderCGOperationTest, RectanglesFillTheirPixelsFromTheTop) {
    auto op = KivRenderRectangleCGOperation::createOperation();
    op->setParameter(CGRectMake(10, 20, 30, 40), "rect");
    op->setParameter(kCGBlendModeCopy, "CGBlendMode");
    const auto mask = draw(*op, 100, 100, 1);
    // The second drawing reuses the operation with its parameters, which shows that they survive
    // process() and that the shape does not depend on the format.
    const auto rgba = draw(*op, 100, 100, 5);
    for (int y = 0; y < 100; ++y)
        for (int x = 0; x < 100; ++x) {
            // The far edges are exclusive: the rectangle (10, 20, 30, 40) covers columns 10 to 39
            // and rows 20 to 59. Rows counted from the bottom would put it at 40 to 79 and fail.
            const bool inside = x >= 10 && x < 40 && y >= 20 && y < 60;
            ASSERT_EQ(mask[std::size_t(y * 100 + x)], inside ? 255 : 0) << x << ", " << y;
            for (int c = 0; c < 4; ++c) ASSERT_EQ(rgba[std::size_t((y * 100 + x) * 4 + c)], inside ? 255 : 0);
        }
}

// The blend mode number is the platform's: "clear" empties the rectangle.
TEST_F(KivRenderCGOperationTest, BlendModesFollowTheirNumbers) {
    auto op = KivRenderRectangleCGOperation::createOperation();
    op->setParameter(CGRectMake(2, 0, 3, 1), "rect");
    op->setParameter(kCGBlendModeClear, "CGBlendMode");
    // The rectangle starts at x = 2 and is 3 wide, so pixels 2, 3 and 4 are emptied while the fill
    // of 200 survives on both sides.
    EXPECT_EQ(draw(*op, 6, 1, 1, 200), std::vector<uint8_t>({200, 200, 0, 0, 0, 200}));
}

TEST_F(KivRenderCGOperationTest, HardEdgedEllipsesHaveNoPartialPixels) {
    for (const bool hard : {true, false}) {
        auto op = KivRenderEllipseCGOperation::createOperation();
        // Fractional bounds make the outline cut through pixels, so a smooth edge has to leave
        // partial values there.
        op->setParameter(CGRectMake(3.3, 4.1, 41.7, 23.2), "rect");
        op->setParameter(hard, "hardEdges");
        op->setParameter(kCGBlendModeCopy, "CGBlendMode");
        const auto mask = draw(*op, 50, 30, 1);
        const std::set<uint8_t> values(mask.begin(), mask.end());
        // Hard edges must give exactly two values, inside and outside. Smooth edges must give a
        // different number, so the comparison is with the flag itself.
        EXPECT_EQ(values.size() == 2, hard) << values.size();
        // The centre lies at (3.3 + 41.7 / 2, 4.1 + 23.2 / 2) = (24.15, 15.7), which falls in
        // pixel (24, 15).
        EXPECT_EQ(mask[std::size_t(15 * 50 + 24)], 255);  // the centre
        EXPECT_EQ(mask[0], 0);
    }
}

TEST_F(KivRenderCGOperationTest, PolygonsAreClosedAndFilled) {
    auto op = KivRenderPolygonCGOperation::createOperation();
    // The slanted side is the line x + y = 20. Pixel (10, 8) has its centre at 10.5 + 8.5 = 19 and
    // is inside; pixel (12, 12) has 25 and is outside.
    op->setParameter(std::vector<CGPoint>{CGPointMake(0, 0), CGPointMake(20, 0), CGPointMake(0, 20)}, "points");
    op->setParameter(true, "hardEdges");
    const auto mask = draw(*op, 20, 20, 1);
    EXPECT_EQ(mask[std::size_t(2 * 20 + 2)], 255);    // inside, near the corner
    EXPECT_EQ(mask[std::size_t(8 * 20 + 10)], 255);   // just inside the closing edge
    EXPECT_EQ(mask[std::size_t(12 * 20 + 12)], 0);    // beyond it
    EXPECT_EQ(mask[std::size_t(19 * 20 + 19)], 0);

    // An empty point list is valid input and leaves the buffer at its zero fill.
    op->setParameter(std::vector<CGPoint>{}, "points");
    EXPECT_EQ(draw(*op, 4, 4, 1), std::vector<uint8_t>(16, 0));
}

TEST_F(KivRenderCGOperationTest, TheBaseHasNothingToDraw) {
    auto op = KivRenderCGOperation::createOperation();
    try {
        draw(*op, 2, 2, 1);
        FAIL() << "drew without a shape";
    } catch (const KivUnimplementedMethodError& error) {
        // The reason names both the method and the class, so this text has to change along with
        // either name.
        EXPECT_EQ(error.reason(), "drawWithContext: in KivRenderCGOperation");
    }
}

// A view that paints a half-transparent red square at (5, 5, 10, 10), or nothing.
class SquareView : public OSView {
public:
    explicit SquareView(bool paints) : paints_(paints) {}
    CGRect frame() const override { return CGRectMake(0, 0, 40, 40); }
    void renderInContext(QPainter& painter) override {
        // With paints_ false nothing is drawn, which gives the empty case at the end of the test
        // below.
        if (paints_) painter.fillRect(QRectF(5, 5, 10, 10), QColor(255, 0, 0, 128));
    }

private:
    bool paints_;
};

TEST_F(KivRenderCGOperationTest, ViewsRenderAtTheOutputsPlaceWithStraightAlpha) {
    auto output = storageWithPixels(20, 20, 5, std::vector<uint8_t>(20 * 20 * 4, 0), false);
    // The output's origin in document space is subtracted from what is drawn: document point (2,
    // 3) lands on output pixel (0, 0).
    output->setRectInDocumentSpace(CGRectMake(2, 3, 20, 20));
    auto op = KivRenderOSViewOperation::createOperation();
    op->setOutputStorage(output);
    SquareView square(true);
    op->renderOSView(square, CGAffineTransformMakeTranslation(1, 0));
    const auto pixels = pixelsOf(*output);
    const auto at = [&](int x, int y) { return std::vector<uint8_t>(&pixels[std::size_t((y * 20 + x) * 4)], &pixels[std::size_t((y * 20 + x) * 4 + 4)]); };
    // View point (5, 5) moves to (6, 5), then to output pixel (4, 2).
    EXPECT_TRUE(pixelsNear(at(4, 2), {255, 0, 0, 128}));
    // The square covers output columns 4 to 13 and rows 2 to 11. These two pixels lie just left of
    // and just above its first corner, and (13, 11) is its last pixel. Red stays at 255 beside
    // alpha 128; premultiplied storage would hold about 128 instead.
    EXPECT_EQ(at(3, 2), std::vector<uint8_t>(4, 0));
    EXPECT_EQ(at(4, 1), std::vector<uint8_t>(4, 0));
    EXPECT_TRUE(pixelsNear(at(13, 11), {255, 0, 0, 128}));

    auto empty = storageWithPixels(4, 4, 5, std::vector<uint8_t>(64, 0), false);
    empty->setRectInDocumentSpace(CGRectMake(0, 0, 4, 4));
    op->setOutputStorage(empty);
    SquareView nothing(false);
    op->renderOSView(nothing);
    // A view that paints nothing must leave the storage marked as empty, not merely filled with
    // zeros.
    EXPECT_TRUE(empty->isEmpty());
}

}  // namespace
