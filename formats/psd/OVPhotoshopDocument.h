#pragma once

#include "formats/psd/OVLayer.h"

#include <QByteArray>
#include <QString>
#include <QVariantList>
#include <QVariantMap>

#include <cstdint>
#include <functional>
#include <vector>

// A layered PSD file as read: header values, the layer records bottom-most
// first, and where the merged image went (the callback's `tempName` or a
// temporary file). Its dictionary form nests the layers as groups, top-most
// first, for the document model to build a document from.
class OVPhotoshopDocument {
public:
    using TempDataBlock = OVLayer::TempDataBlock;

    uint16_t numberOfChannelsInImage = 0;
    uint16_t height = 0;
    uint16_t width = 0;
    uint16_t depth = 8;
    uint32_t colorMode = 0;
    int32_t resolution = 0;
    bool containsAlpha = false;
    // Rows of the merged image could not be read as they stand and were filled.
    bool mergedImageDamaged = false;
    // Extra channels of spot colours, which are not shown.
    int numberOfSpotChannels = 0;
    std::vector<OVLayer> layers;
    QString completeImageDataPath;
    QString tempName;
    TempDataBlock tempDataBlock;

    QVariantMap toDictionary() const { return toDictionaryWithLayerParsing(true); }
    QVariantMap toDictionaryWithLayerParsing(bool parseLayers) const;
    // The records from `index` down as one level of the tree: every folder
    // carries its children, and a level ends after a group's end record.
    QVariantList serializeLayersStartingAtIndex(int64_t& index) const;
    // Stores the merged image given as height × width pixels of its channels interleaved.
    void setCompleteImageData(const QByteArray& pixels);

    // Where a pixel set went: the file's path under `pathKey`, else the callback's
    // name with the colour mode, channel count and mask flag it was handed with.
    static void insertPixelsLocation(QVariantMap& dictionary, const QString& pathKey, const QString& path,
                                     const QString& tempName, uint32_t colorMode, uint16_t channels, bool isMask);
    // Writes the bytes as <temporary folder>/<folder>/<name>; the path (empty when it failed).
    static QString saveTemporaryData(const QString& folder, const QString& name, const QByteArray& data);
};
