/*
 * Creates and places the alignment pop-up and forwards the property name and the property to it.
 */
#include "app/panels/text/MVFontKeyboardAlignView.h"

#include "app/panels/presets/MVPopUpButton.h"
#include "engine/properties/KivProperty.h"

MVFontKeyboardAlignView::MVFontKeyboardAlignView(const QRect& frame, QWidget* parent) : QWidget(parent) {
    setGeometry(frame);
    // The pop-up is drawn past the host's sides: its parent is the host's parent when there is one.
    alignPopupButton_ = new MVPopUpButton(parent ? parent : this);
    alignPopupButton_->setObjectName(QStringLiteral("alignPopupButton"));
    const QPoint origin = parent ? frame.topLeft() : QPoint();
    // The offset may be negative: a 40 by 44 host at (100, 0) in its parent puts the pop-up at x =
    // 100 - 20 = 80, y = 7.
    alignPopupButton_->setGeometry(origin.x() + (frame.width() - 80) / 2, origin.y() + (frame.height() - 30) / 2, 80, 30);
    alignPopupButton_->setOnlyBlack(true);
}

// The pop-up may be the parent's child, so Qt would not delete it with this view. If the parent
// deleted it first, the QPointer is null and the delete does nothing.
MVFontKeyboardAlignView::~MVFontKeyboardAlignView() { delete alignPopupButton_.data(); }

void MVFontKeyboardAlignView::setPropertyName(const QString& name) {
    propertyName_ = name;
    alignPopupButton_->setPropertyName(name);
}

void MVFontKeyboardAlignView::configureFromProperty(const std::shared_ptr<KivProperty>& property) {
    if (property_ == property) return;
    property_ = property;
    alignPopupButton_->configureFromProperty(property);
}
