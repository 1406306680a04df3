/*
 * Keeps an owner's getters and setters in two maps keyed by selector name, where registering a
 * name again replaces its entry. Lookups return a copy of the function, empty for an unknown name,
 * so callers must test it before calling: an empty std::function throws when called.
 */
#include "engine/properties/KivObjectAccessors.h"

void KivObjectAccessors::addObject(const QString& name, Getter getter, Setter setter) {
    if (getter) addGetter(name, std::move(getter));
    if (setter) addSetter(setterNameForObjectName(name), std::move(setter));
}

void KivObjectAccessors::addGetter(const QString& selectorName, Getter getter) {
    getters_[selectorName] = std::move(getter);
}

void KivObjectAccessors::addSetter(const QString& selectorName, Setter setter) {
    setters_[selectorName] = std::move(setter);
}

QString KivObjectAccessors::setterNameForObjectName(const QString& name) {
    if (name.isEmpty()) return QStringLiteral("set:");
    // Only the first letter changes: "fillColor" becomes "setFillColor:".
    return QStringLiteral("set") + name.left(1).toUpper() + name.mid(1) + QLatin1Char(':');
}

KivObjectAccessors::Getter KivObjectAccessors::getter(const QString& selectorName) const {
    const auto it = getters_.find(selectorName);
    return it == getters_.end() ? Getter() : it->second;
}

KivObjectAccessors::Setter KivObjectAccessors::setter(const QString& selectorName) const {
    const auto it = setters_.find(selectorName);
    return it == setters_.end() ? Setter() : it->second;
}
