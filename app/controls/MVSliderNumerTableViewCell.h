#pragma once

#include "app/controls/MVBoundTableViewCell.h"

class MVNumericField;
class MVSlider;

// A row with a one-letter title, a slider and a numeric field, both on the
// row's property.
class MVSliderNumerTableViewCell : public MVBoundTableViewCell {
public:
    explicit MVSliderNumerTableViewCell(const QString& title, QWidget* parent = nullptr);
    MVNumericField* numericField() const { return field_; }
    MVSlider* slider() const { return slider_; }

protected:
    void layoutContent(const QSize& size) override;

private:
    MVNumericField* field_ = nullptr;
    MVSlider* slider_ = nullptr;
};
