/*
 * Keeps one table from drawable names to the functions that make them, where registering an empty
 * function removes the name.
 */
#include "engine/document/KivDrawableClass.h"

#include <map>

namespace {
std::map<QString, KivDrawableClass::Maker>& makers() {
    // Built on first use, so a registration during static initialisation finds it ready.
    static std::map<QString, KivDrawableClass::Maker> registered;
    return registered;
}
}  // namespace

void KivDrawableClass::registerMaker(const QString& name, Maker maker) {
    if (maker)
        makers()[name] = std::move(maker);
    else
        makers().erase(name);
}

void KivDrawableClass::unregisterClass(const QString& name) { makers().erase(name); }

KivDrawableClass::Maker KivDrawableClass::classNamed(const QString& name) {
    const auto found = makers().find(name);
    return found == makers().end() ? Maker() : found->second;
}
