/*
 * Describes a mask as a dictionary with its bounds, its enabled state and where its pixels are.
 */
#include "formats/psd/OVLayerMask.h"

#include "formats/psd/OVPhotoshopDocument.h"
#include "platform/CGGeometryDictionary.h"

QVariantMap OVLayerMask::toDictionary() const {
    QVariantMap dictionary{{QStringLiteral("bounds"), CGRectCreateDictionaryRepresentation(bounds())},
                           {QStringLiteral("enabled"), isEnabled()}};
    OVPhotoshopDocument::insertPixelsLocation(dictionary, QStringLiteral("dataPath"), dataPath, tempName, colorMode,
                                              numberOfChannelsInImage, true);
    // A mask has one byte per pixel, so its count is set to 1 whatever the image has.
    if (dataPath.isEmpty() && !tempName.isEmpty()) dictionary.insert(QStringLiteral("numberOfChannels"), 1);
    return dictionary;
}
