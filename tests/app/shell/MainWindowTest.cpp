#include "app/shell/MainWindow.h"

#include "app/canvas/CanvasView.h"
#include "foundation/UIColorAdditions.h"

#include <QApplication>
#include <QDropEvent>
#include <QMimeData>

#include <gtest/gtest.h>

namespace {

// Closing the window asks the quit handler, which may quit at once (inside
// that close), later, or not at all (a document could not be saved).
TEST(MainWindowTest, AClosedWindowGoesOnlyWhenTheQuitHandlerQuits) {
    enum class Handler { None, QuitsAtOnce, QuitsLater };
    struct Case {
        Handler handler;
        bool closesAtOnce;
    };
    for (const Case c : {Case{Handler::None, true}, Case{Handler::QuitsAtOnce, true}, Case{Handler::QuitsLater, false}}) {
        SCOPED_TRACE(static_cast<int>(c.handler));
        MainWindow window;
        int asked = 0;
        if (c.handler != Handler::None) {
            window.setQuitHandler([&window, &asked, c] {
                ++asked;
                if (c.handler == Handler::QuitsAtOnce) window.quit();
            });
        }
        EXPECT_EQ(window.close(), c.closesAtOnce);
        EXPECT_EQ(asked, c.handler == Handler::None ? 0 : 1);
        if (c.closesAtOnce) continue;
        // The handler's save finished: the window goes without asking again.
        window.quit();
        EXPECT_TRUE(window.close());
        EXPECT_EQ(asked, 1);
    }
}

// A start shows the window before the canvas, which waits for the bars around
// it: meanwhile the window shows the canvas's colour, not an empty window's.
TEST(MainWindowTest, WhileTheCanvasWaitsHiddenItsPlaceHasTheCanvasColour) {
    MainWindow window;
    window.canvasView()->hide();
    const QImage shown = window.grab().toImage();
    ASSERT_FALSE(shown.isNull());
    const QColor canvas = qColorFromColor(CanvasView::backgroundColor());
    for (const QPoint at : {QPoint(0, 0), QPoint(shown.width() / 2, shown.height() / 2),
                            QPoint(shown.width() - 1, shown.height() - 1)})
        EXPECT_EQ(shown.pixelColor(at).rgb(), canvas.rgb()) << at.x() << "," << at.y();
}

// Files dragged in from another program reach the drop handler; what is not
// a local file is left out, and a drag of nothing but that is not taken.
TEST(MainWindowTest, FilesDroppedFromOtherProgramsReachTheDropHandler) {
    MainWindow window;
    QList<QUrl> dropped;
    int drops = 0;
    const auto drag = [&window](const QList<QUrl>& urls, QEvent::Type type) {
        QMimeData data;
        data.setUrls(urls);
        if (type == QEvent::DragEnter) {
            QDragEnterEvent event(QPoint(100, 100), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
            QApplication::sendEvent(&window, &event);
            return event.isAccepted();
        }
        QDropEvent event(QPointF(100, 100), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(&window, &event);
        return event.isAccepted();
    };
    const QList<QUrl> files{QUrl::fromLocalFile("/tmp/Sketch.morvessan"), QUrl("https://example.org/a.png"),
                            QUrl::fromLocalFile("/tmp/photo.png")};
    // Without a handler nothing is taken.
    EXPECT_FALSE(drag(files, QEvent::DragEnter));

    window.setFileDropHandler([&](const QList<QUrl>& urls) {
        dropped = urls;
        ++drops;
    });
    EXPECT_TRUE(drag(files, QEvent::DragEnter));
    EXPECT_TRUE(drag(files, QEvent::Drop));
    EXPECT_EQ(drops, 1);
    EXPECT_EQ(dropped, (QList<QUrl>{QUrl::fromLocalFile("/tmp/Sketch.morvessan"), QUrl::fromLocalFile("/tmp/photo.png")}));

    EXPECT_FALSE(drag({QUrl("https://example.org/a.png")}, QEvent::DragEnter));
    EXPECT_FALSE(drag({QUrl("https://example.org/a.png")}, QEvent::Drop));
    EXPECT_EQ(drops, 1);
}

}  // namespace
