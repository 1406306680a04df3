/*
 * Paints one pad key from its title and whether it is pressed.
 */
#include "app/controls/MVNumericPadCell.h"

#include "app/controls/MVControlStyle.h"

#include <QPainter>
#include <QPainterPath>

MVNumericPadCell::MVNumericPadCell(const QString& title, QWidget* parent) : QWidget(parent), title_(title) {
    // The pad reads the pointer over the whole grid, so that a held key can be left.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFocusPolicy(Qt::NoFocus);
}

// The titles are matched as literal text, here and in the pad's buttonsArray and choose, so a
// renamed key has to change in all of them.
bool MVNumericPadCell::isCommandKey() const {
    return title_ == QLatin1String("Del") || title_ == QLatin1String("Reset") || title_ == QLatin1String("up") ||
           title_ == QLatin1String("down");
}

void MVNumericPadCell::setHighlighted(bool on) {
    if (highlighted_ == on) return;
    highlighted_ = on;
    update();
}

double MVNumericPadCell::backgroundWhite() const {
    // Pressed wins over the kind of key, so a command key lights up like the others.
    if (highlighted_) return 0.8;
    return isCommandKey() ? 0.2 : 0.35;
}

void MVNumericPadCell::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillRect(rect(), MVControlStyle::white(backgroundWhite()));
    const QColor ink = MVControlStyle::white(0.9);
    const QPointF c = QRectF(rect()).center() + QPointF(-1, 2);
    if (title_ == QLatin1String("up") || title_ == QLatin1String("down")) {
        // Since y grows downwards, s = -1 puts the base 4 below the centre and the tip 5 above it,
        // an arrow pointing up; s = 1 mirrors it.
        const double s = title_ == QLatin1String("up") ? -1 : 1;
        QPainterPath arrow;
        arrow.moveTo(c + QPointF(-8, -4 * s));
        arrow.lineTo(c + QPointF(8, -4 * s));
        arrow.lineTo(c + QPointF(0, 5 * s));
        arrow.closeSubpath();
        painter.fillPath(arrow, ink);
        return;
    }
    painter.setPen(ink);
    painter.setFont(MVControlStyle::semiboldFont(title_ == QLatin1String("Reset") ? 11 : 14));
    painter.drawText(rect(), Qt::AlignCenter, title_);
}
