/*
 * Paints a tool button's title as a vector path, so that it can be filled and then outlined, over
 * a background drawn by the widget style. Each flag setter stores its flag and reruns customize(),
 * which rebuilds the normal and disabled title styles from all four flags. Painting then only
 * picks the style for the enabled state.
 */
#include "app/controls/MVButton.h"

#include "app/controls/MVControlStyle.h"
#include "foundation/UIColorAdditions.h"
#include "foundation/UIColorInterface.h"

#include <QPainter>
#include <QPainterPath>
#include <QStyleOptionToolButton>

MVButton::MVButton(QWidget* parent) : QToolButton(parent) {
    setAutoRaise(true);
    customize();
}

void MVButton::setTitleOutline(bool on) {
    titleOutline_ = on;
    customize();
}

void MVButton::setImportant(bool on) {
    important_ = on;
    customize();
}

void MVButton::setGray(bool on) {
    gray_ = on;
    customize();
}

void MVButton::setDone(bool on) {
    done_ = on;
    customize();
}

void MVButton::customize() {
    QFont font = MVControlStyle::semiboldFont(14);
    font.setUnderline(important_);
    setFont(font);
    // Both styles start afresh, so nothing set for earlier flags remains.
    normal_ = TitleStyle{};
    disabled_ = TitleStyle{};
    // The desktop is wide like a tablet: a faint outline, and none when disabled.
    if (titleOutline_) {
        normal_.strokeColor = MVControlStyle::white(0.33, 0.5);
        // A percentage of the font size: at 14 pixels the pen is 2 / 100 * 14 = 0.28 pixels wide.
        normal_.strokeWidth = 2;
        disabled_.strokeColor = Qt::transparent;
        disabled_.strokeWidth = 0;
    }
    normal_.underline = disabled_.underline = important_;
    // The first match wins, done before gray before important. The underline is set apart from
    // this, so a title both done and important is yellow and underlined.
    if (done_) normal_.color = qColorFromColor(morvessanYellowColor());
    else if (gray_) normal_.color = MVControlStyle::white(0.8);
    else if (important_) normal_.color = MVControlStyle::white(1.0);
    else normal_.color = MVControlStyle::white(0.9);
    disabled_.color = MVControlStyle::white(0.9, 0.5);
    update();
}

void MVButton::paintBackground(QPainter& painter) {
    QStyleOptionToolButton option;
    initStyleOption(&option);
    // Without text and icon the style draws only the button's frame.
    option.text.clear();
    option.icon = QIcon();
    style()->drawComplexControl(QStyle::CC_ToolButton, &option, &painter, this);
}

void MVButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    paintBackground(painter);
    if (text().isEmpty()) return;
    const TitleStyle& style = titleStyle(isEnabled());
    QFont titleFont = font();
    // The underline is added to the path as a rectangle instead, so it is filled and outlined with
    // the letters.
    titleFont.setUnderline(false);
    const QFontMetricsF metrics(titleFont);
    const double advance = metrics.horizontalAdvance(text());
    // addText() takes the baseline, so the centred line's top is moved down by the ascent.
    const QPointF origin((width() - advance) / 2.0, (height() - metrics.height()) / 2.0 + metrics.ascent());
    QPainterPath title;
    title.addText(origin, titleFont, text());
    if (style.underline)
        title.addRect(QRectF(origin.x(), origin.y() + metrics.underlinePos(), advance, metrics.lineWidth()));
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillPath(title, style.color);
    // A negative stroke width in the title's attributes: filled, then outlined.
    if (style.strokeWidth > 0)
        painter.strokePath(title, QPen(style.strokeColor, style.strokeWidth / 100.0 * titleFont.pixelSize()));
}
