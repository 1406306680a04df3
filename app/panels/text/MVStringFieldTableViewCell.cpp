/*
 * Lays out a title and a string field in a table row. The row holds no string of its own: the
 * binding goes straight to the field, which does the reading and writing.
 */
#include "app/panels/text/MVStringFieldTableViewCell.h"

#include "app/controls/MVLabel.h"
#include "app/panels/text/MVStringField.h"

#include <algorithm>

MVStringFieldTableViewCell::MVStringFieldTableViewCell(const QString& title, QWidget* parent)
    : MVTableViewCell(parent) {
    label_ = new MVLabel(contentView());
    label_->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    label_->setText(title);
    stringField_ = new MVStringField(contentView());
    stringField_->setObjectName(QStringLiteral("stringField"));
    setSelectionHighlight(false);
}

void MVStringFieldTableViewCell::setPropertyName(const QString& name) {
    propertyName_ = name;
    stringField_->setPropertyName(name);
}

void MVStringFieldTableViewCell::configureFromProperty(const KivObjectBinding& binding) {
    stringField_->configureFromProperty(binding);
}

void MVStringFieldTableViewCell::layoutContent(const QSize& size) {
    const int h = int(cellHeight());
    label_->setGeometry(Margin, 0, std::max(0, size.width() - Margin - FieldWidth - Margin), h);
    // Placed from the right edge: in a row 600 wide the field starts at 364, exactly where the
    // label, 16 + 348, ends.
    stringField_->setGeometry(size.width() - FieldWidth - Margin, 8, FieldWidth, 30);
}
