#include "engine/graph/KivParameterDictionary.h"

#include "engine/graph/KivParameterKey.h"

#include <bit>
#include <cstdint>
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

// Both the same number, to the bit (0 and -0 differ, a NaN is itself); any
// other kind of value is never taken for the same.
bool sameBits(const KivParameterValue& a, const KivParameterValue& b) {
    if (!a.isNumber() || !b.isNumber()) return false;
    return std::bit_cast<uint64_t>(a.doubleValue()) == std::bit_cast<uint64_t>(b.doubleValue());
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
    // Operations are given the same values again every sample: a value already
    // there, to the bit, is left as it is.
    if (const KivParameterValue* present = find(name); present && sameBits(*present, value)) return;
    values_.insert(name, value);
    if (const std::size_t slot = slotOf(name); slot < kSlots) slots_[slot] = value;
}

bool KivParameterDictionary::remove(const QString& name) {
    if (const std::size_t slot = slotOf(name); slot < kSlots) slots_[slot].reset();
    return values_.remove(name);
}

void KivParameterDictionary::clear() {
    values_.clear();
    for (auto& slot : slots_) slot.reset();
}
