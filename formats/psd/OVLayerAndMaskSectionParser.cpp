/*
 * Reads the layer records of a PSD file and then their channel data, which follows all the records
 * in the same order. layers() drives both passes: parseLayersWithCount builds and checks every
 * record, then parseChannelImageDataFor unpacks, interleaves and hands over one layer's pixels at
 * a time. The document's size, colour mode, channel count and callback are used on the way, so
 * they must be set before the first call of layers(). Any failure ends the work and leaves the
 * list empty.
 */
#include "formats/psd/OVLayerAndMaskSectionParser.h"

#include "engine/storage/KivStorageManager.h"
#include "formats/psd/OVChannelInterleaver.h"
#include "formats/psd/OVChannelRows.h"
#include "formats/psd/OVLayerRecordDataParaser.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

OVLayerAndMaskSectionParser::OVLayerAndMaskSectionParser(std::shared_ptr<QIODevice> inputStream)
    : OVGenericParser(std::move(inputStream)) {}

bool OVLayerAndMaskSectionParser::rectangleIsAllowed(int32_t top, int32_t left, int32_t bottom, int32_t right,
                                                     QString* reason) {
    // Computed in 64 bits because the difference of two 32-bit edges may not fit in 32: from
    // −2147483648 to 2147483647 is 4294967295.
    const int64_t width = int64_t(right) - left;
    const int64_t height = int64_t(bottom) - top;
    const KivStorageManager& manager = KivStorageManager::sharedInstance();
    const auto maxSide = std::min<int64_t>(MaximumSide, int64_t(manager.maxImageSize()));
    // The signs are tested before the product, since a negative side cast to unsigned would become
    // a huge number.
    if (width >= 0 && height >= 0 && width <= maxSide && height <= maxSide &&
        uint64_t(width) * uint64_t(height) <= manager.maxImagePixels())
        return true;
    if (reason)
        *reason = QStringLiteral("A rectangle of %1 × %2 pixels is empty backwards or beyond the image limits.")
                      .arg(width)
                      .arg(height);
    return false;
}

void OVLayerAndMaskSectionParser::collapseBackwards(int32_t& top, int32_t& left, int32_t& bottom, int32_t& right) {
    // One backwards side empties both, so the layer becomes 0 × 0 at its top left corner instead
    // of keeping a width without a height.
    if (bottom < top || right < left) {
        bottom = top;
        right = left;
    }
}

void OVLayerAndMaskSectionParser::extendMaskToItsDefaultColour(OVLayer& layer, QByteArray& plane) const {
    OVLayerMask& mask = *layer.mask;
    const CGRect own = mask.bounds();
    // With a default of 0 the area outside already counts as nothing, so there is nothing to add.
    // The size test also passes over the empty plane of a mask channel without data, whose rows
    // could not be copied.
    if (mask.defaultColor == 0 || CGRectIsEmpty(own) || plane.size() != qsizetype(own.size.width * own.size.height))
        return;
    // Outside its rectangle a mask is its default colour; a mask layer is
    // nothing outside its pixels, so the pixels cover what the layer (or, for a
    // group, the document) may show.
    const bool group = layer.type == 1 || layer.type == 2;
    const CGRect shown = group ? CGRectMake(0, 0, documentWidth, documentHeight) : layer.bounds();
    if (CGRectIsEmpty(shown)) return;
    // The union contains the mask's own rectangle, so the row offsets below cannot be negative.
    const CGRect covered = CGRectUnion(own, shown);
    const auto top = int32_t(CGRectGetMinY(covered));
    const auto left = int32_t(CGRectGetMinX(covered));
    const auto bottom = int32_t(CGRectGetMaxY(covered));
    const auto right = int32_t(CGRectGetMaxX(covered));
    // A union beyond the image limits is no failure: the mask keeps its own rectangle, and no
    // reason is asked for.
    if (CGRectEqualToRect(covered, own) || !rectangleIsAllowed(top, left, bottom, right, nullptr)) return;
    const auto width = qsizetype(right - left);
    // Everything starts as the default colour and the mask's rows are laid over it. For a mask
    // from 10 to 20 on both axes inside a layer from 0 to 100, the plane grows from 100 to 10000
    // bytes, and row 10 is copied to 10 × 100 + 10 = 1010.
    QByteArray extended(width * (bottom - top), char(mask.defaultColor));
    const auto ownWidth = qsizetype(own.size.width);
    for (int32_t y = mask.top; y < mask.bottom; ++y)
        std::memcpy(extended.data() + (y - top) * width + (mask.left - left),
                    plane.constData() + (y - mask.top) * ownWidth, std::size_t(ownWidth));
    plane = extended;
    // The rectangle changes together with the plane, and only after the copy, which still needs
    // the old edges.
    mask.top = top;
    mask.left = left;
    mask.bottom = bottom;
    mask.right = right;
}

