/*
 * Checks MVClipboardPasteboard against Qt's real clipboard in both directions: items set through
 * it must appear there as MIME data, and what others put there must be read back through it. The
 * clipboard is shared by the whole process, so each test first sets the content it relies on.
 */
#include "app/shell/MVClipboardPasteboard.h"

#include <QClipboard>
#include <QImage>
#include <QGuiApplication>
#include <QMimeData>

#include <gtest/gtest.h>

namespace {

TEST(MVClipboardPasteboardTest, AnItemGoesToTheDesktopClipboardAndComesBack) {
    MVClipboardPasteboard pasteboard;
    pasteboard.setItem({{KivPasteboard::PNGType, "png bytes"}, {KivPasteboard::BMPType, "BM bytes"}});
    const QMimeData* data = QGuiApplication::clipboard()->mimeData();
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(data->data("image/png"), "png bytes");
    EXPECT_EQ(data->data("image/bmp"), "BM bytes");
    EXPECT_TRUE(pasteboard.containsType(KivPasteboard::BMPType));
    EXPECT_EQ(pasteboard.dataForType(KivPasteboard::PNGType), "png bytes");
    EXPECT_FALSE(pasteboard.hasStrings());
    EXPECT_TRUE(pasteboard.dataForType(QStringLiteral("image/tiff")).isEmpty());

    // What another program offers replaces it.
    auto* other = new QMimeData;
    other->setText(QStringLiteral("words"));
    other->setData(QStringLiteral("image/jpeg"), "jpeg bytes");
    // The clipboard takes ownership of `other`, so it is not deleted here.
    QGuiApplication::clipboard()->setMimeData(other);
    EXPECT_TRUE(pasteboard.hasStrings());
    EXPECT_FALSE(pasteboard.containsType(KivPasteboard::PNGType));
    EXPECT_EQ(pasteboard.otherImageType(), "image/jpeg");
    EXPECT_EQ(pasteboard.dataForType(QStringLiteral("image/jpeg")), "jpeg bytes");
}

TEST(MVClipboardPasteboardTest, AnImageSetAsQtsOwnIsOfferedAsPNG) {
    QImage image(6, 4, QImage::Format_RGBA8888);
    image.fill(QColor(10, 20, 30, 200));
    // The odd pixel sits in the last corner, (5, 3) of 6 by 4, so a flipped picture would differ;
    // the fill's alpha of 200 would show lost transparency.
    image.setPixelColor(5, 3, Qt::yellow);
    QGuiApplication::clipboard()->setImage(image);
    MVClipboardPasteboard pasteboard;
    ASSERT_TRUE(pasteboard.containsType(KivPasteboard::PNGType));
    // Decoding may choose another pixel format, and images of different formats do not compare
    // equal.
    EXPECT_EQ(QImage::fromData(pasteboard.dataForType(KivPasteboard::PNGType), "PNG").convertToFormat(QImage::Format_RGBA8888),
              image);
    // Text alone offers no image.
    QGuiApplication::clipboard()->setText(QStringLiteral("words"));
    EXPECT_FALSE(pasteboard.containsType(KivPasteboard::PNGType));
    EXPECT_TRUE(pasteboard.dataForType(KivPasteboard::PNGType).isEmpty());
}

}  // namespace
