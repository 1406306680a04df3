/*
 * Resolves a key by descending nested maps only as far as the entry found demands: key, then item
 * type, then class id.
 */
#include "formats/adobe/OVAdobeDescriptorKeyMapper.h"

#include "formats/adobe/OVPropertyList.h"

OVAdobeDescriptorKeyMapper OVAdobeDescriptorKeyMapper::descriptionKeyMapper() {
    // Read once, on the first call; later mappers are built from the same static table.
    static const QVariantMap table = OVPropertyList::read(QStringLiteral(":/formats/OVDescriptionKeyMap.plist")).toMap();
    return OVAdobeDescriptorKeyMapper(table);
}

QString OVAdobeDescriptorKeyMapper::mapKey(const QString& key, const QString& type, const QString& classId) const {
    const QVariant entry = keyMap_.value(key);
    if (entry.typeId() == QMetaType::QString) return entry.toString();
    if (entry.typeId() != QMetaType::QVariantMap) return key;
    const QVariant byType = entry.toMap().value(type);
    if (byType.typeId() == QMetaType::QString) return byType.toString();
    if (byType.typeId() == QMetaType::QVariantMap && !classId.isNull()) {
        const QVariant byClass = byType.toMap().value(classId);
        if (byClass.typeId() == QMetaType::QString) return byClass.toString();
    }
    return key;
}
