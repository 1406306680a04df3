#pragma once

#include "engine/document/KivMerger.h"

#include <QString>
#include <QVariantMap>

#include <functional>
#include <memory>
#include <optional>
#include <typeindex>
#include <typeinfo>

class KivMerger;
class KivMergerImage;

// A layer-tree node class as a value, found by the type name the document
// files store: it makes nodes of the class from their dictionary form. The
// document model registers its own kinds; the adjustment and text areas
// register theirs with registerClass(). "root" names the root's class when it
// is written, but never gives a class back: the document makes its root itself.
class KivMergerClass {
public:
    using DictionaryFactory = std::function<std::shared_ptr<KivMerger>(const QVariantMap& dictionary,
                                                                       const std::shared_ptr<KivMergerImage>& image)>;

    // The class of a type name ("huesaturation" reads as "hue-saturation"); none
    // for an unknown name, for "root" and for a known name no area
    // registered.
    static std::optional<KivMergerClass> classFromType(const QString& type);
    // The type name of exactly this class (subclasses do not match); none for
    // others.
    static std::optional<QString> typeNameOfClass(const std::type_info& type);

    template <class T>
    static void registerClass(const QString& typeName) {
        registerType(
            typeName, typeid(T), [](const QVariantMap& dictionary, const std::shared_ptr<KivMergerImage>& image) {
                return std::static_pointer_cast<KivMerger>(KivMerger::makeWithDictionary<T>(dictionary, image));
            });
    }
    // Names a class for writing only.
    static void registerWrittenType(const QString& typeName, const std::type_info& type);

    const QString& typeName() const { return typeName_; }
    std::shared_ptr<KivMerger> makeWithDictionary(const QVariantMap& dictionary,
                                                  const std::shared_ptr<KivMergerImage>& image) const {
        return factory_(dictionary, image);
    }

private:
    KivMergerClass(QString typeName, DictionaryFactory factory)
        : typeName_(std::move(typeName)), factory_(std::move(factory)) {}
    static void registerType(const QString& typeName, const std::type_info& type, DictionaryFactory factory);

    QString typeName_;
    DictionaryFactory factory_;
};
