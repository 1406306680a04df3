#pragma once

#include "formats/psd/OVRLEOptimizedLayer.h"

#include <QByteArray>

#include <cstdint>
#include <vector>

// A document ready to be written: header values and the records bottom-most
// first (file order); the merged image as planes when it is given as bytes.
struct OVRLEOptimizedDocument {
    uint16_t numberOfChannelsInImage = 0;
    uint32_t height = 0;
    uint32_t width = 0;
    uint16_t depth = 8;
    uint32_t colorMode = 3;
    int32_t resolution = 72;
    bool containsAlpha = false;
    std::vector<OVRLEOptimizedLayer> layers;
    QByteArray completeImageData;
};
