/*
 * Serializes the layer records back to back. One extra-field writer is built per layer, so
 * `writers_[i]` and `layers_[i]` belong together by index, and the vector passed in must outlive
 * this object, which keeps a reference to it.
 */
#include "formats/psd/OVLayerRecordsWriter.h"

#include "formats/psd/OVPSDOutputStream.h"

OVLayerRecordsWriter::OVLayerRecordsWriter(const std::vector<OVRLEOptimizedLayer>& layers) : layers_(layers) {
    writers_.reserve(layers.size());
    for (const OVRLEOptimizedLayer& layer : layers) writers_.emplace_back(layer.layer);
}

void OVLayerRecordsWriter::writeBlockToStream(OVPSDOutputStream& stream) const {
    for (size_t i = 0; i < layers_.size(); ++i) {
        const OVLayer& layer = layers_[i].layer;
        stream.writeInt32(layer.top);
        stream.writeInt32(layer.left);
        stream.writeInt32(layer.bottom);
        stream.writeInt32(layer.right);
        stream.writeUInt16(uint16_t(layer.channels.size()));
        for (const OVLayerChannel& channel : layer.channels) {
            stream.writeInt16(channel.channelId);
            stream.writeUInt32(channel.channelDataLength);
        }
        stream.writeBytes(QByteArrayLiteral("8BIM"));
        // The key fills exactly 4 bytes: "mul" gains a trailing space, a longer key is cut.
        stream.writeBytes(layer.blendModeKey.toLatin1().leftJustified(4, ' ', true));
        stream.writeUInt8(layer.opacity);
        stream.writeUInt8(layer.clipping);
        stream.writeUInt8(uint8_t(layer.flags));
        stream.writeUInt8(0);
        stream.writeUInt32(uint32_t(writers_[i].blockLength()));
        writers_[i].writeBlockToStream(stream);
    }
}

// Must match the bytes written above: 34 fixed (rectangle 16, channel count 2, signature and key
// 8, four single bytes, extra length 4) plus 6 per channel, so 4 channels give 58 before the extra
// data.
uint64_t OVLayerRecordsWriter::blockLength() const {
    uint64_t length = 0;
    for (size_t i = 0; i < layers_.size(); ++i)
        length += 34 + 6 * uint64_t(layers_[i].layer.channels.size()) + writers_[i].blockLength();
    return length;
}
