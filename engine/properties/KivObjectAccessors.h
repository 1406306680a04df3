#pragma once

#include "platform/Copying.h"

#include <QString>

#include <functional>
#include <map>
#include <memory>

// The accessors of an owner's objects by name, standing in for methods looked
// up by their selector names: a getter under the object's name ("pattern") and
// a setter under "set" + the name with its first letter in upper case + ":"
// ("setPattern:"). A name without an entry is a method the owner lacks.
class KivObjectAccessors {
public:
    using Getter = std::function<std::shared_ptr<Copying>()>;
    using Setter = std::function<void(const std::shared_ptr<Copying>&)>;

    // Registers both accessors of `name`; either may be empty.
    void addObject(const QString& name, Getter getter, Setter setter);
    void addGetter(const QString& selectorName, Getter getter);
    void addSetter(const QString& selectorName, Setter setter);

    // The setter's selector name for an object name: "set%@:" with the first letter upper-cased.
    static QString setterNameForObjectName(const QString& name);

    // Empty when the owner has no method of that name.
    Getter getter(const QString& selectorName) const;
    Setter setter(const QString& selectorName) const;

private:
    std::map<QString, Getter> getters_;
    std::map<QString, Setter> setters_;
};
