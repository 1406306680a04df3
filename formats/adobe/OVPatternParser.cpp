/*
 * Reads one pattern record in stream order: fixed header, counted colour channels, then an
 * optional alpha channel. parsePattern() walks the record and parseChannel() decodes one block of
 * it. They share damaged_, which marks a record whose result is given up while its bytes are still
 * walked, whereas a failed stream ends the walk at once. Only a record with the channels its mode
 * asks for is turned into a dictionary.
 */
#include "formats/adobe/OVPatternParser.h"

namespace {
// The colour channels of an image mode; 0 for the modes not read.
int colourChannelsOfMode(uint32_t mode) {
    switch (mode) {
    case 1: return 1;
    case 3: return 3;
    case 4: return 4;
    default: return 0;
    }
}
}  // namespace

const QVariantMap& OVPatternParser::serializedPattern() {
    if (parsed_) return serializedPattern_;
    // Set before parsing because the shared stream moves on: a second attempt, even after an empty
    // result, would start in the middle of other data.
    parsed_ = true;
    const int64_t start = position();
    serializedPattern_ = parsePattern();
    readBytes_ = uint64_t(std::max<int64_t>(0, position() - start));
    return serializedPattern_;
}

QVariantMap OVPatternParser::parsePattern() {
    if (readUInt32() != 1) return {};
    const uint32_t mode = readUInt32();
    const int colourChannels = colourChannelsOfMode(mode);
    if (colourChannels == 0 || failed()) return {};
    OVPattern pattern;
    pattern.tempDataBlock = tempDataBlock_;
    pattern.colorModel = mode;
    pattern.height = readUInt16();
    pattern.width = readUInt16();
    pattern.name = readUnicodeString();
    pattern.identifier = readPascalString();
    pattern.forBrush = forBrush_;
    (void)skipBytes(24, "a pattern header");
    // Only noted, without returning: the record has no total length, so its end is found by
    // walking the channels. parseChannel() sees damaged_ and seeks past each block instead of
    // unpacking it.
    damaged_ = !fitsStorageLimits(pattern.width, pattern.height);

    QList<OVImageChannel> channels;
    const uint32_t count = readUInt32();
    int written = 0;
    // Every entry takes four bytes at least, so a count beyond the data ends with it.
    for (uint32_t i = 0; i < count && !failed(); ++i) {
        // A zero flag is an entry without a channel and takes just these four bytes; no block
        // follows it.
        if (readUInt32() == 0) continue;
        ++written;
        if (auto channel = parseChannel(pattern)) channels.append(std::move(*channel));
    }
    (void)skipBytes(4, "a pattern");
    if (readUInt32() != 0) {
        if (auto alpha = parseChannel(pattern)) {
            channels.append(std::move(*alpha));
            pattern.containsAlphaChannel = true;
        } else {
            damaged_ = true;
        }
    }
    if (failed()) return {};
    // Set before the checks below, so a record refused for its content still lets the caller go on
    // to the next one.
    atRecordEnd_ = true;
    // An RGB record needs three written colour channels, and four decoded ones when it has alpha.
    if (damaged_ || written != colourChannels || channels.size() != written + (pattern.containsAlphaChannel ? 1 : 0))
        return {};
    pattern.setChannels(channels);
    return pattern.toDictionary();
}

std::optional<OVImageChannel> OVPatternParser::parseChannel(const OVPattern& pattern) {
    const uint32_t length = readUInt32();
    // Measured from just behind the length word, before the block's own fields are read, so that
    // each way out can seek to the same place.
    const int64_t end = position() + int64_t(length);
    (void)readUInt32();
    const uint32_t top = readUInt32();
    (void)readUInt32();
    const uint32_t bottom = readUInt32();
    (void)readUInt32();
    const uint16_t depth = readUInt16();
    const uint8_t compression = readUInt8();
    // Gives up the channel, and through damaged_ the whole pattern, but leaves the stream behind
    // the block so that the walk can continue.
    const auto drop = [&]() -> std::optional<OVImageChannel> {
        damaged_ = true;
        (void)seekTo(end, "a pattern channel");
        return std::nullopt;
    };
    // The fields read after the length: five 32-bit words, a 16-bit depth and an 8-bit
    // compression, 5 × 4 + 2 + 1 = 23 bytes.
    constexpr uint32_t HeaderLength = 23;
    // The order of the bounds matters as they are unsigned: top 4294967295 and bottom 4 would wrap
    // to a height of 5 if bottom < top were not tested first.
    if (failed() || length < HeaderLength || bottom < top || bottom - top != pattern.height || damaged_ ||
        (depth != 8 && depth != 16))
        return drop();
    const uint32_t rowLength = uint32_t(pattern.width) * (depth / 8);
    // Raw data must fill the block exactly: 10 × 4 pixels of 8 bits need 40 bytes, hence a length
    // of 63.
    if (compression == 0 && uint64_t(length - HeaderLength) != uint64_t(pattern.height) * rowLength) return drop();
    uint64_t consumed = 0;
    auto rows = readImageRows(compression, pattern.height, rowLength, consumed);
    // Rows that decoded but took bytes from behind the block are refused too, since those bytes
    // belong to whatever follows.
    if (!rows || position() > end) return drop();
    (void)seekTo(end, "a pattern channel");
    return OVImageChannel{std::move(*rows), depth};
}
