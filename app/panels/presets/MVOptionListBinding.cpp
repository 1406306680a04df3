/*
 * Turns a bound property or a named slot into what an option control shows, and takes its choices
 * back. The property form lives in property_, the object form in objectProperties_ and
 * objectName_. Both bind overloads clear everything first, so the two forms are not left set
 * together. Reads look at the property first and fall back to the slot; with neither bound they
 * give nothing.
 */
#include "app/panels/presets/MVOptionListBinding.h"

#include "app/panels/presets/MVBasicPresetController.h"
#include "engine/properties/KivPresetItem.h"
#include "engine/properties/KivProperties.h"
#include "engine/properties/KivStringObject.h"

void MVOptionListBinding::bind(const std::shared_ptr<KivProperty>& property) {
    unbind();
    property_.bind(property);
}

void MVOptionListBinding::bind(const KivObjectBinding& binding) {
    unbind();
    objectProperties_ = binding.properties;
    objectName_ = binding.objectName;
}

void MVOptionListBinding::unbind() {
    property_.unbind();
    objectProperties_.reset();
    objectName_.clear();
}

std::optional<QString> MVOptionListBinding::title() const {
    if (const auto& property = property_.property()) {
        if (!MVBasicPresetController::optionContainer(property.get())) return std::nullopt;
        const auto item = MVBasicPresetController::optionForValue(property.get());
        return item ? item->name() : QString();
    }
    if (!objectProperties_) return std::nullopt;
    // The cast is null for an empty slot and also for an object that is not a string object, so
    // both show the placeholder.
    const auto text = std::dynamic_pointer_cast<KivStringObject>(selectedObjectNamed(std::nullopt));
    return text ? text->string : QStringLiteral(" ? ");
}

std::shared_ptr<KivPresetContainer> MVOptionListBinding::container() const {
    if (const auto& property = property_.property()) return MVBasicPresetController::optionContainer(property.get());
    return objectProperties_ ? KivProperties::presetContainerForObjectName(objectName_) : nullptr;
}

bool MVOptionListBinding::writeOption(const KivPresetItem& item) const {
    // The number is taken out before the write, so the lambda holds a plain float and no reference
    // to the item.
    const float number = static_cast<float>(item.uniqId());
    return property_.write([number](KivProperties& properties, const QString& key) { properties.setFloat(number, key); });
}

std::shared_ptr<Copying> MVOptionListBinding::selectedObjectNamed(const std::optional<QString>& objectName) const {
    // A name passed in wins over the bound one, even when it is empty.
    return objectProperties_ ? objectProperties_->objectNamed(objectName.value_or(objectName_)) : nullptr;
}

void MVOptionListBinding::updateObject(const std::shared_ptr<Copying>& object,
                                       const std::optional<QString>& objectName) const {
    if (objectProperties_) objectProperties_->setObject(object, objectName.value_or(objectName_));
}
