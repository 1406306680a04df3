/*
 * Frames the layer records and their pixels as one block with a length and a count in front. Both
 * limits are tested before the first byte, so a refused document writes nothing here.
 */
#include "formats/psd/OVLayerInfoWriter.h"

#include "formats/psd/OVPSDOutputStream.h"

OVLayerInfoWriter::OVLayerInfoWriter(const std::vector<OVRLEOptimizedLayer>& layers, bool containsAlpha)
    : count_(layers.size()), containsAlpha_(containsAlpha), records_(layers), channels_(layers) {}

uint64_t OVLayerInfoWriter::contentLength() const { return 2 + records_.blockLength() + channels_.blockLength(); }

void OVLayerInfoWriter::writeBlockToStream(OVPSDOutputStream& stream) const {
    const uint64_t content = contentLength();
    if (count_ > 32767) {
        stream.fail(OVPSDOutputStream::WriteFailed, QStringLiteral("A PSD file holds at most 32767 layer records."));
        return;
    }
    // The padding byte is part of the announced length: a content of 101 bytes is announced as
    // 102.
    if (content + content % 2 > 0xffffffffu) {
        stream.fail(OVPSDOutputStream::WriteFailed, QStringLiteral("The layers do not fit a PSD file (4 GB at most)."));
        return;
    }
    stream.writeUInt32(uint32_t(content + content % 2));
    const int16_t count = int16_t(count_);
    // The sign only carries the alpha flag; three layers with alpha are written as −3.
    stream.writeInt16(containsAlpha_ ? int16_t(-count) : count);
    records_.writeBlockToStream(stream);
    channels_.writeBlockToStream(stream);
    if (content % 2) stream.writeUInt8(0);
}
