#pragma once

#include "formats/psd/OVLayerBuilder.h"
#include "formats/psd/OVRLEOptimizedDocument.h"

#include <QByteArray>

#include <cstdint>
#include <memory>
#include <vector>

// The exported document's header values and its layer builders (top-most
// first), turned into the records in file order (bottom-most first).
class OVPhotoshopDocumentBuilder {
public:
    uint16_t numberOfChannelsInImage = 4;
    uint32_t height = 0;
    uint32_t width = 0;
    uint16_t depth = 8;
    uint32_t colorMode = 3;
    bool containsAlpha = true;
    int32_t resolution = 72;
    std::vector<std::shared_ptr<OVLayerBuilder>> layerBuilders;
    // The merged image as planes; empty when the writer gets a pixel source for it.
    QByteArray completeImageData;

    OVRLEOptimizedDocument createDocument() const;
};
