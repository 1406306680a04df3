#include "engine/graph/KivParameterDictionary.h"

#include "engine/graph/KivParameterKey.h"

#include <tuple>
#include <type_traits>

namespace {

// The names kept in slots, in slot order.
const std::array<const QString*, 10>& slotNames() {
    static const std::array<const QString*, 10> names = {
        &KivParameterKey::inputAlpha, &KivParameterKey::level,          &KivParameterKey::merge,
        &KivParameterKey::resultMode, &KivParameterKey::forceOpaqueTop, &KivParameterKey::ditherStrength,
        &KivParameterKey::lockAlpha,  &KivParameterKey::wetAngle,       &KivParameterKey::wetScaleX,
        &KivParameterKey::wetScaleY,
    };
    return names;
}

}  // namespace

std::size_t KivParameterDictionary::slotOfConstant(const QString& name) {
    const auto& names = slotNames();
    static_assert(std::tuple_size_v<std::remove_cvref_t<decltype(names)>> == kSlots);
    for (std::size_t slot = 0; slot < kSlots; ++slot)
        if (names[slot] == &name) return slot;
    return kSlots;
}

std::size_t KivParameterDictionary::slotOf(const QString& name) {
    if (const std::size_t slot = slotOfConstant(name); slot < kSlots) return slot;
    const auto& names = slotNames();
    for (std::size_t slot = 0; slot < kSlots; ++slot)
        if (*names[slot] == name) return slot;
    return kSlots;
}

const KivParameterValue* KivParameterDictionary::find(const QString& name) const {
    if (const std::size_t slot = slotOfConstant(name); slot < kSlots)
        return slots_[slot] ? &*slots_[slot] : nullptr;
    const auto found = values_.constFind(name);
    return found == values_.constEnd() ? nullptr : &found.value();
}

void KivParameterDictionary::insert(const QString& name, const KivParameterValue& value) {
    const std::size_t slot = slotOf(name);
    // A slot holds what the hash holds under its name: the same value again changes nothing.
    if (slot < kSlots && slots_[slot] == value) return;
    values_.insert(name, value);
    if (slot < kSlots) slots_[slot] = value;
}

bool KivParameterDictionary::remove(const QString& name) {
    if (const std::size_t slot = slotOf(name); slot < kSlots) slots_[slot].reset();
    return values_.remove(name);
}

void KivParameterDictionary::clear() {
    values_.clear();
    for (auto& slot : slots_) slot.reset();
}
