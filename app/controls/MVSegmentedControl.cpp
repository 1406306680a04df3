/*
 * Shows the options of a property's current preset group as segments and writes the chosen
 * option's id back. Binding fills segmentItems_ alongside the buttons, so a segment index leads to
 * its item. A click goes through valueChanged() to the property set; the handler given to the base
 * calls updateSelectedIndex(), which sets the selection without calling valueChanged() again, so
 * the two directions do not loop.
 */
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
    // The binding comes first because both updates below read the property through it.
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
    segmentItems_.clear();
    const auto group = optionGroup();
    if (!group) return;
    // A list in sections marks its breaks with separator rows; they are not
    // options, so they get no segment and do not count towards the maximum.
    const auto& items = group->items();
    // A negative maximum becomes 0 before the cast, which would otherwise turn it into a huge
    // count.
    const auto shown = static_cast<std::size_t>(std::max(0, static_cast<int>(binding_.property()->maximumValue())));
    for (std::size_t i = 0; i < items.size() && segmentItems_.size() < shown; ++i) {
        if (items[i] && KivPresetGroup::isSeparator(*items[i])) continue;
        // With items A, separator, B, C and a maximum of 2, A and B become segments 0 and 1 and C
        // is left out. A null item still takes a segment, untitled.
        insertSegmentWithTitle(items[i] ? items[i]->name() : QString(), static_cast<int>(segmentItems_.size()));
        segmentItems_.push_back(items[i]);
    }
}

void MVSegmentedControl::updateSelectedIndex() {
    if (!optionGroup()) return setSelectedSegmentIndex(-1);
    // The value is an item's id, not its position; an id that matches no segment clears the
    // selection.
    const int number = static_cast<int>(binding_.property()->value());
    const auto found = std::find_if(segmentItems_.begin(), segmentItems_.end(),
                                    [number](const auto& item) { return item && item->uniqId() == number; });
    setSelectedSegmentIndex(found == segmentItems_.end() ? -1 : static_cast<int>(found - segmentItems_.begin()));
}

void MVSegmentedControl::valueChanged() {
    const int index = selectedSegmentIndex();
    if (!optionGroup() || index < 0 || index >= static_cast<int>(segmentItems_.size())) return;
    const auto item = segmentItems_[static_cast<std::size_t>(index)];
    if (!item) return;
    const qint32 number = item->uniqId();
    binding_.writeInControlGesture(
        [number](KivProperties& properties, const QString& key) { properties.setInteger(number, key); });
}
