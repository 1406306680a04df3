/*
 * Walks the image resource blocks once, when the selected layers are first asked for, and keeps
 * the few values wanted. A block is read whole before its identifier is looked at, so its content
 * cannot shift the blocks after it. The walk ends at the first failure and keeps what earlier
 * blocks gave.
 */
#include "formats/psd/OVImageResourcesSectionParser.h"

OVImageResourcesSectionParser::OVImageResourcesSectionParser(std::shared_ptr<QIODevice> inputStream)
    : OVGenericParser(std::move(inputStream)) {}

const QList<uint32_t>& OVImageResourcesSectionParser::identifiersOfSelectedLayers() {
    if (!parsed_) {
        // Set before the walk, so a section that fails is not parsed again from wherever the
        // stream stopped.
        parsed_ = true;
        searchForIdentifiersOfSelectedLayers();
    }
    return identifiers_;
}

void OVImageResourcesSectionParser::skipResourceName() {
    // A name of 4 characters skips 5 bytes, 6 with the length byte; one of 3 skips 3, 4 in all.
    const uint8_t n = readUInt8();
    // The length byte and the characters together take an even count.
    (void)skipBytes(uint64_t(n) + (n % 2 == 0 ? 1 : 0), "a resource name");
}

void OVImageResourcesSectionParser::searchForIdentifiersOfSelectedLayers() {
    while (!failed() && bytesLeft() > 0) {
        (void)readKey();
        const uint16_t identifier = readUInt16();
        skipResourceName();
        const uint32_t size = readUInt32();
        const QByteArray data = readBytes(size, "an image resource");
        // The padding byte of an odd block is not part of its size; the minimum lets the last
        // block end the section without one.
        if (size % 2 == 1) (void)skipBytes(std::min<uint64_t>(1, bytesLeft()), "an image resource");
        if (failed()) return;
        if (identifier == 1005 && data.size() >= 16) {
            // The number is 16.16 fixed point and the division drops the fraction: 0x00480000
            // gives 72.
            resolution_ = int32_t(bigEndian32(data, 0) / 65536);
        } else if (identifier == 1069 && data.size() >= 2) {
            const auto* b = reinterpret_cast<const uint8_t*>(data.constData());
            const uint32_t count = (uint32_t(b[0]) << 8) | b[1];
            QList<uint32_t> identifiers;
            // The block's size bounds the stored count: 10 bytes hold two identifiers even when
            // the count says 5.
            for (uint32_t i = 0; i < count && 2 + 4 * (uint64_t(i) + 1) <= uint64_t(data.size()); ++i)
                identifiers.append(bigEndian32(data, 2 + 4 * qsizetype(i)));
            identifiers_ = identifiers;
        } else if (identifier == 1077 && data.size() >= 4) {
            // A version, then 13 bytes per extra channel: colour space, colour,
            // opacity and its kind (2: spot colour).
            spotChannels_ = 0;
            for (qsizetype at = 4; at + 13 <= data.size(); at += 13)
                if (uint8_t(data[at + 12]) == 2) ++spotChannels_;
        }
    }
}
