#pragma once

#include "engine/properties/KivBindingView.h"
#include "engine/properties/MVControlProtocol.h"

#include <QWidget>

#include <optional>

class MVFontPopUpButton;

// Carries the family and typeface pop-up into the editing view's bar: it takes
// the binding the properties hand it and passes it to the pop-up, which then
// works on the text tool's properties as in the panel. The pop-up fills the
// host's width, 30 high and centred, with a black, outlined 16-point title.
class MVFontKeyboardView : public QWidget, public KivBindingView, public MVControlProtocol {
public:
    explicit MVFontKeyboardView(const QRect& frame, QWidget* parent = nullptr);

    std::optional<QString> propertyName() const override { return propertyName_; }
    std::optional<QString> property2Name() const override { return property2Name_; }
    // The family's object name, given to the pop-up too.
    void setPropertyName(const QString& name);
    // The typeface's object name, the pop-up's second name.
    void setProperty2Name(const QString& name);
    // Passes a binding on to the pop-up unless it is the one it already has.
    void configureFromProperty(const KivObjectBinding& binding) override;
    using MVControlProtocol::configureFromProperty;
    std::vector<KivBindingView*> subviews() const override { return {}; }
    void updateTitle();

    MVFontPopUpButton* fontPopupButton() const { return fontPopupButton_; }

private:
    MVFontPopUpButton* fontPopupButton_ = nullptr;
    std::optional<QString> propertyName_;
    std::optional<QString> property2Name_;
    std::optional<KivObjectBinding> binding_;
};
