#pragma once

#include "formats/psd/OVLayerExtraFieldWriter.h"
#include "formats/psd/OVRLEOptimizedLayer.h"

#include <cstdint>
#include <vector>

class OVPSDOutputStream;

// The layer records, in file order (bottom-most first): rectangle, channel
// table, "8BIM", blend key, opacity, clipping, flags, a filler byte, then the
// length and bytes of the extra data.
class OVLayerRecordsWriter {
public:
    explicit OVLayerRecordsWriter(const std::vector<OVRLEOptimizedLayer>& layers);

    void writeBlockToStream(OVPSDOutputStream& stream) const;
    uint64_t blockLength() const;

private:
    const std::vector<OVRLEOptimizedLayer>& layers_;
    std::vector<OVLayerExtraFieldWriter> writers_;
};
