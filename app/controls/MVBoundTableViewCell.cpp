#include "app/controls/MVBoundTableViewCell.h"

#include "app/controls/MVControlStyle.h"

#include <QLabel>

MVBoundTableViewCell::MVBoundTableViewCell(const QString& title, QWidget* parent) : MVTableViewCell(parent) {
    titleLabel_ = new QLabel(title, contentView());
    titleLabel_->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    titleLabel_->setFont(MVControlStyle::lightFont(14));
    QPalette palette = titleLabel_->palette();
    palette.setColor(QPalette::WindowText, MVControlStyle::white(0.7));
    titleLabel_->setPalette(palette);
    setSelectionHighlight(false);
}

void MVBoundTableViewCell::setPropertyName(const QString& name) {
    propertyName_ = name;
    for (const Forwarded& forwarded : controls_) forwarded.setName(name);
}

void MVBoundTableViewCell::configureFromProperty(const std::shared_ptr<KivProperty>& property) {
    for (const Forwarded& forwarded : controls_) forwarded.control->configureFromProperty(property);
}

void MVBoundTableViewCell::setEnabled(bool enabled) {
    for (const Forwarded& forwarded : controls_) forwarded.widget->setEnabled(enabled);
    MVTableViewCell::setEnabled(enabled);
}
