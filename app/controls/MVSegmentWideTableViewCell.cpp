/*
 * Builds a table row with a title at the left and a segmented control in the space after it.
 */
#include "app/controls/MVSegmentWideTableViewCell.h"

#include "app/controls/MVSegmentedControl.h"

#include <QLabel>

MVSegmentWideTableViewCell::MVSegmentWideTableViewCell(const QString& title, QWidget* parent)
    : MVBoundTableViewCell(title, parent) {
    segment_ = addControl(new MVSegmentedControl(contentView()));
}

void MVSegmentWideTableViewCell::setLabelWidth(double width) {
    labelWidth_ = width;
    layoutContent(contentView()->size());
}

void MVSegmentWideTableViewCell::layoutContent(const QSize& size) {
    const int label = qRound(labelWidth_ == 0 ? 60 : labelWidth_);
    titleLabel()->setGeometry(16, 0, label, size.height());
    // With the default label of 60, x is 86; a row 320 wide leaves the control 320 - 86 - 16 =
    // 218.
    const int x = 16 + label + 10;
    segment_->setGeometry(x, (size.height() - 30) / 2, std::max(0, size.width() - x - 16), 30);
}
