#pragma once

#include "engine/storage/OVLayerBuilderProtocol.h"
#include "formats/psd/OVLayer.h"

#include <QByteArray>

#include <memory>
#include <vector>

// A layer record ready to be written: the record, its PackBits row tables
// (parallel to the record's channels; empty for a channel stored raw or
// without pixels) and where its pixels come from when they are written: the
// pixel sources, or explicit bytes parallel to the channels.
struct OVRLEOptimizedLayer {
    OVLayer layer;
    std::vector<QByteArray> RLELengthsForChannels;
    std::shared_ptr<OVLayerBuilderProtocol> layerGenerator;
    std::shared_ptr<OVLayerBuilderProtocol> maskGenerator;
    std::vector<QByteArray> channelsData;
};
