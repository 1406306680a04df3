/*
 * Draws a toggle from its text and its selected state, and passes each press to the owner's
 * handler. A press does not change the state here: the handler has to call setSelected, which
 * repaints only on a real change.
 */
#include "app/panels/text/MVFontToggleButton.h"

#include "app/controls/MVControlStyle.h"

#include <QFontMetricsF>
#include <QPainter>

MVFontToggleButton::MVFontToggleButton(const QString& text, const QFont& font, QWidget* parent)
    : QAbstractButton(parent), font_(font) {
    setText(text);
    resize(Side, Side);
    // Without a focus policy a click leaves the keyboard focus where it was, for instance in a
    // text being edited.
    setFocusPolicy(Qt::NoFocus);
    QObject::connect(this, &QAbstractButton::pressed, this, [this] {
        if (pressHandler_) pressHandler_();
    });
}

void MVFontToggleButton::setSelected(bool selected) {
    if (selected_ == selected) return;
    selected_ = selected;
    update();
}

void MVFontToggleButton::setSecondRun(int from, const QFont& font, int baselineOffset) {
    secondRunFrom_ = from;
    secondFont_ = font;
    baselineOffset_ = baselineOffset;
    update();
}

void MVFontToggleButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    if (!isEnabled()) painter.setOpacity(0.35);
    if (selected_) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(MVControlStyle::white(0.8));
        painter.drawRoundedRect(QRectF(3, 3, 38, 38), 5, 5);
    }
    painter.setPen(selected_ ? MVControlStyle::white(0.35) : MVControlStyle::white(0.8));
    const QString first = secondRunFrom_ < 0 ? text() : text().left(secondRunFrom_);
    // A negative start means a single run. Otherwise the text is cut there and the second run
    // loses its outer spaces, so "x 1" cut at 1 draws "x" and "1" with no gap.
    const QString second = secondRunFrom_ < 0 ? QString() : text().mid(secondRunFrom_).trimmed();
    const QFontMetricsF firstMetrics(font_);
    const QFontMetricsF secondMetrics(secondFont_);
    const qreal width = firstMetrics.horizontalAdvance(first) + (second.isEmpty() ? 0 : secondMetrics.horizontalAdvance(second));
    // Centres the first face's line: height 44, ascent 15 and descent 5 give baseline 27, with the
    // line from 12 to 32.
    const qreal baseline = (height() + firstMetrics.ascent() - firstMetrics.descent()) / 2;
    const qreal x = (width < Side ? (Side - width) / 2 : 0);
    painter.setFont(font_);
    painter.drawText(QPointF(x, baseline), first);
    if (!second.isEmpty()) {
        painter.setFont(secondFont_);
        // Since y grows downwards, a positive offset raises the second run and a negative one
        // lowers it.
        painter.drawText(QPointF(x + firstMetrics.horizontalAdvance(first), baseline - baselineOffset_), second);
    }
}
