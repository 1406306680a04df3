#pragma once

#include "EndToEndScript.h"
#include "tests/app/mainview/DrivenRun.h"
#include "tests/app/mainview/EventLoopWait.h"

#include "app/canvas/CanvasView.h"
#include "app/documents/MVDocumentController.h"
#include "app/mainview/MVMainViewController.h"
#include "app/menus/MVRootMenuBar.h"
#include "app/menus/MVVerticalMenuViewController.h"
#include "app/shell/MainWindow.h"

#include <QApplication>
#include <QEventLoop>
#include <QMenuBar>
#include <QMouseEvent>
#include <QTest>
#include <QTimer>
#include <QWindow>

#include <functional>

namespace endtoend {

// What a failed menu step leaves up: the menu, the active window and popup, the shown windows.
inline QString whatIsUp(const QMenu& menu) {
    const auto name = [](const QWidget* widget) {
        return widget ? QString::fromLatin1(widget->metaObject()->className()) + QStringLiteral(" \"") +
                            widget->windowTitle() + QLatin1Char('"')
                      : QStringLiteral("none");
    };
    QString shown;
    for (const QWidget* top : QApplication::topLevelWidgets())
        if (top->isVisible()) shown += QLatin1Char(' ') + name(top);
    return QStringLiteral(" (the menu %1; active window %2, popup %3, focus window %4; shown:%5)")
        .arg(menu.isVisible() ? QStringLiteral("open") : QStringLiteral("closed"), name(QApplication::activeWindow()),
             name(QApplication::activePopupWidget()),
             QGuiApplication::focusWindow() ? QGuiApplication::focusWindow()->title() : QStringLiteral("none"), shown);
}

// menuTitle > submenuTitle > title with the mouse, as the user chooses it;
// what went wrong goes to fail, whose answer is returned.
inline bool chooseFromSubmenu(MainWindow& window, MVMainViewController& mainView, const QString& menuTitle,
                              const QString& submenuTitle, const QString& title,
                              const std::function<bool(const QString&)>& fail) {
    QMenu* top = mainView.menuBar() ? mainView.menuBar()->menuForTitle(menuTitle) : nullptr;
    if (!top) return fail("no " + menuTitle + " menu");
    QMenuBar* bar = window.menuBar();
    QTest::mouseClick(bar, Qt::LeftButton, {}, bar->actionGeometry(top->menuAction()).center());
    if (!runEventsUntil([&] { return top->isVisible(); })) return fail("the " + menuTitle + " menu did not open");
    QAction* opener = nullptr;
    for (QAction* action : top->actions())
        if (action->text() == submenuTitle && action->menu()) opener = action;
    if (!opener) return fail("no submenu " + submenuTitle + " in " + menuTitle);
    QTest::mouseMove(top, top->actionGeometry(opener).center());
    QMenu* menu = opener->menu();
    if (!runEventsUntil([&] { return menu->isVisible(); }))
        return fail(submenuTitle + " did not open" + whatIsUp(*top));
    for (QAction* action : menu->actions()) {
        if (action->text() != title) continue;
        if (!action->isEnabled()) return fail(title + " is disabled");
        QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(action).center());
        return runEventsUntil([&] { return !top->isVisible(); }) || fail("the " + menuTitle + " menu stays");
    }
    return fail("no " + title + " in " + submenuTitle);
}

// The steps a driven run takes through the real window's menu bar, with a
// screenshot of the screen per step and the log of a failed one in its folder.
class MenuBarSteps {
public:
    MenuBarSteps(MainWindow& window, MVMainViewController& mainView, QDir folder)
        : window_(window), mainView_(mainView), folder_(std::move(folder)) {}

protected:
    bool idle() const { return programIsIdle(mainView_); }

    // menuTitle > title with the mouse, as the user chooses it.
    bool choose(const QString& menuTitle, const QString& title) {
        QMenu* menu = mainView_.menuBar() ? mainView_.menuBar()->menuForTitle(menuTitle) : nullptr;
        if (!menu) return fail("no " + menuTitle + " menu");
        QMenuBar* bar = window_.menuBar();
        QTest::mouseClick(bar, Qt::LeftButton, {}, bar->actionGeometry(menu->menuAction()).center());
        if (!runEventsUntil([&] { return menu->isVisible(); })) return fail("the " + menuTitle + " menu did not open");
        for (QAction* action : menu->actions()) {
            if (action->text() != title) continue;
            if (!action->isEnabled()) return fail(title + " is disabled in the " + menuTitle + " menu");
            QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(action).center());
            return runEventsUntil([&] { return !menu->isVisible(); }) || fail("the " + menuTitle + " menu stays");
        }
        return fail("no " + title + " in the " + menuTitle + " menu");
    }

    bool chooseFromSubmenu(const QString& menuTitle, const QString& submenuTitle, const QString& title) {
        return endtoend::chooseFromSubmenu(window_, mainView_, menuTitle, submenuTitle, title,
                                           [this](const QString& what) { return fail(what); });
    }

    // The screen once what was typed and clicked last has been drawn.
    void shot(const QString& step) {
        int turns = 0;
        runEventsUntil([&] { return ++turns > 10; });
        saveScreen(window_, folder_.filePath(step + WindowSuffix));
    }

    // A mouse event on the canvas view, at a point of the view.
    void sendToCanvas(QEvent::Type type, const QPointF& at, Qt::MouseButton button, Qt::MouseButtons buttons) {
        CanvasView* view = window_.canvasView();
        QMouseEvent event(type, at, view->mapToGlobal(at), button, buttons, Qt::NoModifier);
        QApplication::sendEvent(view, &event);
    }

    // A drag across the canvas view by hand, one move a frame.
    void dragAcrossCanvas(const QPointF& from, const QPointF& to, int steps = 30) {
        const auto frame = [] {
            QEventLoop loop;
            QTimer::singleShot(16, &loop, &QEventLoop::quit);
            loop.exec();
        };
        sendToCanvas(QEvent::MouseButtonPress, from, Qt::LeftButton, Qt::LeftButton);
        for (int step = 1; step <= steps; ++step) {
            sendToCanvas(QEvent::MouseMove, from + (to - from) * (double(step) / steps), Qt::NoButton, Qt::LeftButton);
            frame();
        }
        sendToCanvas(QEvent::MouseButtonRelease, to, Qt::LeftButton, Qt::NoButton);
        frame();
    }

    static std::shared_ptr<KivImage3> image() { return MVDocumentController::sharedDocumentController()->activeKivImage(); }

    // The window active and its document shown, with nothing left to do.
    bool startWithDocument() {
        window_.activateWindow();
        if (!runEventsUntil([&] { return window_.isActiveWindow(); })) return fail("the window never became active");
        if (!runEventsUntil([&] { return image() && mainView_.shownCanvas() && idle(); }))
            return fail("no document at start");
        return true;
    }

    bool fail(const QString& what) {
        logFailure(folder_.filePath(Log), window_, what);
        shot(QStringLiteral("failed"));
        return false;
    }

    MainWindow& window_;
    MVMainViewController& mainView_;
    QDir folder_;
};

}  // namespace endtoend
