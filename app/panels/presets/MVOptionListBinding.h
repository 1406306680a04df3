#pragma once

#include "app/controls/MVPropertyBinding.h"
#include "engine/properties/MVControlProtocol.h"

#include <QString>

#include <memory>
#include <optional>

class Copying;
class KivPresetContainer;
class KivPresetItem;
class KivProperties;

// The binding of a control that shows one option of a list: either an
// option-list property (property form; the property's value is the option's
// number, its data object the list) or a named object slot of a property set
// (object form; the slot holds the string shown). The pop-up button and the
// option row keep one each.
class MVOptionListBinding {
public:
    explicit MVOptionListBinding(MVPropertyBinding::Handler valueChanged) : property_(std::move(valueChanged)) {}

    MVPropertyBinding& propertyBinding() { return property_; }
    const std::shared_ptr<KivProperty>& property() const { return property_.property(); }
    bool isObjectForm() const { return objectProperties_ != nullptr; }

    // Binds the property form and observes the property.
    void bind(const std::shared_ptr<KivProperty>& property);
    // Binds the object form.
    void bind(const KivObjectBinding& binding);
    void unbind();

    // What the control shows: the name of the property's option (empty when the
    // value matches none), or the slot's string (" ? " when the slot is empty);
    // none when a property without an option list is bound, or nothing is.
    std::optional<QString> title() const;
    // The list to pick from: the property's, or the one that supplies the slot.
    std::shared_ptr<KivPresetContainer> container() const;
    // Property form: writes the item's number through the property's set.
    bool writeOption(const KivPresetItem& item) const;

    // The object in the slot named (the bound slot without a name).
    std::shared_ptr<Copying> selectedObjectNamed(const std::optional<QString>& objectName) const;
    void updateObject(const std::shared_ptr<Copying>& object, const std::optional<QString>& objectName) const;

private:
    MVPropertyBinding property_;
    std::shared_ptr<KivProperties> objectProperties_;
    QString objectName_;
};
