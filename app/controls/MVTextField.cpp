/*
 * Builds a line edit whose trailing action clears it and whose icon is drawn in code at the
 * screen's scale. The action is created hidden in the constructor, and the two focus handlers
 * toggle it after the base class has handled the event.
 */
#include "app/controls/MVTextField.h"

#include "app/controls/MVControlStyle.h"
#include "platform/MainScreen.h"

#include <QAction>
#include <QPainter>
#include <QPainterPath>

MVTextField::MVTextField(QWidget* parent) : QLineEdit(parent) {
    setFont(MVControlStyle::lightFont(14));
    setClearButtonEnabled(false);
    setStyleSheet(QStringLiteral("QLineEdit { color: %1; background-color: %2; border: 1px solid %3; "
                                 "border-radius: 4px; }")
                      .arg(MVControlStyle::white(0.8).name(), MVControlStyle::white(0.15).name(),
                           MVControlStyle::white(0.4).name()));
    setTextMargins(7, 2, 0, 0);
    clearAction_ = addAction(QIcon(QPixmap::fromImage(clearButtonImage(MainScreen::scale()))), TrailingPosition);
    clearAction_->setVisible(false);
    QObject::connect(clearAction_, &QAction::triggered, this, [this] { doClear(); });
}

void MVTextField::doClear() { setText(QString()); }

void MVTextField::focusInEvent(QFocusEvent* event) {
    QLineEdit::focusInEvent(event);
    clearAction_->setVisible(true);
}

void MVTextField::focusOutEvent(QFocusEvent* event) {
    QLineEdit::focusOutEvent(event);
    clearAction_->setVisible(false);
}

QImage MVTextField::clearButtonImage(double scale) {
    // At scale 2 the image has 28 x 28 pixels, while the device pixel ratio lets the drawing below
    // stay in 14 x 14 units.
    QImage image(QSize(14, 14) * scale, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(scale);
    image.fill(Qt::transparent);
    // A plus sign with arms 4 from the centre and 1.5 wide, turned by 45 degrees.
    QPainterPath horizontal;
    horizontal.addRoundedRect(QRectF(3, 6.25, 8, 1.5), 0.75, 0.75);
    QPainterPath vertical;
    vertical.addRoundedRect(QRectF(6.25, 3, 1.5, 8), 0.75, 0.75);
    // United into one outline because of the odd-even fill: two separate bars would cover the
    // centre three times with the disc, and fill it again.
    const QPainterPath plus = horizontal.united(vertical);
    QTransform turn;
    // The last transform added acts first on a point, so the plus turns about its centre (7, 7).
    turn.translate(7, 7);
    turn.rotate(45);
    turn.translate(-7, -7);
    QPainterPath shape;
    shape.addEllipse(QRectF(0, 0, 14, 14));
    shape.addPath(turn.map(plus));
    shape.setFillRule(Qt::OddEvenFill);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillPath(shape, MVControlStyle::white(0.8, 0.5));
    return image;
}
