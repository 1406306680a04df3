/*
 * Builds a row with a title and a switch that keeps its own preferred size.
 */
#include "app/controls/MVSwitchTableViewCell.h"

#include "app/controls/MVSwitch.h"

#include <QLabel>

MVSwitchTableViewCell::MVSwitchTableViewCell(const QString& title, QWidget* parent)
    : MVBoundTableViewCell(title, parent) {
    switch_ = addControl(new MVSwitch(contentView()));
}

void MVSwitchTableViewCell::layoutContent(const QSize& size) {
    titleLabel()->setGeometry(16, 0, 140, size.height());
    const QSize own = switch_->sizeHint();
    // In a row 320 by 44 the 51 by 31 switch sits at x = 320 - 51 - 16 = 253 and y = 13 / 2 = 6.
    switch_->setGeometry(size.width() - own.width() - 16, (size.height() - own.height()) / 2, own.width(),
                         own.height());
}
