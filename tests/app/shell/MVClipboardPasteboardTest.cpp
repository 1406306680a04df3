#include "app/shell/MVClipboardPasteboard.h"

#include <QClipboard>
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
    QGuiApplication::clipboard()->setMimeData(other);
    EXPECT_TRUE(pasteboard.hasStrings());
    EXPECT_FALSE(pasteboard.containsType(KivPasteboard::PNGType));
    EXPECT_EQ(pasteboard.otherImageType(), "image/jpeg");
    EXPECT_EQ(pasteboard.dataForType(QStringLiteral("image/jpeg")), "jpeg bytes");
}

}  // namespace
