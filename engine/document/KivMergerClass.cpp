/*
 * Maps stored type names to node classes and back through one process-wide registry. A lookup
 * first makes sure that the built-in kinds are entered. Reading then goes from the name to the
 * class's type and on to its factory, while writing goes straight from the type to its name. Other
 * kinds have to be registered before their names are looked up.
 */
#include "engine/document/KivMergerClass.h"

#include "engine/document/KivLayer3.h"
#include "engine/document/KivLayersGroup.h"
#include "engine/document/KivMerger.h"
#include "engine/document/KivRootLayers.h"
#include "engine/document/KivSelectable.h"
#include "engine/document/KivTextLayer.h"

#include <map>
#include <mutex>

namespace {
struct Entry {
    QString typeName;
    KivMergerClass::DictionaryFactory factory;  // none for a written-only name
};

struct Registry {
    std::map<QString, std::type_index> byName;
    std::map<std::type_index, Entry> byType;
};

Registry& registry() {
    static Registry instance;
    return instance;
}

// Fills both maps together, so a type found through byName has an entry in byType. Registering
// again replaces: a class given a second name is still read under both, but written under the
// later one.
void addEntry(const QString& typeName, const std::type_info& type, KivMergerClass::DictionaryFactory factory) {
    Registry& r = registry();
    r.byName.insert_or_assign(typeName, std::type_index(type));
    r.byType.insert_or_assign(std::type_index(type), Entry{typeName, std::move(factory)});
}

void registerBuiltInClasses() {
    // Runs on the first lookup, once. The registrations inside must not perform a lookup
    // themselves, as that would enter this call_once again.
    static std::once_flag once;
    std::call_once(once, [] {
        KivMergerClass::registerClass<KivLayer3>(QStringLiteral("layer"));
        KivMergerClass::registerClass<KivLayersGroup>(QStringLiteral("group"));
        KivMergerClass::registerWrittenType(QStringLiteral("root"), typeid(KivRootLayers));
        KivMergerClass::registerClass<KivSelectable>(QStringLiteral("selection"));
        KivMergerClass::registerClass<KivTextLayer>(QStringLiteral("text"));
    });
}
}  // namespace

void KivMergerClass::registerType(const QString& typeName, const std::type_info& type, DictionaryFactory factory) {
    addEntry(typeName, type, std::move(factory));
}

void KivMergerClass::registerWrittenType(const QString& typeName, const std::type_info& type) {
    addEntry(typeName, type, nullptr);
}

std::optional<KivMergerClass> KivMergerClass::classFromType(const QString& type) {
    registerBuiltInClasses();
    const QString name = type == QStringLiteral("huesaturation") ? QStringLiteral("hue-saturation") : type;
    if (name == QStringLiteral("root")) return std::nullopt;
    const Registry& r = registry();
    const auto found = r.byName.find(name);
    if (found == r.byName.end()) return std::nullopt;
    const Entry& entry = r.byType.at(found->second);
    // A written-only name is known but has no factory, so it reads like an unknown one.
    if (!entry.factory) return std::nullopt;
    return KivMergerClass(entry.typeName, entry.factory);
}

std::optional<QString> KivMergerClass::typeNameOfClass(const std::type_info& type) {
    registerBuiltInClasses();
    const Registry& r = registry();
    const auto found = r.byType.find(std::type_index(type));
    if (found == r.byType.end()) return std::nullopt;
    return found->second.typeName;
}