const std::vector<OVLayer>& OVLayerAndMaskSectionParser::layers() {
    if (parsed_) return layers_;
    // Set first, so that after a failure later calls return the empty list instead of reading on.
    parsed_ = true;
    const uint16_t word = readUInt16();
    shouldIncludeAlphaChannel_ = (word & 0x8000) != 0;
    // A negative count means its absolute value, with the sign as the alpha flag: 0xFFFD is −3, so
    // three layers and the flag set. Widening to 32 bits first lets −32768 become 32768.
    const int32_t count = std::abs(int32_t(int16_t(word)));
    layers_ = parseLayersWithCount(uint32_t(count));
    for (OVLayer& layer : layers_) {
        if (failed()) break;
        parseChannelImageDataFor(layer);
    }
    // Layers before the failing one have already been handed over by then; clearing the list does
    // not take back those callbacks or saved files.
    if (failed()) layers_.clear();
    return layers_;
}

std::vector<OVLayerChannel> OVLayerAndMaskSectionParser::parseLayerChannelsInformationWithCount(uint32_t count) {
    std::vector<OVLayerChannel> channels;
    // An entry is 6 bytes, a 16-bit identifier and a 32-bit length. Checking the whole table first
    // gives one clear reason and avoids filling the list with zeros from failed reads.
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
        // The block is taken by its stored size, so the stream stands at the next record however
        // much of the block is understood.
        const QByteArray extra = readBytes(readUInt32(), "a layer record");
        // Tested before any value is used, because the reads above give zeros after a failure and
        // those would pass for an empty layer.
        if (failed()) break;
        // A backwards rectangle (fill layers are written 0 × −1) is an empty layer.
        collapseBackwards(layer.top, layer.left, layer.bottom, layer.right);
        QString reason;
        // Has to follow the collapse, since a negative side is refused here and would fail the
        // whole section.
        if (!rectangleIsAllowed(layer.top, layer.left, layer.bottom, layer.right, &reason)) {
            fail(reason);
            break;
        }
        OVLayerRecordDataParaser data(streamOverData(extra));
        if (data.failed()) {
            fail(data.failureReason());
            break;
        }
        if (data.layerMask) {
            collapseBackwards(data.layerMask->top, data.layerMask->left, data.layerMask->bottom, data.layerMask->right);
            // A mask of no pixels is its default colour everywhere: white masks nothing.
            if (data.layerMask->bounds().size.width == 0 || data.layerMask->bounds().size.height == 0) {
                // Only a non-zero default drops the mask. With a default of 0 an empty mask hides
                // everything, so it is kept.
                if (data.layerMask->defaultColor != 0) data.layerMask.reset();
            }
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
        // A blend key found in the extra data takes the place of the one in the record; a null key
        // means there was none.
        if (!data.groupBlendModeKey.isNull()) layer.blendModeKey = data.groupBlendModeKey;
        layer.protectionSettings = data.protectionSettings;
        layer.identifier = data.layerIdentifier;
        layer.unreadFeatures = data.unreadFeatures;
        // handOverPixels and toDictionary need these two, so they are set here, before the channel
        // pass.
        layer.numberOfChannelsInImage = numberOfChannelsInImage;
        layer.colorMode = colorMode;
        layers.push_back(std::move(layer));
    }
    return layers;
}

