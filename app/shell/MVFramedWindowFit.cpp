/*
 * Fits a framed window into its screen's free area a single time. Moves lead to an attempt until
 * one finds the window visible, in its normal state and with a frame that differs from the window
 * itself; later moves are left alone.
 */
#include "app/shell/MVFramedWindowFit.h"

#include <QEvent>
#include <QScreen>

#include <algorithm>

MVFramedWindowFit::MVFramedWindowFit(QWidget* window) : QObject(window), window_(window) {
    if (window) window->installEventFilter(this);
}

bool MVFramedWindowFit::eventFilter(QObject* watched, QEvent* event) {
    // A window manager places the window (a move) once it has framed it.
    if (watched == window_ && event->type() == QEvent::Move && !fitted_) fit();
    return QObject::eventFilter(watched, event);
}

void MVFramedWindowFit::fit() {
    const QScreen* where = window_->screen();
    const QRect frame = window_->frameGeometry();
    // Until then the frame is the window itself.
    if (!where || !window_->isVisible() || frame == window_->geometry() || window_->windowState() != Qt::WindowNoState)
        return;
    // Set before the move below, which sends another Move event through this filter.
    fitted_ = true;
    const QRect room = where->availableGeometry();
    if (room.contains(frame)) return;
    const QSize decorations = frame.size() - window_->size();
    const QSize inside = window_->size().boundedTo(room.size() - decorations);
    const QSize framed = inside + decorations;
    // The last pixel is inside the area, hence the + 1: with room from 0 to 1919 and a frame 1000
    // wide, x is at most 920. The size was bounded first so that the upper limit does not fall
    // below the lower one.
    const int x = std::clamp(frame.x(), room.left(), room.right() + 1 - framed.width());
    const int y = std::clamp(frame.y(), room.top(), room.bottom() + 1 - framed.height());
    window_->resize(inside);
    window_->move(x, y);
}
