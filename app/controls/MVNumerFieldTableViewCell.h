#pragma once

#include "app/controls/MVBoundTableViewCell.h"

class MVNumericField;

// A row with a title and a numeric field at its right end on the row's property.
class MVNumerFieldTableViewCell : public MVBoundTableViewCell {
public:
    explicit MVNumerFieldTableViewCell(const QString& title, QWidget* parent = nullptr);
    MVNumericField* numericField() const { return field_; }

protected:
    void layoutContent(const QSize& size) override;

private:
    MVNumericField* field_ = nullptr;
};
