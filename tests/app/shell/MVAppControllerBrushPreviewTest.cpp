/*
 * Drives the brush preview through the controller and checks where it sits, what it draws and when
 * it goes away. The tests open it with showBrushPreview and then change it by posting a map of
 * values, so an update travels through the notification center and not by a direct call. The
 * expectations follow each post at once, which needs the update to be applied before the post
 * returns.
 */
#include "ShellFixtures.h"

#include "app/panels/brushpreview/MVBrushPreviewView.h"
#include "app/shell/MVAppController.h"

#include <QLabel>
#include <QPointer>
#include <QScreen>

namespace {

using shellfixtures::ShellTest;

class MVAppControllerBrushPreviewTest : public ShellTest {
protected:
    static void post(const QVariantMap& update) {
        NotificationCenter::defaultCenter()->postNotification(
            Notification(MVAppController::BrushPreviewUpdateNotification, update));
    }
    // A tip picture of 24 × 24 pixels made at a device pixel ratio of 2: 12 points.
    static QImage tip() {
        QImage image(24, 24, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::white);
        image.setDevicePixelRatio(2.0);
        return image;
    }
    // The expected side is a quarter of the shorter screen edge by integer division, but at least
    // 150. A screen of 1920 × 1080 gives 270, while 800 × 560 gives 140 and is raised to 150.
    int side() const {
        const QSize screen = view->screen()->size();
        return std::max(std::min(screen.width(), screen.height()) / 4, 150);
    }
};

TEST_F(MVAppControllerBrushPreviewTest, ThePreviewIsAQuarterOfTheScreenCentredInTheViewAndStaysCentred) {
    controller->showBrushPreview();
    MVBrushPreviewView* preview = controller->brushPreview();
    ASSERT_NE(preview, nullptr);
    EXPECT_EQ(preview->parentWidget(), view.get());
    EXPECT_TRUE(preview->isVisible());
    const int s = side();
    // The view is 800 × 600 and the preview is 30 taller than it is wide. A side of 150 gives x =
    // 650 / 2 = 325 and y = 420 / 2 = 210.
    EXPECT_EQ(preview->geometry(), QRect((800 - s) / 2, (600 - s - 30) / 2, s, s + 30));
    view->resize(900, 700);
    EXPECT_EQ(preview->geometry(), QRect((900 - s) / 2, (700 - s - 30) / 2, s, s + 30));

    // A second show replaces the first.
    const QPointer<QWidget> first = preview;
    controller->showBrushPreview();
    // The guarded pointer must be null already, so the old widget has to be destroyed during the
    // call and not in a later turn of the event loop.
    EXPECT_TRUE(first.isNull());
    const QPointer<QWidget> second = controller->brushPreview();
    ASSERT_FALSE(second.isNull());
    controller->hideBrushPreview();
    EXPECT_EQ(controller->brushPreview(), nullptr);
    EXPECT_TRUE(second.isNull());
}

TEST_F(MVAppControllerBrushPreviewTest, AnUpdateSetsCaptionPictureAlphaAndZoomAndTheDefaultsOfWhatItLacks) {
    // Without a preview an update changes nothing.
    post({{QStringLiteral("text"), QStringLiteral("Size: 24 px")}});
    EXPECT_EQ(controller->brushPreview(), nullptr);

    controller->showBrushPreview();
    MVBrushPreviewView* preview = controller->brushPreview();
    const QPoint centred = preview->pos();
    post({{QStringLiteral("text"), QStringLiteral("Flow: 50 %")},
          {QStringLiteral("image"), tip()},
          {QStringLiteral("alpha"), 0.5},
          {QStringLiteral("scale"), 0.5f}});
    EXPECT_EQ(preview->text(), QStringLiteral("Flow: 50 %"));
    EXPECT_FLOAT_EQ(preview->imageAlpha(), 0.5f);
    // No document: zoom 1, divided by the picture's scale.
    EXPECT_FLOAT_EQ(preview->scale(), 2.0f);
    const double s = side();
    // The picture's 12 points at scale 2 cover 24, so a side of 150 puts its corner at (150 - 24)
    // / 2 = 63 both ways.
    EXPECT_EQ(preview->imageFrame(), QRectF((s - 24) / 2, (s - 24) / 2, 24, 24));
    EXPECT_TRUE(preview->drawBackground());
    EXPECT_EQ(preview->pos(), centred);

    // The picture stays; no text hides the caption; alpha and zoom go back to 1.
    post({{QStringLiteral("drawBackground"), false}, {QStringLiteral("location"), QPointF(40, 60)}});
    EXPECT_FALSE(preview->isCaptionShown());
    EXPECT_FALSE(preview->image().isNull());
    EXPECT_FLOAT_EQ(preview->imageAlpha(), 1.0f);
    EXPECT_FLOAT_EQ(preview->scale(), 1.0f);
    EXPECT_FALSE(preview->drawBackground());
    EXPECT_EQ(preview->pos(), QPoint(40, 60));
    // Placed by an update, it no longer follows the view's centre.
    view->resize(900, 700);
    EXPECT_EQ(preview->pos(), QPoint(40, 60));
    post({{QStringLiteral("text"), QStringLiteral("Size: 3 px")}});
    EXPECT_TRUE(preview->isCaptionShown());
    EXPECT_EQ(preview->caption()->text(), QStringLiteral("Size: 3 px"));
}

}  // namespace
