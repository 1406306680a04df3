/*
 * Draws a number in an orange capsule in the middle of the widget, and shows itself only from 2
 * upwards. Each paint measures the text afresh, derives the capsule from its size and then places
 * the text inside, so a new value needs only a repaint.
 */
#include "app/controls/MVNumberBadgeView.h"

#include "app/controls/MVControlStyle.h"
#include "foundation/UIColorAdditions.h"
#include "foundation/UIColorInterface.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>

#include <cmath>

MVNumberBadgeView::MVNumberBadgeView(QWidget* parent) : QWidget(parent), font_(MVControlStyle::lightFont(10)) {
    setAttribute(Qt::WA_TranslucentBackground);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setVisible(false);
}

void MVNumberBadgeView::setValue(std::uint64_t value) {
    value_ = value;
    setVisible(value >= 2);
    update();
}

QSizeF MVNumberBadgeView::textSize() const {
    const QFontMetricsF metrics(font_);
    return {metrics.horizontalAdvance(QString::number(value_)), metrics.height()};
}

QRectF MVNumberBadgeView::shapeForTextSize(QSizeF text) const {
    // A text 13 high gives r = 7. At 6 wide, straight is -0.5 and the shape is a 14 x 14 circle;
    // at 18 wide, straight is 11.5 and the capsule is 25.5 wide.
    const double r = std::ceil(text.height() * 0.5);
    const double straight = text.width() - text.height() * 0.5;
    // The centre of the right half circle; one digit makes a circle.
    const double x2 = straight > 0 ? straight + r : r;
    return {0, 0, x2 + r, 2 * r};
}

QRectF MVNumberBadgeView::shapeRect() const {
    const QRectF shape = shapeForTextSize(textSize());
    // Rounded so that the capsule starts on whole points; the -1 below lifts it one point above
    // the middle.
    const double dx = std::round((width() - std::ceil(shape.width())) * 0.5);
    const double dy = std::round((height() - std::ceil(shape.height())) * 0.5) - 1;
    return shape.translated(dx, dy);
}

void MVNumberBadgeView::paintEvent(QPaintEvent*) {
    const QSizeF text = textSize();
    const QRectF shape = shapeRect();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const double r = shape.height() / 2;
    QPainterPath capsule;
    capsule.addRoundedRect(shape, r, r);
    painter.fillPath(capsule, qColorFromColor(morvessanOrangeColor()));
    painter.setFont(font_);
    painter.setPen(textColor_);
    const QPointF at((std::ceil(shape.width()) - text.width()) * 0.5 + shape.x(),
                     (std::ceil(shape.height()) - text.height()) * 0.5 + shape.y());
    painter.drawText(QRectF(at, text), Qt::AlignLeft | Qt::AlignTop, QString::number(value_));
}
