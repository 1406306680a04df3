/*
 * Builds mappers either from the table that OVBlendingModeEnumMap supplies or from a property list
 * the caller names, looked up in the Qt resources.
 */
#include "formats/adobe/OVAdobeDescriptionEnumMapper.h"

#include "formats/psd/OVBlendingModeEnumMap.h"

OVAdobeDescriptionEnumMapper OVAdobeDescriptionEnumMapper::blendingModeMapper() {
    return OVAdobeDescriptionEnumMapper(OVBlendingModeEnumMap::map());
}

OVAdobeDescriptionEnumMapper OVAdobeDescriptionEnumMapper::fromPropertyList(const QString& name) {
    return OVAdobeDescriptionEnumMapper(
        OVBlendingModeEnumMap::readPropertyList(QStringLiteral(":/formats/%1.plist").arg(name)));
}
