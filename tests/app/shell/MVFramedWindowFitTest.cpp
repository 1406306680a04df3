#include "app/shell/MVFramedWindowFit.h"

#include "WindowSystemWaits.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

#include <gtest/gtest.h>

namespace {

using windowsystem::runUntil;

// Under a window manager the frame (title bar and borders) comes around the
// window: all of it lies on the screen's free area afterwards, so no edge of
// a window that asked for the whole free area starts off it, and a smaller
// window keeps its size. A plain widget stands for the program's window.
TEST(MVFramedWindowFitTest, UnderAWindowManagerTheFramedWindowLiesOnTheFreeArea) {
    if (QGuiApplication::platformName() != QLatin1String("xcb")) GTEST_SKIP() << "needs an X server";
    if (!windowsystem::windowManagerRuns()) GTEST_SKIP() << "no window manager (scripts/with-openbox starts one)";
    const QRect room = QGuiApplication::primaryScreen()->availableGeometry();
    struct Case {
        QSize asked;
        bool shrinks;
    };
    for (const Case c : {Case{room.size(), true}, Case{QSize(400, 300), false}}) {
        SCOPED_TRACE(c.asked.width());
        QWidget window;
        auto* fit = new MVFramedWindowFit(&window);
        window.resize(c.asked);
        window.show();
        ASSERT_TRUE(runUntil([&] { return window.frameGeometry().size() != window.size(); })) << "never framed";
        EXPECT_TRUE(runUntil([&] { return fit->isFitted() && room.contains(window.frameGeometry()); }))
            << "frame " << window.frameGeometry().width() << "x" << window.frameGeometry().height() << "+"
            << window.frameGeometry().x() << "+" << window.frameGeometry().y() << " on " << room.width() << "x"
            << room.height();
        if (c.shrinks) {
            // Smaller by the frame only: the window still takes all the room the frame leaves.
            const QSize decorations = window.frameGeometry().size() - window.size();
            EXPECT_EQ(window.size(), room.size() - decorations);
        } else {
            EXPECT_EQ(window.size(), c.asked);
        }
    }
}

}  // namespace
