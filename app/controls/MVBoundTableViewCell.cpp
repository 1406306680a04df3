/*
 * Passes a row's key, property and enabled state on to the controls that subclasses registered
 * through addControl().
 */
#include "app/controls/MVBoundTableViewCell.h"

#include "app/controls/MVLabel.h"

MVBoundTableViewCell::MVBoundTableViewCell(const QString& title, QWidget* parent) : MVTableViewCell(parent) {
    titleLabel_ = new MVLabel(contentView());
    titleLabel_->setText(title);
    titleLabel_->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    setSelectionHighlight(false);
}

// A control added after this call does not get the key.
void MVBoundTableViewCell::setPropertyName(const QString& name) {
    propertyName_ = name;
    for (const Forwarded& forwarded : controls_) forwarded.setName(name);
}

void MVBoundTableViewCell::configureFromProperty(const std::shared_ptr<KivProperty>& property) {
    for (const Forwarded& forwarded : controls_) forwarded.control->configureFromProperty(property);
}

// A child disabled explicitly stays disabled when its parent is enabled again, so the controls
// need the state as well as the row.
void MVBoundTableViewCell::setEnabled(bool enabled) {
    for (const Forwarded& forwarded : controls_) forwarded.widget->setEnabled(enabled);
    MVTableViewCell::setEnabled(enabled);
}
