/*
 * Fills its bounds with one colour, asked from backdropColor() at each paint so that subclasses
 * can replace it.
 */
#include "app/controls/MVGrayBackdropView.h"

#include <QPainter>

MVGrayBackdropView::MVGrayBackdropView(QColor gray, QWidget* parent) : QWidget(parent), gray_(gray) {
    setAttribute(Qt::WA_TranslucentBackground);
}

void MVGrayBackdropView::setColorAlpha(double alpha) {
    colorAlpha_ = alpha;
    update();
}

void MVGrayBackdropView::setShowOnlyInIB(bool on) {
    showOnlyInIB_ = on;
    update();
}

QColor MVGrayBackdropView::backdropColor() const {
    if (showOnlyInIB_) return Qt::transparent;
    QColor color = gray_;
    // This replaces the alpha of the grey itself, so at the default of 0 nothing shows.
    color.setAlphaF(colorAlpha_);
    return color;
}

void MVGrayBackdropView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), backdropColor());
}
