/*
 * Fills the whole button with a colour worked out from the pressed state at each paint, so no
 * colour is stored.
 */
#include "app/controls/MVTopButton.h"

#include "foundation/UIColorAdditions.h"
#include "foundation/UIColorUIKit.h"

#include <QPainter>

QColor MVTopButton::backgroundColor() const {
    return isDown() ? qColorFromColor(navigationBarEditModeBlue()) : QColor(Qt::transparent);
}

void MVTopButton::paintBackground(QPainter& painter) { painter.fillRect(rect(), backgroundColor()); }
