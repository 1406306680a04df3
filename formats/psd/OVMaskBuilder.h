#pragma once

#include "engine/storage/OVLayerBuilderProtocol.h"
#include "formats/psd/OVLayerMask.h"

#include <QByteArray>

#include <cstdint>
#include <memory>

// The user mask of an exported layer: its rectangle in document pixels,
// whether it is enabled, and its pixels (one byte each) from a one-channel
// pixel source or as explicit bytes.
class OVMaskBuilder {
public:
    uint32_t colorMode = 3;
    int32_t top = 0;
    int32_t left = 0;
    int32_t bottom = 0;
    int32_t right = 0;
    bool enabled = true;
    std::shared_ptr<OVLayerBuilderProtocol> layerGenerator;
    QByteArray maskData;

    // Default colour 0 (hidden outside the rectangle); flag 2 when disabled.
    OVLayerMask createMask() const;
};
