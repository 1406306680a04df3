#pragma once

#include "app/controls/MVBoundTableViewCell.h"

class MVNumericField;
class MVSlider;

// A row with a title of a chosen width, a slider and a numeric field of a
// chosen width, both on the row's property. Widths of 0 mean 65 for the title
// and 75 for the field; setting one lays the row out again at once.
class MVSliderNumerWideTableViewCell : public MVBoundTableViewCell {
public:
    explicit MVSliderNumerWideTableViewCell(const QString& title, QWidget* parent = nullptr);
    MVNumericField* numericField() const { return field_; }
    MVSlider* slider() const { return slider_; }
    double labelWidth() const { return labelWidth_; }
    void setLabelWidth(double width);
    double fieldWidth() const { return fieldWidth_; }
    void setFieldWidth(double width);

protected:
    void layoutContent(const QSize& size) override;

private:
    MVNumericField* field_ = nullptr;
    MVSlider* slider_ = nullptr;
    double labelWidth_ = 0;
    double fieldWidth_ = 0;
};
