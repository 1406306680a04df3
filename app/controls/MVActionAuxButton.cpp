/*
 * Fills the button's bounds with a translucent or grey rounded shape from the shared style,
 * leaving the painter's state as it was.
 */
#include "app/controls/MVActionAuxButton.h"

#include "app/controls/MVControlStyle.h"

#include <QPainter>

void MVActionAuxButton::paintBackground(QPainter& painter) {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(MVControlStyle::white(0.35));
    painter.drawRoundedRect(QRectF(rect()), 3, 3);
    painter.restore();
}