void OVLayerAndMaskSectionParser::parseChannelImageDataFor(OVLayer& layer) {
    // The record's channel bytes are read at once into a block kept from record
    // to record; a channel the file cuts fails as reading it alone would.
    uint64_t total = 0;
    // The sum is 64 bits wide: at most 65535 channels with 32-bit lengths cannot overflow it.
    for (const OVLayerChannel& channel : layer.channels) total += channel.channelDataLength;
    // Reads what there is rather than failing at once, so the loop below finds the channel that is
    // cut. When nothing is cut, the stream ends up at the next layer's channel data.
    const uint64_t available = std::min(total, bytesLeft());
    if (!readInto(channelBytes_, available, "a channel's image data")) return;
    const auto* bytes = reinterpret_cast<const uint8_t*>(channelBytes_.constData());

    std::vector<std::optional<OVChannelRows>> pixelChannels(layer.channels.size());
    std::optional<QByteArray> maskPlane;
    uint64_t at = 0;
    for (std::size_t i = 0; i < layer.channels.size(); ++i) {
        const OVLayerChannel& channel = layer.channels[i];
        const bool isMask = channel.channelId == -2;
        const uint64_t length = channel.channelDataLength;
        // `at` never exceeds `available`, so the subtraction cannot wrap.
        if (length > available - at) {
            failInside("a channel's image data");
            return;
        }
        const uint8_t* block = bytes + at;
        // Advanced before the channel is examined, so that a channel passed over still moves on to
        // the next one's bytes.
        at += length;
        // Only colour, transparency and the user mask are pixels of the layer;
        // the real user mask (−3) and unknown channels are passed over.
        if ((!channel.isPixelChannel() && !isMask) || (isMask && !layer.mask) || length < 2) {
            // An empty plane marks the first mask channel as seen, so a later one with the same
            // identifier does not replace it.
            if (isMask && !maskPlane) maskPlane = QByteArray();
            continue;
        }
        const CGRect rect = isMask ? layer.mask->bounds() : layer.bounds();
        // The first two bytes of a channel are its compression, big-endian, which is why shorter
        // channels were passed over above and the data starts at block + 2.
        const uint16_t compression = uint16_t((block[0] << 8) | block[1]);
        QString reason;
        std::optional<OVChannelRows> rows = OVChannelRows::prepare(
            block + 2, length - 2, compression, uint32_t(rect.size.height), uint32_t(rect.size.width), &reason);
        if (!rows) {
            fail(reason);
            return;
        }
        if (rows->isDamaged()) layer.damaged = true;
        if (!isMask) {
            pixelChannels[i] = std::move(rows);
        } else if (!maskPlane) {
            maskPlane = rows->plane();
        }
    }
    // Runs before the hand-over, so the mask's dictionary and its plane both have the extended
    // rectangle.
    if (maskPlane && layer.mask) extendMaskToItsDefaultColour(layer, *maskPlane);
    // A layer whose first channel in the order has no bytes has no pixels;
    // a later one without bytes leaves zeros.
    std::vector<OVChannelInterleaver::Plane> planes;
    // The planes point into pixelChannels, which must therefore stay alive and unchanged until
    // interleave returns. A channel without data gives a null pointer but keeps its place in the
    // order.
    for (const std::size_t i : layer.interleavingOrder())
        planes.push_back({pixelChannels[i] ? &*pixelChannels[i] : nullptr, 0});
    if (planes.empty() || !planes.front().channel) {
        // The mask is still handed over when the layer has no pixels, as for a group that has only
        // a mask.
        layer.handOverPixels(QByteArray(), maskPlane);
        return;
    }
    const CGRect bounds = layer.bounds();
    OVChannelInterleaver::interleave(planes, uint32_t(bounds.size.height), uint32_t(bounds.size.width), pixels_);
    layer.handOverPixels(pixels_, maskPlane);
}
