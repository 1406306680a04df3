/*
 * Builds small images, runs them through the image helpers and reads pixels back. Sizes appear
 * both in points and in pixels, linked by the image's device pixel ratio, so many tests use a
 * ratio other than 1 to tell the two apart. Where a fixed screen scale matters, a test holds a
 * ScreenScale object. Colours are mostly read through a helper that undoes premultiplication, so
 * the expected values are straight red, green, blue and alpha.
 */
#include "foundation/UIImageAdditions.h"

#include "foundation/UIColorAdditions.h"
#include "tests/foundation/ScreenScale.h"

#include <QFontInfo>
#include <QPainter>

#include <gtest/gtest.h>

namespace {

QImage opaqueSquare(int side, QColor color) {
    QImage image(side, side, QImage::Format_ARGB32_Premultiplied);
    image.fill(color);
    return image;
}

// The straight-alpha bytes r, g, b, a of a pixel.
QList<int> rgba(const QImage& image, int x, int y) {
    const QRgb pixel = image.convertToFormat(QImage::Format_ARGB32).pixel(x, y);
    return {qRed(pixel), qGreen(pixel), qBlue(pixel), qAlpha(pixel)};
}

TEST(UIImageAdditions, OnePixelColourImageAtScreenScale) {
    // The override lasts until this object is destroyed, so it needs a name: an unnamed temporary
    // would end at once.
    const ScreenScale scale(3.0);
    const QImage image = imageWithColor(Color::colorWithRed(1, 0, 0, 1));
    EXPECT_EQ(image.size(), QSize(1, 1));
    EXPECT_EQ(image.devicePixelRatio(), 3.0);
    EXPECT_DOUBLE_EQ(sizeInPoints(image).width, 1.0 / 3.0);
    EXPECT_EQ(sizeInPixels(image), CGSizeMake(1, 1));
    EXPECT_EQ(rgba(image, 0, 0), (QList<int>{255, 0, 0, 255}));
}

TEST(UIImageAdditions, ContextsAndEmptyImagesHaveTheirPixelSize) {
    const ScreenScale scale(3.0);
    // This size is in pixels: at scale 3 it stays 30 and does not become 90.
    EXPECT_EQ(emptyImageWithSize(CGSizeMake(30, 30)).size(), QSize(30, 30));
    int calls = 0;
    const QImage drawn = imageWithCGBlock(
        [&](QPainter& context, CGSize size) {
            ++calls;
            EXPECT_EQ(size, CGSizeMake(10, 5));
            context.fillRect(QRectF(0, 0, 5, 5), Qt::green);  // the left half, in points
        },
        CGSizeMake(10, 5), 2.0);
    EXPECT_EQ(calls, 1);
    // Points times scale: 10 × 2 by 5 × 2. The 5-point fill covers columns 0 to 9, so column 10 is
    // the first clear one.
    EXPECT_EQ(drawn.size(), QSize(20, 10));
    EXPECT_EQ(rgba(drawn, 9, 9)[3], 255);
    EXPECT_EQ(rgba(drawn, 10, 0)[3], 0);
    EXPECT_TRUE(imageWithCGBlock(nullptr, CGSizeMake(0, 4)).isNull());
}

TEST(UIImageAdditions, CheckersOfSixPointsAtScaleTwo) {
    const ScreenScale scale(2.0);
    const Color white = Color::colorWithWhite(1, 1);
    const Color red = Color::colorWithRed(1, 0, 0, 1);
    const QImage checkers = imageWithCheckersSize(6.0f, white, red);
    // Each square is 6 × 2 = 12 pixels and the tile holds two by two. The sampled pixels are
    // corners of the squares, where an error of one pixel would show.
    ASSERT_EQ(checkers.size(), QSize(24, 24));
    EXPECT_EQ(checkers.devicePixelRatio(), 2.0);
    const QList<int> whiteBytes{255, 255, 255, 255};
    const QList<int> redBytes{255, 0, 0, 255};
    for (const auto& [x, y] : {std::pair{0, 0}, {11, 11}, {12, 12}, {23, 23}}) EXPECT_EQ(rgba(checkers, x, y), whiteBytes);
    for (const auto& [x, y] : {std::pair{12, 0}, {23, 11}, {0, 12}, {11, 23}}) EXPECT_EQ(rgba(checkers, x, y), redBytes);
}

TEST(UIImageAdditions, StripesOfTwoPointsAtScaleTwo) {
    const ScreenScale scale(2.0);
    const QImage stripes = imageWithStripeSize(2.0f, Color::colorWithWhite(0, 1), Color::colorWithWhite(1, 1));
    // One column is enough for horizontal stripes; each takes 2 × 2 = 4 rows.
    ASSERT_EQ(stripes.size(), QSize(1, 8));
    for (int y = 0; y < 8; ++y) EXPECT_EQ(rgba(stripes, 0, y)[0], y < 4 ? 0 : 255) << y;
}

TEST(UIImageAdditions, ColourDictionariesAndRawBytes) {
    const ScreenScale scale(1.0);
    // Four values per pixel, red to alpha. Red 0.5 with alpha 0.5 is stored as given, 127.5
    // rounded to 128 in both bytes, and is not multiplied by alpha again.
    const QVariantMap pixel{{"width", 2}, {"height", 1}, {"data", QVariantList{0.5, 0.2, 0.0, 0.5, 1, 1, 1, 1}}};
    const QImage image = imageWithColorDictionary(&pixel);
    ASSERT_EQ(image.size(), QSize(2, 1));
    // Premultiplied bytes round(value × 255), halves away from zero.
    EXPECT_EQ(image.convertToFormat(QImage::Format_RGBA8888_Premultiplied).constScanLine(0)[0], 128);
    EXPECT_EQ(image.convertToFormat(QImage::Format_RGBA8888_Premultiplied).constScanLine(0)[3], 128);
    EXPECT_TRUE(imageWithColorDictionary(nullptr).isNull());
    const QVariantMap tooShort{{"width", 2}, {"height", 2}, {"data", QVariantList{1, 1, 1, 1}}};
    EXPECT_TRUE(imageWithColorDictionary(&tooShort).isNull());

    // The length is passed because the bytes contain zeros, at which the constructor would
    // otherwise stop.
    const QByteArray bytes("\x10\x20\x30\x40\x00\x00\x00\x00", 8);
    // The width 2.9 is cut to 2, so one row needs exactly the 8 bytes present.
    const QImage raw = imageWithRawRGBA8Data(bytes, CGSizeMake(2.9, 1));
    ASSERT_EQ(raw.size(), QSize(2, 1));
    EXPECT_EQ(QByteArray(reinterpret_cast<const char*>(raw.constScanLine(0)), 8), bytes);
    EXPECT_TRUE(imageWithRawRGBA8Data(bytes, CGSizeMake(2, 2)).isNull());
}

TEST(UIImageAdditions, Base64TextRoundTrip) {
    QImage image(20, 20, QImage::Format_ARGB32);
    // The varying colours keep the encoded text longer than one line; the largest value, 19 × 12 =
    // 228, still fits a byte.
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 20; ++x) image.setPixel(x, y, qRgba(x * 12, y * 12, 7, 200));
    const QString text = stringValue(image);
    const QStringList lines = text.split(QStringLiteral("\r\n"));
    ASSERT_GT(lines.size(), 1);
    for (qsizetype i = 0; i + 1 < lines.size(); ++i) EXPECT_EQ(lines[i].size(), 64);
    // Exact equality holds only if the encoding is lossless and keeps straight alpha.
    EXPECT_EQ(imageWithString(text).convertToFormat(QImage::Format_ARGB32), image);
    EXPECT_TRUE(imageWithString(QStringLiteral("not an image")).isNull());
}

