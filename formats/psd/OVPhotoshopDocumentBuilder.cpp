/*
 * Copies the header values and gathers the records of all layer builders into one list for the
 * writer. Null builders are skipped.
 */
#include "formats/psd/OVPhotoshopDocumentBuilder.h"

#include <algorithm>
#include <iterator>

OVRLEOptimizedDocument OVPhotoshopDocumentBuilder::createDocument() const {
    OVRLEOptimizedDocument document;
    document.numberOfChannelsInImage = numberOfChannelsInImage;
    document.height = height;
    document.width = width;
    document.depth = depth;
    document.colorMode = colorMode;
    document.containsAlpha = containsAlpha;
    document.resolution = resolution;
    for (const auto& builder : layerBuilders) {
        if (!builder) continue;
        std::vector<OVRLEOptimizedLayer> records = builder->createLayers();
        std::move(records.begin(), records.end(), std::back_inserter(document.layers));
    }
    // Reverses the whole list, including the records within one builder's result: builders giving
    // [a, b] and [c] end up as c, b, a.
    std::reverse(document.layers.begin(), document.layers.end());
    document.completeImageData = completeImageData;
    return document;
}
