#pragma once

#include <QString>
#include <QVariantMap>

// Gives descriptor item keys their readable names. An entry of the key map is
// a name, or by item type tag a name, or by type tag and the item's class id a
// name; a key without a fitting entry stays as read.
class OVAdobeDescriptorKeyMapper {
public:
    explicit OVAdobeDescriptorKeyMapper(QVariantMap keyMap = {}) : keyMap_(std::move(keyMap)) {}
    // The mapper on the program's table "OVDescriptionKeyMap".
    static OVAdobeDescriptorKeyMapper descriptionKeyMapper();

    const QVariantMap& keyMap() const { return keyMap_; }
    void setKeyMap(QVariantMap keyMap) { keyMap_ = std::move(keyMap); }
    // `classId` is null for items that are not descriptors.
    QString mapKey(const QString& key, const QString& type, const QString& classId) const;

private:
    QVariantMap keyMap_;
};
