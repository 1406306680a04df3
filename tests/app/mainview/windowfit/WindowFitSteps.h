#pragma once

#include "tests/app/mainview/MenuBarSteps.h"

#include "engine/document/KivImage3.h"
#include "engine/document/KivSelectable.h"
#include "engine/properties/KivProperties.h"

#include <QGuiApplication>
#include <QScreen>

namespace windowfit {

// The steps these runs share, over those of the menu bar runs.
class WindowFitSteps : public endtoend::MenuBarSteps {
public:
    using MenuBarSteps::MenuBarSteps;

protected:
    // The screen, in global coordinates.
    QRect screenRect() const {
        const QScreen* screen = window_.screen() ? window_.screen() : QGuiApplication::primaryScreen();
        return screen ? screen->geometry() : QRect();
    }
    // The window's frame, in global coordinates.
    QRect windowRect() const { return QRect(window_.mapToGlobal(QPoint(0, 0)), window_.size()); }
    static QRect globalRect(const QWidget& widget) { return QRect(widget.mapToGlobal(QPoint(0, 0)), widget.size()); }
    static QString text(const QRect& r) {
        return QStringLiteral("%1×%2 at %3, %4").arg(r.width()).arg(r.height()).arg(r.x()).arg(r.y());
    }
    // The window as wide and as high as the screen it was started on, and on it.
    bool windowFitsTheScreen(const QString& when) {
        if (!screenRect().contains(windowRect()))
            return fail(QStringLiteral("%1 the window is %2 on a screen of %3")
                            .arg(when, text(windowRect()), text(screenRect())));
        return true;
    }

    // The box filled with black or white on the active layer, through the menus.
    bool fillBox(const CGRect& box, bool black) {
        const auto shown = image();
        if (!shown || !shown->selectable()) return fail("no document to fill in");
        shown->selectable()->selectRectangle(box);
        if (!choose(QStringLiteral("Edit"), black ? QStringLiteral("Fill With Black") : QStringLiteral("Fill With White")))
            return false;
        if (!choose(QStringLiteral("Select"), QStringLiteral("Deselect"))) return false;
        return runEventsUntil([&] { return idle(); }) || fail("the fill never finished");
    }

    static int resolution() {
        const auto shown = image();
        return shown && shown->properties() ? int(shown->properties()->integerForKey(QStringLiteral("resolution"))) : 0;
    }
    static QImage composite() {
        const auto shown = image();
        return shown ? shown->getOSImageWithMaxSize(shown->size(), 1).convertToFormat(QImage::Format_ARGB32) : QImage();
    }
};

}  // namespace windowfit
