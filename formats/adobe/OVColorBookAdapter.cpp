/*
 * Looks up a colour in two steps: the book map turns a book identifier into a list name, and that
 * list turns the colour key into a colour dictionary. A miss at either step ends the lookup with
 * nothing.
 */
#include "formats/adobe/OVColorBookAdapter.h"

#include "formats/adobe/OVPropertyList.h"

#include <QDir>

OVColorBookAdapter::OVColorBookAdapter(QString folder) : folder_(std::move(folder)) {}

const QVariantMap& OVColorBookAdapter::colorBookMap() {
    // Anything but a map becomes an empty map, which is kept too, so a failed read is not
    // repeated.
    if (!colorBookMap_) colorBookMap_ = OVPropertyList::read(QDir(folder_).filePath(QStringLiteral("bookMap.plist"))).toMap();
    return *colorBookMap_;
}

std::optional<QVariantMap> OVColorBookAdapter::colorBookForBookIdentifier(const QString& identifier) {
    // An unknown identifier gives an empty name, which is refused below.
    const QString name = colorBookMap().value(identifier).toString();
    // A list name is one file of the folder, never a path.
    if (name.isEmpty() || name.contains(QLatin1Char('/')) || name.startsWith(QLatin1Char('.'))) return std::nullopt;
    const QVariant book = OVPropertyList::read(QDir(folder_).filePath(name + QStringLiteral(".plist")));
    if (book.typeId() != QMetaType::QVariantMap) return std::nullopt;
    return book.toMap();
}

std::optional<QVariantMap> OVColorBookAdapter::colorDescriptorForColorBookKey(const QString& key,
                                                                              const QString& bookIdentifier) {
    // Only a null identifier stops here; an empty one that is not null is still looked up.
    if (bookIdentifier.isNull()) return std::nullopt;
    const auto book = colorBookForBookIdentifier(bookIdentifier);
    if (!book) return std::nullopt;
    const QVariant colour = book->value(key);
    if (colour.typeId() != QMetaType::QVariantMap) return std::nullopt;
    return colour.toMap();
}
