/*
 * Sets a font and text colour on a QLabel and leaves its other behaviour alone.
 */
#include "app/controls/MVLabel.h"

#include "app/controls/MVControlStyle.h"

MVLabel::MVLabel(QWidget* parent) : QLabel(parent) {
    setFont(MVControlStyle::lightFont(14));
    QPalette colours = palette();
    colours.setColor(QPalette::WindowText, MVControlStyle::white(0.7));
    setPalette(colours);
}
