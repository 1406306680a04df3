/*
 * A child widget that covers the whole canvas view with the background colour and the document's
 * picture. An event filter on the view keeps the two the same size, and painting works out the
 * picture's frame from the current size, so no layout is stored. Pointer events end here, while
 * other events get the usual widget handling.
 */
#include "app/mainview/MVDocumentStandIn.h"

#include "app/canvas/CanvasView.h"

#include <QEvent>
#include <QPainter>

MVDocumentStandIn::MVDocumentStandIn(QWidget* canvasView, MVDocumentStandInPicture picture)
    : QWidget(canvasView), picture_(std::move(picture)) {
    setObjectName(QStringLiteral("documentStandIn"));
    setFocusPolicy(Qt::NoFocus);
    if (!canvasView) return;
    setGeometry(canvasView->rect());
    // A child is not resized along with its parent unless a layout does it, so the parent's Resize
    // events are watched instead.
    canvasView->installEventFilter(this);
}

bool MVDocumentStandIn::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::Resize && watched == parentWidget()) setGeometry(parentWidget()->rect());
    // The event is only observed; the view still gets its own resize.
    return QWidget::eventFilter(watched, event);
}

void MVDocumentStandIn::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const Color background = CanvasView::backgroundColor();
    painter.fillRect(rect(), QColor::fromRgbF(float(background.red()), float(background.green()),
                                              float(background.blue()), 1.0f));
    if (picture_.isNull()) return;
    // The frame it was decoded for, unless the view changed size since.
    painter.drawImage(MVDocumentStandInPicture::frameInView(picture_.documentSize(), QSizeF(size())),
                      picture_.picture());
}

bool MVDocumentStandIn::event(QEvent* event) {
    switch (event->type()) {
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseButtonDblClick:
        case QEvent::MouseMove:
        case QEvent::TabletPress:
        case QEvent::TabletMove:
        case QEvent::TabletRelease:
        case QEvent::TouchBegin:
        case QEvent::TouchUpdate:
        case QEvent::TouchEnd:
        case QEvent::Wheel:
        case QEvent::NativeGesture:
            // Taken here, so that the canvas under it never sees them.
            event->accept();
            // True ends the delivery: an ignored mouse event would travel on to the parent, which
            // is the canvas view.
            return true;
        default:
            return QWidget::event(event);
    }
}
