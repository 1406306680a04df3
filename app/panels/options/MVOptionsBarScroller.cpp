/*
 * Wraps the options bar in a sideways scrolling area whose height follows the bar. Resizes and the
 * bar's layout requests both lead to fitHeight, which asks isScrolling whether to add room for the
 * scroll bar. The size hints report the resulting height, so the surrounding layout follows it.
 */
#include "app/panels/options/MVOptionsBarScroller.h"

#include <QEvent>
#include <QScrollBar>

#include <algorithm>

MVOptionsBarScroller::MVOptionsBarScroller(QWidget* bar, QWidget* parent) : QScrollArea(parent) {
    setObjectName(QStringLiteral("optionsScroller"));
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setWidgetResizable(true);
    // The toolbar's own background shows through.
    setAutoFillBackground(false);
    viewport()->setAutoFillBackground(false);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setWidget(bar);
    bar->installEventFilter(this);
    fitHeight();
}

// As a resizable widget, the bar shrinks to its least width before it scrolls, so that width
// decides, not the size hint: a 900 px minimum in an 800 px scroller scrolls.
bool MVOptionsBarScroller::isScrolling() const {
    const QWidget* bar = widget();
    return bar && std::max(bar->minimumSizeHint().width(), bar->minimumWidth()) > width();
}

QSize MVOptionsBarScroller::sizeHint() const {
    const QWidget* bar = widget();
    if (!bar) return QScrollArea::sizeHint();
    return {bar->sizeHint().width(), height()};
}

QSize MVOptionsBarScroller::minimumSizeHint() const {
    // Narrow enough for any window; the scroll bar reaches the rest.
    return {horizontalScrollBar()->minimumSizeHint().width(), height()};
}

bool MVOptionsBarScroller::eventFilter(QObject* watched, QEvent* event) {
    // A tool's controls came or went: the bar wants another size.
    if (watched == widget() && event->type() == QEvent::LayoutRequest) {
        fitHeight();
        updateGeometry();
    }
    return QScrollArea::eventFilter(watched, event);
}

void MVOptionsBarScroller::resizeEvent(QResizeEvent* event) {
    QScrollArea::resizeEvent(event);
    fitHeight();
}

void MVOptionsBarScroller::fitHeight() {
    const QWidget* bar = widget();
    if (!bar) return;
    const int barHeight = std::max(bar->sizeHint().height(), bar->minimumSizeHint().height());
    const int needed = barHeight + (isScrolling() ? horizontalScrollBar()->sizeHint().height() : 0);
    // setFixedHeight can cause another resizeEvent and so another call of this method; the check
    // ends that round once the height fits.
    if (height() != needed || minimumHeight() != needed) setFixedHeight(needed);
}
