#pragma once

#include "app/controls/MVTableViewCell.h"
#include "app/panels/presets/BasicPresetControllerDelegate.h"
#include "app/panels/presets/MVOptionListBinding.h"
#include "engine/properties/MVControlProtocol.h"

#include <QPointer>

class Copying;
class MVNavigationController;

// A table row bound to an option-list property (or to a named object slot):
// its title, the current option's name as its value, and a disclosure
// chevron. A click opens the option-list picker on the table's navigation
// stack (as a panel over the main view when the table has none); a choice is
// written through the property's set, shown, and the picker is popped.
class MVBasicPresetCell : public MVTableViewCell, public MVControlProtocol, public BasicPresetControllerDelegate {
public:
    explicit MVBasicPresetCell(const QString& title, QWidget* parent = nullptr);
    ~MVBasicPresetCell() override;

    std::optional<QString> propertyName() const override { return propertyName_; }
    void setPropertyName(const QString& name) { propertyName_ = name; }
    bool popAfterSelect() const { return popAfterSelect_; }
    void setPopAfterSelect(bool pop) { popAfterSelect_ = pop; }
    const std::shared_ptr<KivProperty>& property() const { return binding_.property(); }

    void configureFromProperty(const std::shared_ptr<KivProperty>& property) override;
    void configureFromProperty(const KivObjectBinding& binding) override;
    void unconfigure() override;
    std::vector<KivBindingView*> subviews() const override { return {}; }

    void updateDetailLabel();
    // The value label takes the font (the semibold face at 14 without one) and the text.
    void updateDetailLabelWithString(const QString& text, const QFont* font = nullptr);
    QLabel* titleLabel() { return textLabel(); }
    QLabel* detailLabel() { return detailTextLabel(); }

    void setEnabled(bool enabled) override;
    void selectionAction(MVNavigationController* navigationController) override;
    void didSelectItem(const std::shared_ptr<KivPresetItem>& item) override;

    // The object slot (nil name: the bound one).
    void updateObject(const std::shared_ptr<Copying>& object, const std::optional<QString>& objectName);
    std::shared_ptr<Copying> selectedObjectNamed(const std::optional<QString>& objectName) const;

private:
    std::optional<QString> propertyName_;
    bool popAfterSelect_ = true;
    MVOptionListBinding binding_;
    QPointer<MVNavigationController> navController_;
};
