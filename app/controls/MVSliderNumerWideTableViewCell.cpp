/*
 * Builds a row of title, slider and numeric field. The title and the field get their set or
 * default widths, and the slider takes whatever lies between them.
 */
#include "app/controls/MVSliderNumerWideTableViewCell.h"

#include "app/controls/MVNumericField.h"
#include "app/controls/MVSlider.h"

#include <QLabel>

MVSliderNumerWideTableViewCell::MVSliderNumerWideTableViewCell(const QString& title, QWidget* parent)
    : MVBoundTableViewCell(title, parent) {
    field_ = addControl(new MVNumericField(contentView()));
    slider_ = addControl(new MVSlider(contentView()));
}

void MVSliderNumerWideTableViewCell::setLabelWidth(double width) {
    labelWidth_ = width;
    layoutContent(contentView()->size());
}

void MVSliderNumerWideTableViewCell::setFieldWidth(double width) {
    fieldWidth_ = width;
    layoutContent(contentView()->size());
}

void MVSliderNumerWideTableViewCell::layoutContent(const QSize& size) {
    const int label = qRound(labelWidth_ == 0 ? 65 : labelWidth_);
    const int field = qRound(fieldWidth_ == 0 ? 75 : fieldWidth_);
    titleLabel()->setGeometry(16, 0, label, size.height());
    const int fieldX = size.width() - field - 16;
    field_->setGeometry(fieldX, 8, field, 30);
    const int sliderX = 16 + label + 10;
    // The slider gives way first. At 400 wide with default widths the field starts at 400 - 75 -
    // 16 = 309 and the slider at 91, leaving 309 - 17 - 91 = 201; a row too narrow gives 0, not a
    // negative width.
    slider_->setGeometry(sliderX, 0, std::max(0, fieldX - 17 - sliderX), size.height());
}
