#include "app/controls/MVSegmentedControl.h"

#include "engine/properties/KivPresetContainer.h"
#include "engine/properties/KivPresetGroup.h"
#include "engine/properties/KivPresetItem.h"
#include "engine/properties/KivProperties.h"
#include "engine/properties/KivProperty.h"

#include <algorithm>

MVSegmentedControl::MVSegmentedControl(QWidget* parent)
    : MVSegmentedButtonBar(parent), MVBoundControl([this] { updateSelectedIndex(); }) {
    customize();
}

void MVSegmentedControl::setPropertyName(const QString& name) {
    binding_.setPropertyName(name);
    customize();
}

void MVSegmentedControl::configureFromProperty(const std::shared_ptr<KivProperty>& property) {
    if (!property || binding_.isBoundTo(property)) return;
    binding_.bind(property);
    updateSegments();
    updateSelectedIndex();
}

std::shared_ptr<KivPresetGroup> MVSegmentedControl::optionGroup() const {
    const auto property = binding_.property();
    // The data object of an option-list property is always its preset container.
    const auto container = property ? std::static_pointer_cast<KivPresetContainer>(property->dataObj()) : nullptr;
    return container ? container->currentGroup() : nullptr;
}

void MVSegmentedControl::updateSegments() {
    removeAllSegments();
    const auto group = optionGroup();
    if (!group) return;
    const auto& items = group->items();
    const int shown = std::clamp(static_cast<int>(binding_.property()->maximumValue()), 0,
                                 static_cast<int>(items.size()));
    for (int i = 0; i < shown; ++i) insertSegmentWithTitle(items[i] ? items[i]->name() : QString(), i);
}

void MVSegmentedControl::updateSelectedIndex() {
    const auto group = optionGroup();
    if (!group) return setSelectedSegmentIndex(-1);
    const int number = static_cast<int>(binding_.property()->value());
    const auto& items = group->items();
    const auto found =
        std::find_if(items.begin(), items.end(), [number](const auto& item) { return item && item->uniqId() == number; });
    setSelectedSegmentIndex(found == items.end() ? -1 : static_cast<int>(found - items.begin()));
}

void MVSegmentedControl::valueChanged() {
    const auto group = optionGroup();
    const int index = selectedSegmentIndex();
    if (!group || index < 0 || index >= static_cast<int>(group->items().size())) return;
    const auto item = group->items()[index];
    if (!item) return;
    const qint32 number = item->uniqId();
    binding_.writeInControlGesture(
        [number](KivProperties& properties, const QString& key) { properties.setInteger(number, key); });
}
