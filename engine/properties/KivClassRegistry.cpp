/*
 * Maps class names to class objects behind one mutex, so registration and lookup may come from
 * different threads. The lock covers the map, not the class objects, and classes() hands back a
 * copy of the pointers that later registrations don't alter.
 */
#include "engine/properties/KivClassRegistry.h"

#include "engine/properties/KivPresetItemClass.h"

KivClassRegistry& KivClassRegistry::shared() {
    static KivClassRegistry registry;
    return registry;
}

void KivClassRegistry::registerClass(const KivPresetItemClass& itemClass) {
    const std::lock_guard lock(mutex_);
    classes_[itemClass.name()] = &itemClass;
}

void KivClassRegistry::unregisterClass(const QString& name) {
    const std::lock_guard lock(mutex_);
    classes_.erase(name);
}

const KivPresetItemClass* KivClassRegistry::classNamed(const QString& name) const {
    const std::lock_guard lock(mutex_);
    const auto found = classes_.find(name);
    return found == classes_.end() ? nullptr : found->second;
}

bool KivClassRegistry::isKindOf(const QString& name, const KivPresetItemClass& base) const {
    // Takes no lock here, because classNamed locks the same non-recursive mutex and a second lock
    // would deadlock.
    const KivPresetItemClass* itemClass = classNamed(name);
    return itemClass && itemClass->isSubclassOfClass(base);
}

std::vector<const KivPresetItemClass*> KivClassRegistry::classes() const {
    const std::lock_guard lock(mutex_);
    std::vector<const KivPresetItemClass*> result;
    for (const auto& [name, itemClass] : classes_) result.push_back(itemClass);
    return result;
}

void KivClassRegistry::reset() {
    const std::lock_guard lock(mutex_);
    classes_.clear();
}
