/*
 * Paints the column as a rounded strip of fixed width, runs a stored handler at the first showing
 * and keeps mouse presses from travelling on to the parent widget.
 */
#include "app/panels/tools/MVToolsIpadView.h"

#include "app/shell/MVAppearance.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include <utility>

MVToolsIpadView::MVToolsIpadView(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("toolsView"));
    setFixedWidth(ColumnWidth);
}

void MVToolsIpadView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath strip;
    strip.addRoundedRect(QRectF(rect()), 5, 5);
    painter.fillPath(strip, MVAppearance::darkGrayColor());
}

void MVToolsIpadView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // The handler is taken out before it runs, so a later show event, even one it causes itself,
    // does not run it again.
    if (const auto handler = std::exchange(firstShow_, {})) handler();
}

void MVToolsIpadView::mousePressEvent(QMouseEvent* event) { event->accept(); }
