/*
 * Places a title and a fixed-width numeric field in one row.
 */
#include "app/controls/MVNumerFieldTableViewCell.h"

#include "app/controls/MVNumericField.h"

#include <QLabel>

MVNumerFieldTableViewCell::MVNumerFieldTableViewCell(const QString& title, QWidget* parent)
    : MVBoundTableViewCell(title, parent) {
    field_ = addControl(new MVNumericField(contentView()));
}

void MVNumerFieldTableViewCell::layoutContent(const QSize& size) {
    // 320 wide: the title ends at 208, the field runs from 224 to 304.
    titleLabel()->setGeometry(16, 0, std::max(0, size.width() - 128), size.height());
    field_->setGeometry(size.width() - 96, 8, 80, 30);
}
