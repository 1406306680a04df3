/*
 * Links item classes through superclass pointers and makes their items through a stored factory.
 * Reading a stored dictionary starts from the same factory, then drops the item if it reports a
 * failed read.
 */
#include "engine/properties/KivPresetItemClass.h"

#include "engine/properties/KivPresetItem.h"

KivPresetItemClass::KivPresetItemClass(QString name, Factory make, const KivPresetItemClass* superclass)
    : name_(std::move(name)), make_(std::move(make)), superclass_(superclass) {}

bool KivPresetItemClass::isSubclassOfClass(const KivPresetItemClass& other) const {
    // Classes are compared by address, starting with this one, so a class counts as a subclass of
    // itself.
    for (const KivPresetItemClass* c = this; c; c = c->superclass_)
        if (c == &other) return true;
    return false;
}

std::shared_ptr<KivPresetItem> KivPresetItemClass::instantiate() const {
    return make_ ? make_() : nullptr;
}

std::shared_ptr<KivPresetItem> KivPresetItemClass::instantiateWithDictionary(const QVariantMap& dictionary) const {
    std::shared_ptr<KivPresetItem> item = instantiate();
    if (!item) return nullptr;
    item->readDictionary(dictionary);
    return item->readFailed() ? nullptr : item;
}

const KivPresetItemClass* KivPresetItemClass::classFromType(qint64) const {
    return this;
}

qint64 KivPresetItemClass::typeFromName(const QString&) const {
    return 0;
}
