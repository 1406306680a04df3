#pragma once

#include "engine/properties/KivBindingView.h"
#include "engine/properties/MVControlProtocol.h"

#include <QPointer>
#include <QWidget>

#include <memory>
#include <optional>

#include "app/panels/presets/MVBasicPresetController.h"
#include "app/panels/presets/MVPopUpButton.h"

// Carries the alignment pop-up into the editing view's bar: it takes the
// property the binder hands it and passes it to the pop-up. The pop-up is 80
// wide, 30 high and centred on the host, reaching past narrower hosts (which
// do not clip it), with a black title.
class MVFontKeyboardAlignView : public QWidget, public KivBindingView, public MVControlProtocol {
public:
    explicit MVFontKeyboardAlignView(const QRect& frame, QWidget* parent = nullptr);
    // Takes the pop-up away with the host.
    ~MVFontKeyboardAlignView() override;

    std::optional<QString> propertyName() const override { return propertyName_; }
    void setPropertyName(const QString& name);
    // Passes a property on to the pop-up unless it is the one it already has.
    void configureFromProperty(const std::shared_ptr<KivProperty>& property) override;
    using MVControlProtocol::configureFromProperty;
    std::vector<KivBindingView*> subviews() const override { return {}; }

    MVPopUpButton* alignPopupButton() const { return alignPopupButton_; }

private:
    QPointer<MVPopUpButton> alignPopupButton_;
    std::optional<QString> propertyName_;
    std::shared_ptr<KivProperty> property_;
};