TEST(UIImageAdditions, TintKeepsCoverage) {
    QImage mask(3, 1, QImage::Format_ARGB32);
    mask.setPixel(0, 0, qRgba(0, 0, 0, 0));
    mask.setPixel(1, 0, qRgba(10, 200, 30, 128));
    mask.setPixel(2, 0, qRgba(90, 90, 90, 255));
    mask.setDevicePixelRatio(2.0);
    const QImage tinted = imageWithTintColor(mask, Color::colorWithRed(0, 0, 1, 1));
    ASSERT_EQ(tinted.size(), QSize(3, 1));
    EXPECT_EQ(tinted.devicePixelRatio(), 2.0);
    EXPECT_EQ(rgba(tinted, 0, 0)[3], 0);
    // The mask's own colour is ignored: (10, 200, 30) at alpha 128 becomes pure blue at the same
    // alpha.
    EXPECT_EQ(rgba(tinted, 1, 0), (QList<int>{0, 0, 255, 128}));
    EXPECT_EQ(rgba(tinted, 2, 0), (QList<int>{0, 0, 255, 255}));
}

TEST(UIImageAdditions, AlphaAndBackground) {
    const ScreenScale scale(1.0);
    QImage image(1, 2, QImage::Format_ARGB32);
    image.setPixel(0, 0, qRgba(255, 0, 0, 255));
    image.setPixel(0, 1, qRgba(0, 0, 255, 255));
    const QImage faded = imageByApplyingAlpha(image, 0.5);
    EXPECT_EQ(rgba(faded, 0, 0)[0], 255);  // not mirrored
    EXPECT_NEAR(rgba(faded, 0, 0)[3], 128, 1);
    // Half-transparent blue over white keeps blue at 255, while red comes from the white alone:
    // about 255 × 0.5.
    const QImage backed = imageByAddingBackgroundColor(faded, Color::colorWithWhite(1, 1));
    EXPECT_EQ(rgba(backed, 0, 1)[3], 255);
    EXPECT_NEAR(rgba(backed, 0, 1)[0], 127, 1);
    EXPECT_EQ(rgba(backed, 0, 1)[2], 255);
}

