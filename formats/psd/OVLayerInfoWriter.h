#pragma once

#include "formats/psd/OVLayerChannelsWriter.h"
#include "formats/psd/OVLayerRecordsWriter.h"

#include <cstdint>
#include <vector>

class OVPSDOutputStream;

// The layer info block: its length, the layer count (negative when the
// document's merged image has transparency), the records, the channel image
// data and a zero byte when the content is odd.
class OVLayerInfoWriter {
public:
    OVLayerInfoWriter(const std::vector<OVRLEOptimizedLayer>& layers, bool containsAlpha);

    // Layer count, records and channel data.
    uint64_t contentLength() const;
    uint64_t blockLength() const { return 4 + contentLength() + contentLength() % 2; }
    void writeBlockToStream(OVPSDOutputStream& stream) const;

private:
    size_t count_ = 0;
    bool containsAlpha_ = false;
    OVLayerRecordsWriter records_;
    OVLayerChannelsWriter channels_;
};
