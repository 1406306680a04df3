#pragma once

#include "formats/psd/OVRLEOptimizedLayer.h"

#include <QByteArray>

#include <cstdint>
#include <vector>

class OVPSDOutputStream;

// The channel image data of every record in file order, each channel in the
// order of its record's table: compression word 0 and nothing else for a
// channel without pixels, 1 with the row table and the packed rows, or 0 with
// the raw bytes. The pixels are fetched from their source when the channel is
// written and dropped right after, so one channel is in memory at a time. A
// source that gives another number of bytes than the rectangle holds, or
// pixels that pack to another size than announced, fail the stream instead of
// leaving a file whose lengths do not add up.
class OVLayerChannelsWriter {
public:
    explicit OVLayerChannelsWriter(const std::vector<OVRLEOptimizedLayer>& layers);

    void writeBlockToStream(OVPSDOutputStream& stream) const;
    // The sum of every channel's `channelDataLength`.
    uint64_t blockLength() const { return commpressedDataLength_; }

    // The bytes of the record's channel at `index`: from the pixel sources
    // (transparency is the source's channel 3, the mask the mask source's 0), else the explicit bytes.
    static QByteArray dataForChannel(const OVRLEOptimizedLayer& layer, size_t index);

private:
    const std::vector<OVRLEOptimizedLayer>& layers_;
    uint64_t commpressedDataLength_ = 0;
};
