#pragma once

#include "app/controls/MVBoundTableViewCell.h"

class MVNumericField;
class QLabel;

// A row with a title and two numeric fields on two properties, a "," between
// them: the row's key and property drive the left field, the second key and
// property the right one. A field width of 0 means 75.
class MVDoubleNumerWideTableViewCell : public MVBoundTableViewCell {
public:
    explicit MVDoubleNumerWideTableViewCell(const QString& title, QWidget* parent = nullptr);
    MVNumericField* numericField() const { return field_; }
    MVNumericField* numericField2() const { return field2_; }
    QLabel* commaLabel() const { return comma_; }

    std::optional<QString> property2Name() const override { return property2Name_; }
    void setProperty2Name(const QString& name);
    void configureFromProperty2(const std::shared_ptr<KivProperty>& property) override;
    void setEnabled(bool enabled) override;

    double fieldWidth() const { return fieldWidth_; }
    void setFieldWidth(double width);

protected:
    void layoutContent(const QSize& size) override;

private:
    MVNumericField* field_ = nullptr;
    MVNumericField* field2_ = nullptr;
    QLabel* comma_ = nullptr;
    std::optional<QString> property2Name_;
    double fieldWidth_ = 0;
};
