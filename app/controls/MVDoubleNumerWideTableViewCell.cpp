/*
 * Places two numeric fields at the right of a titled row. The left one is registered with the base
 * class, which passes it the row's key, property and state; the right one is served by the methods
 * here.
 */
#include "app/controls/MVDoubleNumerWideTableViewCell.h"

#include "app/controls/MVLabel.h"
#include "app/controls/MVNumericField.h"

MVDoubleNumerWideTableViewCell::MVDoubleNumerWideTableViewCell(const QString& title, QWidget* parent)
    : MVBoundTableViewCell(title, parent) {
    field_ = addControl(new MVNumericField(contentView()));
    comma_ = new MVLabel(contentView());
    comma_->setText(QStringLiteral(","));
    comma_->setAlignment(Qt::AlignCenter);
    // Not forwarded: the second field has a key and a property of its own.
    field2_ = new MVNumericField(contentView());
}

void MVDoubleNumerWideTableViewCell::setProperty2Name(const QString& name) {
    property2Name_ = name;
    field2_->setPropertyName(name);
}

void MVDoubleNumerWideTableViewCell::configureFromProperty2(const std::shared_ptr<KivProperty>& property) {
    field2_->configureFromProperty(property);
}

// The base does not reach the second field, so it is set here.
void MVDoubleNumerWideTableViewCell::setEnabled(bool enabled) {
    field2_->setEnabled(enabled);
    MVBoundTableViewCell::setEnabled(enabled);
}

void MVDoubleNumerWideTableViewCell::setFieldWidth(double width) {
    fieldWidth_ = width;
    // A new field width does not resize the content view, so the layout is rerun directly.
    layoutContent(contentView()->size());
}

void MVDoubleNumerWideTableViewCell::layoutContent(const QSize& size) {
    const int field = qRound(fieldWidth_ == 0 ? 75 : fieldWidth_);
    titleLabel()->setGeometry(16, 0, size.width(), size.height());
    // In a width of 320 with fields of 75, the left field starts at 138, the comma at 213 and the
    // right field at 229, which leaves 16 at the edge.
    field_->setGeometry(size.width() - 2 * (field + 16), 8, field, 30);
    comma_->setGeometry(field_->geometry().right() + 1, 0, 16, size.height());
    field2_->setGeometry(size.width() - field - 16, 8, field, 30);
}
