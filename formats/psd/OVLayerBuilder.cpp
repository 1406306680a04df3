/*
 * Turns a builder, or a tree of them for a group, into the flat list of records that the writers
 * take, with the channel lengths and row tables already worked out. createLayers copies the
 * fields, then generateChannelsInformation fetches each plane and hands it to addChannel, which
 * fills the record's parallel lists. Planes from a generator are dropped once measured, because
 * OVLayerChannelsWriter asks for them again; the generator must therefore give the same bytes both
 * times.
 */
#include "formats/psd/OVLayerBuilder.h"

#include "formats/psd/OVHorizontalLineRLEEncoder.h"

#include <algorithm>
#include <iterator>

// Even an empty list makes the builder a group, which then yields a single record of type 1 or 2
// and no end record.
void OVLayerBuilder::setLayerBuilders(std::vector<std::shared_ptr<OVLayerBuilder>> builders, bool closedFolder) {
    layerBuilders_ = std::move(builders);
    isGroup_ = true;
    isClosedFolder_ = closedFolder;
}

void OVLayerBuilder::setColorChannels(const QList<QByteArray>& colors, const QByteArray& alpha) {
    colorsChannels_ = colors;
    alphaChannel_ = alpha;
}

QString OVLayerBuilder::blendModeKey() const {
    QString key;
    // QHash has no fixed iteration order, so among several keys of one mode the smallest is taken;
    // otherwise the key written could differ from run to run.
    for (auto it = blendingModeMap.constBegin(); it != blendingModeMap.constEnd(); ++it)
        if (it.value() == blendingMode && (key.isNull() || it.key() < key)) key = it.key();
    return key.isNull() ? QStringLiteral("norm") : key;
}

int32_t OVLayerBuilder::protectionSettings() const {
    // Unsigned because bit 31 is used; the cast at the end makes such a value negative.
    // Transparency and position locked give 1 | 4 = 5.
    uint32_t settings = 0;
    if (isTransparencyLocked) settings |= 1;
    if (isPixelDataLocked) settings |= 2;
    if (isPositionLocked) settings |= 4;
    if (isNestingLocked) settings |= 8;
    if (areAllSettingsLocked) settings |= 0x80000000u;
    return int32_t(settings);
}

std::vector<OVRLEOptimizedLayer> OVLayerBuilder::createLayers() const {
    OVRLEOptimizedLayer record;
    OVLayer& layer = record.layer;
    layer.colorMode = colorMode;
    layer.top = top;
    layer.left = left;
    layer.bottom = bottom;
    layer.right = right;
    layer.opacity = opacity;
    layer.clipping = clipping;
    layer.name = name;
    layer.identifier = identifier;
    layer.selected = selected;
    layer.blendModeKey = blendModeKey();
    // Bit 0x02 hides the layer. A group and its end add 0x10 further down, so a visible group has
    // 0x18 and a hidden one 0x1a.
    layer.flags = int8_t(isVisible ? 0x08 : 0x0a);
    layer.protectionSettings = protectionSettings();
    if (maskBuilder) {
        layer.mask = maskBuilder->createMask();
        record.maskGenerator = maskBuilder->layerGenerator;
    }
    record.layerGenerator = layerGenerator;
    generateChannelsInformation(record);
    layer.numberOfChannelsInLayer = uint16_t(layer.channels.size());

    std::vector<OVRLEOptimizedLayer> result;
    if (!isGroup_) {
        result.push_back(std::move(record));
        return result;
    }
    layer.type = isClosedFolder_ ? 2 : 1;
    layer.flags = int8_t(layer.flags | 0x18);
    result.push_back(std::move(record));
    // Children append their records depth first, so those of a nested group stay together.
    for (const auto& child : layerBuilders_) {
        if (!child) continue;
        std::vector<OVRLEOptimizedLayer> records = child->createLayers();
        std::move(records.begin(), records.end(), std::back_inserter(result));
    }
    // The last record collected becomes the end of the group, whatever it was before, so the
    // caller has to place a builder for the end after the real children.
    if (result.size() > 1) {
        OVLayer& end = result.back().layer;
        end.type = 3;
        end.flags = int8_t(end.flags | 0x18);
    }
    return result;
}