TEST(UIImageAdditions, FitToSize) {
    const QImage image = opaqueSquare(100, Qt::red).scaled(100, 50);
    struct Case {
        CGSize target;
        bool upscale;
        QSize expected;
    };
    // The smaller of the two ratios wins: for 40 × 40 it is min(40/100, 40/50) = 0.4, giving 40 ×
    // 20. For 1 × 1000 the height works out at 0.5, and the result still has one pixel.
    const Case cases[] = {
        {CGSizeMake(200, 50), false, QSize(100, 50)},
        {CGSizeMake(40, 40), false, QSize(40, 20)},
        {CGSizeMake(1, 1000), false, QSize(1, 1)},
        {CGSizeMake(200, 200), true, QSize(200, 100)},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(imageScaledToFitToSize(image, c.target, c.upscale, true).size(), c.expected)
            << c.target.width << " x " << c.target.height;
    }
    // Without upscaling, a larger target gives the image itself.
    EXPECT_EQ(imageScaledToFitToSize(image, CGSizeMake(200, 200), false, false).cacheKey(), image.cacheKey());
    EXPECT_EQ(imageScaledBy(image, 0.5f).size(), QSize(50, 25));
}

TEST(UIImageAdditions, ResizingKeepsScalesAboveOne) {
    QImage retina = opaqueSquare(40, Qt::blue).scaled(40, 20);
    retina.setDevicePixelRatio(2.0);
    // The image is 20 × 10 points. Fitting it to 10 × 10 points halves it to 10 × 5, which at
    // ratio 2 is 20 × 10 pixels.
    const QImage fitted = imageScaledToFitToSize(retina, CGSizeMake(10, 10), false, true);
    EXPECT_EQ(fitted.size(), QSize(20, 10));
    EXPECT_EQ(fitted.devicePixelRatio(), 2.0);
    const QImage scaled = imageScaledToPixelSize(retina, CGSizeMake(10, 10));
    // The requested size is multiplied by the image's ratio, 10 × 2 on each side, without keeping
    // the proportions.
    EXPECT_EQ(scaled.size(), QSize(20, 20));
    EXPECT_EQ(scaled.devicePixelRatio(), 2.0);
    const QImage upright = reorientImage(retina);
    // The result has the image's size in points with ratio 1, so half the pixels in each direction
    // are gone.
    EXPECT_EQ(upright.size(), QSize(20, 10));
    EXPECT_EQ(upright.devicePixelRatio(), 1.0);
}

