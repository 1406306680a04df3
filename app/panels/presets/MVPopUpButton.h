#pragma once

#include "app/panels/presets/BasicPresetControllerDelegate.h"
#include "app/panels/presets/MVOptionListBinding.h"
#include "engine/properties/KivBindingView.h"
#include "engine/properties/MVControlProtocol.h"

#include <QAbstractButton>
#include <QPointer>

class Copying;
class MVBasicPresetController;

// Shows the current option of an option-list property (a blend mode, a shape)
// as a title with a small arrow. Pressing it opens the option-list picker as a
// panel over the main view; choosing an option writes it through the
// property's set and closes the picker; pressing again while the picker is
// open closes it and writes nothing. The title follows the property, whoever
// changes it. The object form binds a named object slot instead (the title is
// the slot's string); its subclasses decide what pressing does.
class MVPopUpButton : public QAbstractButton, public KivBindingView, public MVControlProtocol,
                      public BasicPresetControllerDelegate {
public:
    explicit MVPopUpButton(QWidget* parent = nullptr);
    ~MVPopUpButton() override;

    std::optional<QString> propertyName() const override { return propertyName_; }
    void setPropertyName(const QString& name) { propertyName_ = name; }
    const std::shared_ptr<KivProperty>& property() const { return binding_.property(); }
    void configureFromProperty(const std::shared_ptr<KivProperty>& property) override;
    void configureFromProperty(const KivObjectBinding& binding) override;
    std::vector<KivBindingView*> subviews() const override { return {}; }

    // In a compact-width layout the title would be drawn outlined; the desktop has none.
    bool titleOutline() const { return titleOutline_; }
    void setTitleOutline(bool outline) { titleOutline_ = outline; }
    bool onlyBlack() const { return onlyBlack_; }
    // A black title and arrow, for light backgrounds.
    void setOnlyBlack(bool onlyBlack);
    MVBasicPresetController* popoverController() const { return popoverController_; }

    virtual void updateTitle();
    // The title in the font (the semibold face at 14 without one).
    void updateTitleWithString(const QString& text, const QFont* font = nullptr);
    // Where the arrow is drawn: just after the title, inside the button.
    QRect arrowRect() const;
    // The title as drawn, cut at the tail to leave room for the arrow.
    QString displayedTitle() const;

    virtual void buttonPressed();
    void didSelectItem(const std::shared_ptr<KivPresetItem>& item) override;
    std::shared_ptr<Copying> selectedObjectNamed(const std::optional<QString>& objectName) const;
    void updateObject(const std::shared_ptr<Copying>& object, const std::optional<QString>& objectName);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void presentPicker();

    std::optional<QString> propertyName_;
    MVOptionListBinding binding_;
    bool titleOutline_ = false;
    bool onlyBlack_ = false;
    QPointer<MVBasicPresetController> popoverController_;
};
