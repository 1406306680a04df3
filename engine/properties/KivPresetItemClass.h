#pragma once

#include <QString>

#include <functional>
#include <memory>

class KivPresetItem;

// Stands for a class of preset items where a group or container needs the class
// itself rather than an item: which class to make for an item read from a file,
// and making one. Each item class has one such object (its `itemClass()`); the
// classes that map kind numbers to subclasses (stamps, tools) derive from it.
class KivPresetItemClass {
public:
    using Factory = std::function<std::shared_ptr<KivPresetItem>()>;

    // `make` returns a new initialised item of the class; `superclass` is the
    // class object of the base item class, or null for the root.
    KivPresetItemClass(QString name, Factory make, const KivPresetItemClass* superclass);
    virtual ~KivPresetItemClass() = default;
    KivPresetItemClass(const KivPresetItemClass&) = delete;
    KivPresetItemClass& operator=(const KivPresetItemClass&) = delete;

    const QString& name() const { return name_; }
    const KivPresetItemClass* superclass() const { return superclass_; }
    // Whether this is `other` or derives from it.
    bool isSubclassOfClass(const KivPresetItemClass& other) const;

    // A new item of the class with its defaults.
    std::shared_ptr<KivPresetItem> instantiate() const;
    // A new item of the class read from one stored dictionary.
    std::shared_ptr<KivPresetItem> instantiateWithDictionary(const QVariantMap& dictionary) const;

    // The class to make for a kind number read from a file; null when the number
    // names no class. The base answers itself whatever the number.
    virtual const KivPresetItemClass* classFromType(qint64 type) const;
    // The kind number for a kind name read from a file; 0 in the base.
    virtual qint64 typeFromName(const QString& name) const;

private:
    QString name_;
    Factory make_;
    const KivPresetItemClass* superclass_;
};
