/*
 * Builds a menu from a heading, entries and a closing entry, then works out where it opens.
 * Entries are added before popupAt(), because the place depends on the menu's size hint. The sheet
 * is deleted on closing, so callers must not keep a plain pointer to it.
 */
#include "app/panels/layers/MVLayerActionSheet.h"

#include <QAction>
#include <QCursor>
#include <QScreen>
#include <QWidget>

#include <algorithm>

MVLayerActionSheet::MVLayerActionSheet(const QString& title, QWidget* presenter) : QMenu(presenter) {
    setObjectName(QStringLiteral("layerActionSheet"));
    setAttribute(Qt::WA_DeleteOnClose);
    setTitle(title);
    if (title.isEmpty()) return;
    // A heading the style draws whatever it does with sections.
    titleAction_ = addAction(title);
    titleAction_->setEnabled(false);
    addSeparator();
}

void MVLayerActionSheet::addEntry(const QString& text, std::function<void()> tap) {
    QAction* action = addAction(text);
    connect(action, &QAction::triggered, this, [tap = std::move(tap)] {
        // Calling an empty std::function would throw, so an entry without one just closes the
        // menu.
        if (tap) tap();
    });
}

void MVLayerActionSheet::addCancel(const QString& text) {
    addSeparator();
    // Nothing is connected: a menu closes by itself when an entry is chosen.
    addAction(text);
}

QStringList MVLayerActionSheet::entryTitles() const {
    QStringList titles;
    for (const QAction* action : actions())
        if (!action->isSeparator() && action != titleAction_) titles << action->text();
    return titles;
}

QPoint MVLayerActionSheet::placeFor(const QRect& anchor, const QSize& sheet, const QRect& bounds) {
    QPoint at(anchor.left(), anchor.bottom() + 1);
    // No room below: above the anchor, when there is room there.
    if (at.y() + sheet.height() > bounds.bottom() + 1 && anchor.top() - sheet.height() >= bounds.top())
        at.setY(anchor.top() - sheet.height());
    // The inner max keeps the upper limit from falling below the lower one, which std::clamp
    // requires; a sheet wider than the bounds then starts at their left edge. With bounds from 0
    // to 399 and a width of 180, a left of 300 becomes 400 - 180 = 220.
    at.setX(std::clamp(at.x(), bounds.left(), std::max(bounds.left(), bounds.right() + 1 - sheet.width())));
    at.setY(std::clamp(at.y(), bounds.top(), std::max(bounds.top(), bounds.bottom() + 1 - sheet.height())));
    return at;
}

void MVLayerActionSheet::popupAt(const QWidget* anchor) {
    if (!anchor) {
        popup(QCursor::pos());
        return;
    }
    // Inside the anchor's window, and that inside its screen.
    const QWidget* top = anchor->window();
    QRect bounds(top->mapToGlobal(QPoint(0, 0)), top->size());
    if (const QScreen* screen = top->screen()) bounds = bounds.intersected(screen->availableGeometry());
    const QRect at(anchor->mapToGlobal(QPoint(0, 0)), anchor->size());
    popup(placeFor(at, sizeHint(), bounds));
}
