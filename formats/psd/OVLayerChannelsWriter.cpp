/*
 * Writes the pixels of the records channel by channel, following the lengths and row tables that
 * OVLayerBuilder stored in them. The constructor adds up the announced lengths, so the size of the
 * block is known before a pixel is fetched. Writing then checks each plane against its rectangle
 * and the bytes written against the announced length. Only a reference to the records is kept, so
 * they must outlive the writer and stay unchanged.
 */
#include "formats/psd/OVLayerChannelsWriter.h"

#include "formats/psd/OVPSDOutputStream.h"

OVLayerChannelsWriter::OVLayerChannelsWriter(const std::vector<OVRLEOptimizedLayer>& layers) : layers_(layers) {
    for (const OVRLEOptimizedLayer& layer : layers)
        for (const OVLayerChannel& channel : layer.layer.channels) commpressedDataLength_ += channel.channelDataLength;
}

QByteArray OVLayerChannelsWriter::dataForChannel(const OVRLEOptimizedLayer& layer, size_t index) {
    // The mask and the other channels have separate generators, and either may be missing; the
    // bytes stored in the record serve then.
    const int16_t id = layer.layer.channels[index].channelId;
    if (id == -2 && layer.maskGenerator) return layer.maskGenerator->dataForChannel(0);
    if (id != -2 && layer.layerGenerator) return layer.layerGenerator->dataForChannel(id == -1 ? 3 : uint64_t(id));
    return index < layer.channelsData.size() ? layer.channelsData[index] : QByteArray();
}

void OVLayerChannelsWriter::writeBlockToStream(OVPSDOutputStream& stream) const {
    for (const OVRLEOptimizedLayer& record : layers_) {
        const OVLayer& layer = record.layer;
        for (size_t i = 0; i < layer.channels.size() && !stream.failed(); ++i) {
            const OVLayerChannel& channel = layer.channels[i];
            // The mask has a rectangle of its own, which may differ in size from the layer's.
            const bool isMask = channel.channelId == -2 && layer.mask;
            const int64_t width = isMask ? int64_t(layer.mask->right) - layer.mask->left : int64_t(layer.right) - layer.left;
            const int64_t height = isMask ? int64_t(layer.mask->bottom) - layer.mask->top : int64_t(layer.bottom) - layer.top;
            // A length of 2 leaves room for the compression word alone, so no source is asked.
            if (channel.channelDataLength <= 2 || width <= 0 || height <= 0) {
                stream.writeUInt16(0);
                continue;
            }
            const QByteArray data = dataForChannel(record, i);
            // Checked before anything of this channel is written, because the packing below relies
            // on height rows of width bytes.
            if (data.size() != width * height) {
                stream.fail(OVPSDOutputStream::BadPixelSource,
                            QStringLiteral("The pixels of layer \"%1\" (channel %2) have %3 bytes instead of %4.")
                                .arg(layer.name)
                                .arg(channel.channelId)
                                .arg(data.size())
                                .arg(width * height));
                return;
            }
            const QByteArray table = i < record.RLELengthsForChannels.size() ? record.RLELengthsForChannels[i] : QByteArray();
            // Taken before the compression word, which the announced length includes: a raw
            // channel of 10 by 4 pixels must advance the stream by 2 + 40 = 42 bytes.
            const uint64_t start = stream.bytesWritten();
            if (table.isEmpty()) {
                stream.writeUInt16(0);
                stream.writeBytes(data);
            } else {
                stream.writeUInt16(1);
                stream.writeBytes(table);
                stream.writePackedRows(data, uint64_t(height), uint64_t(width));
            }
            // Catches a source whose pixels differ from those measured by the builder and now pack
            // to another size.
            if (!stream.failed() && stream.bytesWritten() - start != channel.channelDataLength)
                stream.fail(OVPSDOutputStream::BadPixelSource,
                            QStringLiteral("The pixels of layer \"%1\" changed while it was written.").arg(layer.name));
        }
    }
}
