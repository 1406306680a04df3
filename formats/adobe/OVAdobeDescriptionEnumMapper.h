#pragma once

#include <QHash>
#include <QString>

// Gives the values of one enumeration type their numbers; 0 for a value the
// map lacks.
class OVAdobeDescriptionEnumMapper {
public:
    explicit OVAdobeDescriptionEnumMapper(QHash<QString, int> enumMap = {}) : enumMap_(std::move(enumMap)) {}
    // The mapper of blend-mode keys ("BlnM") on "OVBlendingModeEnumMap".
    static OVAdobeDescriptionEnumMapper blendingModeMapper();
    // The mapper on the program's table `name` (a property list of the
    // formats' resources); it maps nothing when the table cannot be read.
    static OVAdobeDescriptionEnumMapper fromPropertyList(const QString& name);

    const QHash<QString, int>& enumMap() const { return enumMap_; }
    int enumForKey(const QString& key) const { return enumMap_.value(key, 0); }

private:
    QHash<QString, int> enumMap_;
};
