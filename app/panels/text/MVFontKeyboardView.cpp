/*
 * Sets up the font pop-up for use above the keyboard and forwards both property names, the binding
 * and title updates to it, remembering the last binding to skip repeats.
 */
#include "app/panels/text/MVFontKeyboardView.h"

#include "app/controls/MVArrayNavController.h"
#include "app/panels/text/MVFontPopUpButton.h"

MVFontKeyboardView::MVFontKeyboardView(const QRect& frame, QWidget* parent) : QWidget(parent) {
    setGeometry(frame);
    fontPopupButton_ = new MVFontPopUpButton(this);
    fontPopupButton_->setObjectName(QStringLiteral("fontPopupButton"));
    fontPopupButton_->setGeometry(0, (frame.height() - 30) / 2, frame.width(), 30);
    fontPopupButton_->setOnlyBlack(true);
    fontPopupButton_->setKeyboardAccessory(true);
    fontPopupButton_->setTitleOutline(true);
    fontPopupButton_->setBigFontSize(true);
}

void MVFontKeyboardView::setPropertyName(const QString& name) {
    propertyName_ = name;
    fontPopupButton_->setPropertyName(name);
}

void MVFontKeyboardView::setProperty2Name(const QString& name) {
    property2Name_ = name;
    fontPopupButton_->setProperty2Name(name);
}

void MVFontKeyboardView::configureFromProperty(const KivObjectBinding& binding) {
    // Both parts have to match: the same object name on another properties object is a new
    // binding, and skipping it would leave the pop-up working on the old properties.
    if (binding_ && binding_->objectName == binding.objectName && binding_->properties == binding.properties) return;
    binding_ = binding;
    fontPopupButton_->configureFromProperty(binding);
}

void MVFontKeyboardView::updateTitle() { fontPopupButton_->updateTitle(); }
