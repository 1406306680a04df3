#include "formats/psd/OVLayerAndMaskSectionParser.h"

#include "engine/storage/KivStorageManager.h"
#include "formats/psd/OVChannelDecoder.h"
#include "formats/psd/OVLayerRecordDataParaser.h"

#include <algorithm>
#include <cstdlib>

OVLayerAndMaskSectionParser::OVLayerAndMaskSectionParser(std::shared_ptr<QIODevice> inputStream)
    : OVGenericParser(std::move(inputStream)) {}

bool OVLayerAndMaskSectionParser::rectangleIsAllowed(int32_t top, int32_t left, int32_t bottom, int32_t right,
                                                     QString* reason) {
    const int64_t width = int64_t(right) - left;
    const int64_t height = int64_t(bottom) - top;
    const KivStorageManager& manager = KivStorageManager::sharedInstance();
    const auto maxSide = std::min<int64_t>(MaximumSide, int64_t(manager.maxImageSize()));
    if (width >= 0 && height >= 0 && width <= maxSide && height <= maxSide &&
        uint64_t(width) * uint64_t(height) <= manager.maxImagePixels())
        return true;
    if (reason)
        *reason = QStringLiteral("A rectangle of %1 × %2 pixels is empty backwards or beyond the image limits.")
                      .arg(width)
                      .arg(height);
    return false;
}

const std::vector<OVLayer>& OVLayerAndMaskSectionParser::layers() {
    if (parsed_) return layers_;
    parsed_ = true;
    const uint16_t word = readUInt16();
    shouldIncludeAlphaChannel_ = (word & 0x8000) != 0;
    const int32_t count = std::abs(int32_t(int16_t(word)));
    layers_ = parseLayersWithCount(uint32_t(count));
    for (OVLayer& layer : layers_) {
        if (failed()) break;
        parseChannelImageDataFor(layer);
    }
    if (failed()) layers_.clear();
    return layers_;
}

std::vector<OVLayerChannel> OVLayerAndMaskSectionParser::parseLayerChannelsInformationWithCount(uint32_t count) {
    std::vector<OVLayerChannel> channels;
    if (uint64_t(count) * 6 > bytesLeft()) {
        fail(QStringLiteral("A layer's channel table runs past the layer information."));
        return channels;
    }
    for (uint32_t i = 0; i < count; ++i) {
        OVLayerChannel channel(readInt16());
        channel.channelDataLength = readUInt32();
        channels.push_back(channel);
    }
    return channels;
}

std::vector<OVLayer> OVLayerAndMaskSectionParser::parseLayersWithCount(uint32_t count) {
    std::vector<OVLayer> layers;
    for (uint32_t i = 0; i < count && !failed(); ++i) {
        OVLayer layer;
        layer.tempDataBlock = tempDataBlock;
        layer.top = readInt32();
        layer.left = readInt32();
        layer.bottom = readInt32();
        layer.right = readInt32();
        layer.numberOfChannelsInLayer = readUInt16();
        layer.channels = parseLayerChannelsInformationWithCount(layer.numberOfChannelsInLayer);
        (void)readKey();
        layer.blendModeKey = readKey();
        layer.opacity = readUInt8();
        layer.clipping = readUInt8();
        layer.flags = int8_t(readUInt8());
        (void)readUInt8();
        const QByteArray extra = readBytes(readUInt32(), "a layer record");
        if (failed()) break;
        QString reason;
        if (!rectangleIsAllowed(layer.top, layer.left, layer.bottom, layer.right, &reason)) {
            fail(reason);
            break;
        }
        OVLayerRecordDataParaser data(streamOverData(extra));
        if (data.failed()) {
            fail(data.failureReason());
            break;
        }
        if (data.layerMask &&
            !rectangleIsAllowed(data.layerMask->top, data.layerMask->left, data.layerMask->bottom,
                                data.layerMask->right, &reason)) {
            fail(reason);
            break;
        }
        layer.mask = data.layerMask;
        // A mask record without mask pixels masks nothing.
        if (layer.mask && std::none_of(layer.channels.begin(), layer.channels.end(),
                                       [](const OVLayerChannel& c) { return c.channelId == -2; }))
            layer.mask.reset();
        layer.name = data.layerName;
        layer.type = data.layerType;
        if (!data.groupBlendModeKey.isNull()) layer.blendModeKey = data.groupBlendModeKey;
        layer.protectionSettings = data.protectionSettings;
        layer.identifier = data.layerIdentifier;
        layer.numberOfChannelsInImage = numberOfChannelsInImage;
        layer.colorMode = colorMode;
        layers.push_back(std::move(layer));
    }
    return layers;
}

void OVLayerAndMaskSectionParser::parseChannelImageDataFor(OVLayer& layer) {
    QList<QByteArray> data;
    for (const OVLayerChannel& channel : layer.channels) {
        if (channel.channelDataLength == 0) {
            data.append(QByteArray());
            continue;
        }
        const QByteArray block = readBytes(channel.channelDataLength, "a channel's image data");
        if (failed()) return;
        // Only colour, transparency and the user mask are pixels of the layer;
        // the real user mask (−3) and unknown channels are passed over.
        const bool isMask = channel.channelId == -2;
        if ((!channel.isPixelChannel() && !isMask) || (isMask && !layer.mask) || block.size() < 2) {
            data.append(QByteArray());
            continue;
        }
        const CGRect rect = isMask ? layer.mask->bounds() : layer.bounds();
        const auto rows = uint32_t(rect.size.height);
        const auto rowLength = uint32_t(rect.size.width);
        const auto* b = reinterpret_cast<const uint8_t*>(block.constData());
        const uint16_t compression = uint16_t((b[0] << 8) | b[1]);
        QString reason;
        const std::optional<QByteArray> pixels =
            OVChannelDecoder::decode(block.mid(2), compression, rows, rowLength, &reason);
        if (!pixels) {
            fail(reason);
            return;
        }
        data.append(*pixels);
    }
    layer.setChannelsData(data);
}
