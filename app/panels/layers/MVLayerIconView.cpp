/*
 * Tells single clicks from double clicks by a count set on press and read on release, and reports
 * a single click through a timer.
 */
#include "app/panels/layers/MVLayerIconView.h"

#include "app/panels/layers/MVLayerImages.h"
#include "platform/MainTimer.h"

#include <QMouseEvent>
#include <QPointer>

MVLayerIconView::MVLayerIconView(QWidget* parent) : QWidget(parent) {
    setFixedSize(MVLayerImages::Side, MVLayerImages::Side);
    image_ = new QLabel(this);
    image_->setGeometry(rect());
    // The label covers the whole view, so it must let mouse events through to it.
    image_->setAttribute(Qt::WA_TransparentForMouseEvents);
}

void MVLayerIconView::mousePressEvent(QMouseEvent* event) {
    tapCount_ = 1;
    event->accept();
}

void MVLayerIconView::mouseDoubleClickEvent(QMouseEvent* event) {
    tapCount_ = 2;
    event->accept();
}

void MVLayerIconView::mouseReleaseEvent(QMouseEvent* event) {
    event->accept();
    // A double click arrives as press, release, double-click, release: the first release finds 1
    // and starts a report, the second finds 2 and starts none.
    const int taps = tapCount_;
    tapCount_ = 0;
    if (taps != 1 || !rect().contains(event->position().toPoint())) return;
    // The row may be deleted during the delay, so the timer holds only a guarded pointer.
    const QPointer<MVLayerIconView> self(this);
    (void)MainTimer::scheduledTimer(ReportDelay, [self] {
        if (self) self->reportClick();
    });
}
