#pragma once

#include <QString>

#include <map>
#include <mutex>
#include <vector>

class KivPresetItemClass;

// Finds item classes by name, where the stored form or the settings name a
// class ("defaultToolClassName", the kind of a tool read from a group file, the
// class list of the default tools). Each area registers the classes it
// defines when it starts; class objects live for the whole process, so the
// registry keeps plain pointers to them. Kind-of tests are the class objects'
// own (`isSubclassOfClass`).
class KivClassRegistry {
public:
    static KivClassRegistry& shared();

    // Registers the class under its name; a later registration of the same name
    // replaces the earlier one.
    void registerClass(const KivPresetItemClass& itemClass);
    void unregisterClass(const QString& name);
    // The class of that name, or null.
    const KivPresetItemClass* classNamed(const QString& name) const;
    // Whether the class named `name` exists and is `base` or derives from it.
    bool isKindOf(const QString& name, const KivPresetItemClass& base) const;
    // Every registered class in name order.
    std::vector<const KivPresetItemClass*> classes() const;
    // Forgets every registration; for tests.
    void reset();

private:
    mutable std::mutex mutex_;
    std::map<QString, const KivPresetItemClass*> classes_;
};
