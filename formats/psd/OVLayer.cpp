/*
 * Describes a layer record as a dictionary and passes its pixels on. The section parser fills the
 * fields first, takes the channel order from interleavingOrder, and then calls handOverPixels,
 * which goes one of two ways: with a callback the data travels beside a dictionary, without one it
 * is saved and its path kept. toDictionary reflects the fields at the moment of the call, so what
 * it should contain must be set before it.
 */
#include "formats/psd/OVLayer.h"

#include "formats/psd/OVBlendingModeEnumMap.h"
#include "formats/psd/OVPhotoshopDocument.h"
#include "platform/CGGeometryDictionary.h"

#include <QUuid>

#include <algorithm>

bool OVLayer::containsAlpha() const {
    return std::any_of(channels.begin(), channels.end(), [](const OVLayerChannel& c) { return c.channelId == -1; });
}

uint32_t OVLayer::numberOfChannels() const {
    return uint32_t(std::count_if(channels.begin(), channels.end(),
                                  [](const OVLayerChannel& c) { return c.isPixelChannel(); }));
}

std::optional<int> OVLayer::blendingMode() const { return OVBlendingModeEnumMap::blendingModeForKey(blendModeKey); }

QVariantMap OVLayer::toDictionary() const {
    QVariantMap dictionary{
        {QStringLiteral("visible"), isVisible()},
        {QStringLiteral("opacity"), opacity},
        {QStringLiteral("bounds"), CGRectCreateDictionaryRepresentation(bounds())},
        {QStringLiteral("type"), type},
        {QStringLiteral("containsAlpha"), containsAlpha()},
        {QStringLiteral("clippingMask"), clipping},
        {QStringLiteral("lockTransparency"), isTransparencyLocked()},
        {QStringLiteral("lockPixels"), isPixelDataLocked()},
        {QStringLiteral("lockPosition"), isPositionLocked()},
        {QStringLiteral("lockNesting"), isNestingLocked()},
        {QStringLiteral("lockAll"), areAllSettingsLocked()},
        {QStringLiteral("active"), selected},
        {QStringLiteral("numberOfChannels"), numberOfChannels()},
    };
    // The blend mode, name and mask are left out when there is none, so a reader of the dictionary
    // has to test for these keys.
    if (const auto mode = blendingMode()) dictionary.insert(QStringLiteral("blending"), *mode);
    if (!name.isNull()) dictionary.insert(QStringLiteral("name"), name);
    if (mask) dictionary.insert(QStringLiteral("mask"), mask->toDictionary());
    // Gets both the path and the temporary name; handOverPixels sets one or the other, depending
    // on whether there is a callback.
    OVPhotoshopDocument::insertPixelsLocation(dictionary, QStringLiteral("layerDataPath"), layerDataPath, tempName,
                                              colorMode, numberOfChannelsInImage, false);
    return dictionary;
}

std::vector<std::size_t> OVLayer::interleavingOrder() const {
    std::vector<std::size_t> order;
    for (std::size_t i = 0; i < channels.size(); ++i)
        if (channels[i].isPixelChannel()) order.push_back(i);
    std::stable_sort(order.begin(), order.end(), [this](std::size_t a, std::size_t b) {
        // Transparency has the identifier −1 and would sort first; ranking it at 32768 puts it
        // after every 16-bit identifier. Channels stored as −1, 0, 1, 2 give the indices 1, 2, 3,
        // 0. The stable sort keeps channels with equal identifiers in file order.
        const auto rank = [](int16_t id) { return id == -1 ? int(INT16_MAX) + 1 : int(id); };
        return rank(channels[a].channelId) < rank(channels[b].channelId);
    });
    return order;
}

void OVLayer::handOverPixels(const QByteArray& pixels, const std::optional<QByteArray>& maskPlane) {
    {
        const QString uuid = QUuid::createUuid().toString(QUuid::WithoutBraces);
        if (tempDataBlock) {
            // Named before toDictionary runs, so that the dictionary given to the callback is
            // built with this name.
            tempName = QStringLiteral("layerData/") + uuid;
            tempDataBlock(toDictionary(), pixels);
        } else {
            layerDataPath = OVPhotoshopDocument::saveTemporaryData(QStringLiteral("layerData"), uuid, pixels);
        }
    }
    // A plane that is present but empty is still handed on; only a missing plane or mask ends
    // here.
    if (!mask || !maskPlane) return;
    const QString uuid = QUuid::createUuid().toString(QUuid::WithoutBraces);
    if (tempDataBlock) {
        mask->tempName = QStringLiteral("maskData/") + uuid;
        // The mask's own dictionary is built from its own fields, so the layer's values are copied
        // in before toDictionary is called on it.
        mask->numberOfChannelsInImage = numberOfChannelsInImage;
        mask->colorMode = colorMode;
        tempDataBlock(mask->toDictionary(), *maskPlane);
    } else {
        mask->dataPath = OVPhotoshopDocument::saveTemporaryData(QStringLiteral("maskData"), uuid, *maskPlane);
    }
}
