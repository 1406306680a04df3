#include "app/shell/MainWindow.h"

#include <QApplication>
#include <QDropEvent>
#include <QEventLoop>
#include <QGuiApplication>
#include <QMimeData>
#include <QProcess>
#include <QScreen>
#include <QStandardPaths>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>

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

// Under a window manager the frame (title bar and borders) comes around the
// window: all of it lies on the screen, so no edge of the window starts off it,
// even when the window asked for the whole screen.
TEST(MainWindowTest, UnderAWindowManagerTheFramedWindowFitsTheScreen) {
    if (QGuiApplication::platformName() != QLatin1String("xcb")) GTEST_SKIP() << "needs an X server";
    const QString manager = QStandardPaths::findExecutable(QStringLiteral("openbox"));
    if (manager.isEmpty()) GTEST_SKIP() << "openbox is not installed (scripts/setup installs it)";
    QProcess wm;
    wm.start(manager, {QStringLiteral("--sm-disable")});
    ASSERT_TRUE(wm.waitForStarted());
    const auto runUntil = [](const std::function<bool()>& condition) {
        for (int turn = 0; turn < 3000 && !condition(); ++turn) {
            QEventLoop loop;
            QTimer::singleShot(10, &loop, &QEventLoop::quit);
            loop.exec();
        }
        return condition();
    };
    {
        MainWindow window;
        // As large as the screen, as it starts on a 1280 × 800 one.
        window.resize(window.screen()->availableGeometry().size());
        window.show();
        // Framed: the frame is larger than the window.
        const bool framed = runUntil([&] { return window.frameGeometry().size() != window.size(); });
        if (framed) {
            const QRect room = window.screen()->availableGeometry();
            EXPECT_TRUE(runUntil([&] { return room.contains(window.frameGeometry()); }))
                << "frame " << window.frameGeometry().width() << "x" << window.frameGeometry().height() << "+"
                << window.frameGeometry().x() << "+" << window.frameGeometry().y() << " on " << room.width() << "x"
                << room.height();
            EXPECT_GT(window.width(), room.width() / 2);
        }
        window.quit();
        wm.kill();
        wm.waitForFinished();
        if (!framed) GTEST_SKIP() << "the window manager never framed the window";
    }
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
