// The stand-in over a canvas view: it follows the view's size with the
// picture fitted again where the document will be, and the pointer's presses
// on it never reach the view under it.
#include "app/documents/MVDocumentPackage.h"
#include "app/mainview/MVDocumentStandIn.h"
#include "tests/support/TestSupport.h"

#include <QDir>
#include <QImage>
#include <QTest>
#include <QWidget>

#include <gtest/gtest.h>

namespace {

// Stands for the canvas view: counts the presses that reach it.
class PressCountingView : public QWidget {
public:
    int presses = 0;

protected:
    void mousePressEvent(QMouseEvent*) override { ++presses; }
};

TEST(MVDocumentStandInTest, FollowsItsViewWithThePictureFittedAgainAndTakesThePointer) {
    const QDir package(QDir(testsupport::makeTemporaryDirectory()).filePath(QStringLiteral("Wide.morvessan")));
    const QString quickLook = package.filePath(MVDocumentPackage::QuickLookDirectoryName);
    ASSERT_TRUE(QDir().mkpath(quickLook));
    const QColor colour(20, 160, 90);
    QImage preview(800, 400, QImage::Format_ARGB32);
    preview.fill(colour);
    ASSERT_TRUE(preview.save(QDir(quickLook).filePath(MVDocumentPackage::PreviewFileName)));

    PressCountingView view;
    view.resize(400, 300);
    MVDocumentStandInPicture picture =
        MVDocumentStandInPicture::ofPackage(QUrl::fromLocalFile(package.absolutePath()), QSizeF(view.size()), 1.0);
    ASSERT_FALSE(picture.isNull());
    auto* standIn = new MVDocumentStandIn(&view, std::move(picture));
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));

    // The view grows as a window still being laid out does.
    view.resize(1000, 700);
    EXPECT_EQ(standIn->geometry(), view.rect());
    const QRectF frame = MVDocumentStandInPicture::frameInView(QSize(800, 400), QSizeF(1000, 700));
    ASSERT_NE(frame, standIn->picture().frame());
    const QImage shown = standIn->grab().toImage();
    // Inside the new frame near its corners, and the background outside it.
    for (const QPointF& inside : {frame.topLeft() + QPointF(3, 3), frame.bottomRight() - QPointF(3, 3)})
        EXPECT_EQ(shown.pixelColor(inside.toPoint()), colour) << inside.x() << ", " << inside.y();
    EXPECT_NE(shown.pixelColor((frame.topLeft() - QPointF(5, 5)).toPoint()), colour);

    QTest::mouseClick(standIn, Qt::LeftButton, {}, frame.center().toPoint());
    EXPECT_EQ(view.presses, 0);
}

}  // namespace
