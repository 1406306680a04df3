/*
 * Pairs a caption with an editable field in one table row; setText changes only the field's
 * content, and the accessors hand out both widgets for further setup.
 */
#pragma once

#include "app/controls/MVTableViewCell.h"

class MVLabel;
class MVTextField;

// A row with a title and a text field.
class MVTextFieldTableViewCell : public MVTableViewCell {
public:
    explicit MVTextFieldTableViewCell(const QString& title, QWidget* parent = nullptr);
    MVTextField* textField() const { return textField_; }
    MVLabel* titleLabel() const { return titleLabel_; }
    void setText(const QString& text);

protected:
    void layoutContent(const QSize& size) override;

private:
    MVLabel* titleLabel_ = nullptr;
    MVTextField* textField_ = nullptr;
};
