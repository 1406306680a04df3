/*
 * Reads gradients one after another by fixed field order, so each read must take exactly its
 * field's bytes or all later ones shift. Finished gradients are stored as dictionaries, and the
 * list is kept for later calls.
 */
#include "formats/adobe/OVGradientVersion3Parser.h"

#include "formats/adobe/OVGradientV3.h"

#include <QStringDecoder>

namespace {
constexpr uint64_t ReservedLength = 6;
}  // namespace

std::optional<QVariantList> OVGradientVersion3Parser::gradients() {
    if (!parsed_) {
        parsed_ = true;
        gradients_ = parseGradients();
    }
    return gradients_;
}

// 65535 / 257 is 255, and 32768 / 257 is 127.5, which becomes 127.
uint16_t OVGradientVersion3Parser::normalizeColorCoordinate(uint16_t value) { return uint16_t(value / 257.0); }

// The factor is 100 / 255: 255 gives 100, and 128 gives 50.
uint16_t OVGradientVersion3Parser::normalizeOpacity(uint16_t value) {
    return uint16_t(value * 0.39215686274509803);
}

QVariantList OVGradientVersion3Parser::parseGradients() {
    QVariantList gradients;
    const uint16_t count = readUInt16();
    for (uint32_t i = 0; i < count && !failed(); ++i) {
        OVGradientV3 gradient;
        gradient.name = readName();
        const uint16_t colourCount = readUInt16();
        for (uint32_t k = 0; k < colourCount && !failed(); ++k) gradient.colorStops.append(readColorStop());
        const uint16_t opacityCount = readUInt16();
        for (uint32_t k = 0; k < opacityCount && !failed(); ++k)
            gradient.transparencyStops.append(readTransparencyStop());
        // Skipped before the append, so a gradient whose reserved bytes are missing is dropped
        // whole.
        if (!skipBytes(ReservedLength, "a gradient")) break;
        gradients.append(gradient.toDictionary());
    }
    return gradients;
}

QString OVGradientVersion3Parser::readName() {
    const QByteArray bytes = readBytes(readUInt8(), "a gradient name");
    // Stateless makes a sequence cut off at the end count as an error: the bytes 43 61 66 E9 are
    // not UTF-8 and are read as Latin-1 "Café".
    QStringDecoder decoder(QStringConverter::Utf8, QStringConverter::Flag::Stateless);
    const QString text = decoder.decode(bytes);
    return decoder.hasError() ? QString::fromLatin1(bytes) : text;
}

OVColorStop OVGradientVersion3Parser::readColorStop() {
    OVColorStop stop;
    stop.offset = readUInt32();
    stop.midPoint = readUInt32();
    stop.colorModel = readUInt16();
    for (QVariant& coordinate : stop.coordinates) coordinate = normalizeColorCoordinate(readUInt16());
    // The type follows the components in the file: 4 + 4 + 2 + 4 * 2 + 2 = 20 bytes.
    stop.type = readUInt16();
    return stop;
}

OVTransparencyStop OVGradientVersion3Parser::readTransparencyStop() {
    OVTransparencyStop stop;
    stop.offset = readUInt32();
    stop.midPoint = readUInt32();
    stop.opacity = normalizeOpacity(readUInt16());
    return stop;
}
