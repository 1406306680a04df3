/*
 * Builds a row from a title, a slider and a number field, placing them by hand so that the slider
 * takes the space left over.
 */
#include "app/controls/MVSliderNumerTableViewCell.h"

#include "app/controls/MVNumericField.h"
#include "app/controls/MVSlider.h"

#include <QLabel>

MVSliderNumerTableViewCell::MVSliderNumerTableViewCell(const QString& title, QWidget* parent)
    : MVBoundTableViewCell(title, parent) {
    // The field takes the property first, then the slider.
    field_ = addControl(new MVNumericField(contentView()));
    slider_ = addControl(new MVSlider(contentView()));
}

void MVSliderNumerTableViewCell::layoutContent(const QSize& size) {
    titleLabel()->setGeometry(16, 0, 15, size.height());
    const int fieldX = size.width() - 76;
    field_->setGeometry(fieldX, 8, 60, 30);
    // At a width of 320 the slider is 188 wide; below 132 it shrinks to nothing.
    slider_->setGeometry(41, 0, std::max(0, fieldX - 41 - 15), size.height());
}
