/*
 * Creates the two widgets inside the row's content view and places them from the row's size in
 * layoutContent.
 */
#include "app/controls/MVTextFieldTableViewCell.h"

#include "app/controls/MVLabel.h"
#include "app/controls/MVTextField.h"

MVTextFieldTableViewCell::MVTextFieldTableViewCell(const QString& title, QWidget* parent) : MVTableViewCell(parent) {
    titleLabel_ = new MVLabel(contentView());
    titleLabel_->setText(title);
    textField_ = new MVTextField(contentView());
    setSelectionHighlight(false);
}

void MVTextFieldTableViewCell::setText(const QString& text) { textField_->setText(text); }

void MVTextFieldTableViewCell::layoutContent(const QSize& size) {
    titleLabel_->setGeometry(16, 0, std::max(0, size.width() - 128), size.height());
    // In a row 600 wide the field spans 344 to 584, leaving 16 at the right.
    textField_->setGeometry(size.width() - 256, 8, 240, 30);
}