TEST(UIImageAdditions, OutlineFollowsTheChamferDistance) {
    const QImage square = opaqueSquare(10, QColor(200, 100, 50));
    const QImage outlined = imageWithBorderColor(square, Color::colorWithRed(0, 0, 1, 1), 2.0f);
    ASSERT_EQ(outlined.size(), QSize(14, 14));
    EXPECT_EQ(outlined.format(), QImage::Format_RGBA8888);
    for (int y = 2; y < 12; ++y)
        for (int x = 2; x < 12; ++x) ASSERT_EQ(rgba(outlined, x, y), (QList<int>{200, 100, 50, 255}));
    struct Case {
        int x, y, alpha;
    };
    // Distances in 253ths of a pixel: 253 and 506 straight, 362 diagonal (full
    // cover), 566 a knight's move, 724 two diagonals; cover falls from 1 to 0
    // between 2 and 3 pixels.
    const Case cases[] = {{1, 5, 255}, {0, 5, 255}, {1, 1, 255}, {0, 1, 194}, {1, 0, 194}, {0, 0, 35}, {13, 13, 35}};
    // At (0, 1) the nearest opaque pixel is (2, 2), a knight's move away: cover is 3 × 253 - 566 =
    // 193 of 253, about 194.5 of 255, cut to 194. At (0, 0) it is 759 - 724 = 35.
    for (const Case& c : cases) EXPECT_EQ(rgba(outlined, c.x, c.y), (QList<int>{0, 0, 255, c.alpha})) << c.x << "," << c.y;
}

TEST(UIImageAdditions, OutlineOfSemiTransparentPixels) {
    QImage pixel(1, 1, QImage::Format_ARGB32);
    pixel.setPixel(0, 0, qRgba(255, 255, 255, 128));
    pixel.setDevicePixelRatio(2.0);
    // Alpha 128 starts at distance 127, about half a pixel: with no border its
    // cover is 126, and the pixel lies over it.
    const QImage outlined = imageWithBorderColor(pixel, Color::colorWithWhite(0, 1), 0.0f);
    ASSERT_EQ(outlined.size(), QSize(1, 1));
    EXPECT_EQ(outlined.devicePixelRatio(), 2.0);
    // Alpha is 128 + 126 × 127 / 255, about 190.75, cut to 190. White's share of the colour is 255
    // × 128 / 190.75, about 171.
    EXPECT_EQ(rgba(outlined, 0, 0), (QList<int>{171, 171, 171, 190}));

    QImage clear(4, 4, QImage::Format_ARGB32);
    clear.fill(Qt::transparent);
    const QImage nothing = imageWithBorderColor(clear, Color::colorWithWhite(0, 1), 1.0f);
    // The canvas grows by the border even when there is nothing to outline.
    ASSERT_EQ(nothing.size(), QSize(6, 6));
    for (int y = 0; y < 6; ++y)
        for (int x = 0; x < 6; ++x) EXPECT_EQ(rgba(nothing, x, y)[3], 0);
    EXPECT_TRUE(imageWithBorderColor(QImage(), Color::colorWithWhite(0, 1), 1.0f).isNull());
}

TEST(UIImageAdditions, TextImagesGrowWithMarginsAndLines) {
    const ScreenScale scale(1.0);
    // Qt quietly substitutes a font that is not installed; checking the resolved family first
    // makes that visible.
    EXPECT_EQ(QFontInfo(QFont(QStringLiteral("DejaVu Sans"))).family(), QStringLiteral("DejaVu Sans"));
    const QImage one = imageWithAttributedString({QStringLiteral("Font"), {}}, 0, 0, 0, 0);
    ASSERT_FALSE(one.isNull());
    const QImage margins = imageWithAttributedString({QStringLiteral("Font"), {}}, 2, 3, 4, 5);
    // The second and fourth margins widen the image (3 + 5), the first and third make it taller (2
    // + 4).
    EXPECT_EQ(margins.size(), one.size() + QSize(8, 6));
    const QImage two = imageWithAttributedString({QStringLiteral("Font\nFont"), {}}, 0, 0, 0, 0);
    EXPECT_EQ(two.width(), one.width());
    EXPECT_GT(two.height(), one.height() * 3 / 2);
    // Counting well covered pixels shows that glyphs were drawn and not just measured.
    int dark = 0;
    for (int y = 0; y < one.height(); ++y)
        for (int x = 0; x < one.width(); ++x) dark += qAlpha(one.pixel(x, y)) > 128 ? 1 : 0;
    EXPECT_GT(dark, 10);
    EXPECT_EQ(rgba(margins, 0, 0)[3], 0);

    QTextLayout::FormatRange bold;
    bold.start = 0;
    bold.length = 4;
    bold.format.setFontPointSize(40);
    const QImage large = imageWithAttributedString({QStringLiteral("Font"), {bold}}, 0, 0, 0, 0);
    EXPECT_GT(large.height(), one.height());
}

}  // namespace
