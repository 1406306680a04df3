/*
 * Builds the variable part of a layer record in memory, so that its length can be announced before
 * it is written. The constructor runs the helpers in file order into bytes_ through a buffer:
 * mask, blending ranges and short name come first, as they are found by position, and the tagged
 * blocks follow. writeBlockToStream then only copies the result.
 */
#include "formats/psd/OVLayerExtraFieldWriter.h"

#include "formats/psd/OVMacRomanText.h"
#include "formats/psd/OVPSDOutputStream.h"

#include <QBuffer>

namespace {

// Exactly four bytes come out: a shorter key is padded with spaces and a longer one is cut.
void writeKey(OVPSDOutputStream& stream, const QString& key) { stream.writeBytes(key.toLatin1().leftJustified(4, ' ', true)); }

void writeMask(OVPSDOutputStream& stream, const std::optional<OVLayerMask>& mask) {
    if (!mask) {
        // A zero length stands for a layer without a mask; the reader returns no mask for it.
        stream.writeUInt32(0);
        return;
    }
    // Four coordinates of 4 bytes, colour and flags of 1 each, and 2 bytes of padding make 20.
    stream.writeUInt32(20);
    stream.writeInt32(mask->top);
    stream.writeInt32(mask->left);
    stream.writeInt32(mask->bottom);
    stream.writeInt32(mask->right);
    stream.writeUInt8(mask->defaultColor);
    stream.writeUInt8(mask->flags);
    stream.writeUInt16(0);
}

// Six ranges (composite grey, then one per colour channel and one more), each
// black 0–0 and white 255–255: everything blends.
void writeBlendingRanges(OVPSDOutputStream& stream) {
    // Six ranges of two 16-bit values: 6 × 4 = 24 bytes.
    stream.writeUInt32(24);
    for (int i = 0; i < 6; ++i) {
        stream.writeUInt16(0);
        stream.writeUInt16(0xffff);
    }
}

void writeName(OVPSDOutputStream& stream, const QString& name) {
    const QByteArray bytes = OVLayerExtraFieldWriter::nameData(name);
    // The length fits one byte because nameData stops at 31 characters, one byte each in Mac
    // Roman.
    stream.writeUInt8(uint8_t(bytes.size()));
    stream.writeBytes(bytes);
    stream.writeZeros(OVLayerExtraFieldWriter::numberOfPaddingBytes(uint32_t(bytes.size())));
}

// The length covers only what follows this header, so the caller must write exactly that many
// bytes next.
void writeTaggedBlock(OVPSDOutputStream& stream, const char* key, uint32_t length) {
    stream.writeBytes(QByteArrayLiteral("8BIM"));
    stream.writeBytes(QByteArray(key, 4));
    stream.writeUInt32(length);
}

// The whole name in UTF-16 (readers prefer it to the short 8-bit one): its
// count of units, the units, zeros up to a multiple of 4.
void writeUnicodeName(OVPSDOutputStream& stream, const QString& name) {
    const auto units = uint32_t(name.size());
    const uint32_t length = 4 + 2 * units;
    // The length includes the padding: "abc" takes 4 + 6 = 10 bytes, so 2 zeros follow and 12 is
    // announced.
    const uint32_t padding = (4 - length % 4) % 4;
    writeTaggedBlock(stream, "luni", length + padding);
    stream.writeUInt32(units);
    for (const QChar unit : name) stream.writeUInt16(unit.unicode());
    stream.writeZeros(padding);
}

void writeSectionDivider(OVPSDOutputStream& stream, uint32_t type, const QString& blendModeKey) {
    const bool folder = type == 1 || type == 2;
    // A folder holds its type, a signature, the blend key and a last number, 4 bytes each, so 16;
    // a group end holds the type alone.
    writeTaggedBlock(stream, "lsct", folder ? 16 : 4);
    stream.writeUInt32(type);
    if (!folder) return;
    stream.writeBytes(QByteArrayLiteral("8BIM"));
    writeKey(stream, blendModeKey);
    stream.writeUInt32(0);
}

}  // namespace

OVLayerExtraFieldWriter::OVLayerExtraFieldWriter(const OVLayer& layer) {
    QBuffer buffer(&bytes_);
    buffer.open(QIODevice::WriteOnly);
    OVPSDOutputStream stream(buffer);
    writeMask(stream, layer.mask);
    writeBlendingRanges(stream);
    writeName(stream, layer.name);
    // Type 0 is an ordinary layer, which has no divider.
    if (layer.type != 0) writeSectionDivider(stream, layer.type, layer.blendModeKey);
    writeTaggedBlock(stream, "lspf", 4);
    stream.writeInt32(layer.protectionSettings);
    writeTaggedBlock(stream, "lyid", 4);
    stream.writeUInt32(layer.identifier);
    if (!layer.name.isEmpty()) writeUnicodeName(stream, layer.name);
}

void OVLayerExtraFieldWriter::writeBlockToStream(OVPSDOutputStream& stream) const { stream.writeBytes(bytes_); }

QByteArray OVLayerExtraFieldWriter::nameData(const QString& name) {
    return OVMacRomanText::encode(name, MaximumShortNameLength);
}

uint32_t OVLayerExtraFieldWriter::numberOfPaddingBytes(uint32_t nameLength) {
    // The length byte counts too: a name of 5 bytes makes 6 and needs 2 zeros, an empty one needs
    // 3.
    const uint32_t rest = (1 + nameLength) % 4;
    return rest == 0 ? 0 : 4 - rest;
}