void OVLayerBuilder::generateChannelsInformation(OVRLEOptimizedLayer& record) const {
    const int64_t width = int64_t(right) - left;
    const int64_t height = int64_t(bottom) - top;
    const bool empty = width <= 0 || height <= 0;
    // Channel −1 is fetched as the generator's channel 3. Without a generator the given plane is
    // used, and colorsChannels_.value gives an empty array for an index past the list.
    auto pixels = [&](int64_t channel, const QByteArray& given) {
        if (empty) return QByteArray();
        return layerGenerator ? layerGenerator->dataForChannel(uint64_t(channel)) : given;
    };
    if (containsAlpha) addChannel(record, -1, pixels(3, alphaChannel_), height, width);
    for (uint64_t i = 0; i < numberOfColorChannels; ++i)
        addChannel(record, int16_t(i), pixels(int64_t(i), colorsChannels_.value(qsizetype(i))), height, width);
    if (maskBuilder) {
        const int64_t maskWidth = int64_t(maskBuilder->right) - maskBuilder->left;
        const int64_t maskHeight = int64_t(maskBuilder->bottom) - maskBuilder->top;
        QByteArray mask;
        if (maskWidth > 0 && maskHeight > 0)
            mask = maskBuilder->layerGenerator ? maskBuilder->layerGenerator->dataForChannel(0) : maskBuilder->maskData;
        // The mask has to be the last channel added, since the clearing below finds it with
        // back().
        addChannel(record, -2, mask, maskHeight, maskWidth);
    }
    // Pixel sources are asked again when the channel is written; only explicit bytes are kept.
    if (layerGenerator) {
        for (size_t i = 0; i < record.channelsData.size(); ++i)
            if (record.layer.channels[i].channelId != -2) record.channelsData[i].clear();
    }
    if (maskBuilder && maskBuilder->layerGenerator && !record.channelsData.empty()) record.channelsData.back().clear();
}

void OVLayerBuilder::addChannel(OVRLEOptimizedLayer& record, int16_t identifier, const QByteArray& data, int64_t rows,
                                int64_t rowLength) {
    OVLayerChannel channel(identifier);
    QByteArray table;
    // A channel without pixels is just its compression word, hence the length 2.
    if (rows <= 0 || rowLength <= 0) {
        channel.channelDataLength = 2;
    } else {
        const uint64_t raw = uint64_t(rows) * uint64_t(rowLength);
        // Starting from the raw size makes a plane of the wrong size lose the comparison below, so
        // it gets no table and is announced as raw.
        uint64_t packed = raw;
        // Bytes of another size than the rectangle are written raw and refused by the writer.
        if (uint64_t(data.size()) == raw) {
            table = QByteArray(qsizetype(2 * rows), Qt::Uninitialized);
            packed = 2 * uint64_t(rows) +
                     OVHorizontalLineRLEEncoder::calculateRowLengths(reinterpret_cast<uint8_t*>(table.data()), data,
                                                                     uint32_t(rows), uint32_t(rowLength));
        }
        // The table counts against packing: 100 rows of 50 bytes are 5000 raw, and if they pack to
        // 1000 the total is 200 + 1000 = 1200, announced as 1202 with the compression word.
        if (packed < raw) {
            channel.channelDataLength = uint32_t(packed + 2);
        } else {
            // An empty table is what tells the writer to store the channel raw.
            table.clear();
            // The capped length is enough to push the total over the limit in OVLayerInfoWriter,
            // which then refuses the file instead of writing a wrapped length.
            channel.channelDataLength = uint32_t(std::min<uint64_t>(raw + 2, 0xffffffffu));
        }
    }
    // The three lists share one index, so they must grow together.
    record.layer.channels.push_back(channel);
    record.RLELengthsForChannels.push_back(table);
    record.channelsData.push_back(data);
}
