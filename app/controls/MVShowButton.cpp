/*
 * Styles the button and forwards press and release to a weakly held delegate, so the button still
 * works as a widget once the delegate has gone.
 */
#include "app/controls/MVShowButton.h"

#include "app/controls/MVControlStyle.h"
#include "app/controls/MVShowButtonDelegate.h"

#include <QMouseEvent>

MVShowButton::MVShowButton(QWidget* parent) : QToolButton(parent) {
    setText(QStringLiteral("Show"));
    setFont(MVControlStyle::lightFont(17));
    setAutoRaise(true);
    QPalette colours = palette();
    colours.setColor(QPalette::ButtonText, MVControlStyle::white(0.85));
    setPalette(colours);
}

void MVShowButton::mousePressEvent(QMouseEvent* event) {
    event->accept();
    // The base handler is not called, so the pressed look is set here and cleared on release.
    setDown(true);
    if (const auto delegate = delegate_.lock()) delegate->showButtonTouchDown(*this);
}

void MVShowButton::mouseReleaseEvent(QMouseEvent* event) {
    event->accept();
    setDown(false);
    if (const auto delegate = delegate_.lock()) delegate->showButtonTouchUp(*this);
}
