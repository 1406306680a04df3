/*
 * Resolves a tool kind in two steps through the shared class registry: typeFromName turns text
 * into a number and classFromType turns that number into a class, each by a scan in which the
 * first match wins.
 */
#include "engine/properties/KivToolClass.h"

#include "engine/properties/KivClassRegistry.h"

KivToolClass::KivToolClass(QString name, Factory make, const KivPresetItemClass* superclass, qint64 toolType,
                           QString typeName)
    : KivPresetItemClass(std::move(name), std::move(make), superclass), toolType_(toolType),
      typeName_(std::move(typeName)) {}

const KivPresetItemClass* KivToolClass::classFromType(qint64 type) const {
    for (const KivPresetItemClass* candidate : KivClassRegistry::shared().classes()) {
        const auto* toolClass = dynamic_cast<const KivToolClass*>(candidate);
        // The subclass test limits a lookup to this class's own branch.
        if (toolClass && toolClass->toolType() == type && toolClass->isSubclassOfClass(*this)) return toolClass;
    }
    return nullptr;
}

qint64 KivToolClass::typeFromName(const QString& name) const {
    // Abstract tool classes have an empty type name, so empty text would otherwise match one.
    if (name.isEmpty()) return 0;
    for (const KivPresetItemClass* candidate : KivClassRegistry::shared().classes()) {
        const auto* toolClass = dynamic_cast<const KivToolClass*>(candidate);
        if (toolClass && toolClass->typeName() == name) return toolClass->toolType();
    }
    return 0;
}
