/*
 * Walks the blocks of a swatch exchange file once and caches two lists, the colours and the names
 * of those refused. parseColorSwatches copies out each block's body and moves on by the stored
 * length, so the helpers work with offsets inside one body and cannot disturb the walk. The
 * current group name is carried from block to block and stamped on each colour. Both public
 * getters go through colorSwatches, which fills the two lists together.
 */
#include "formats/adobe/OVAdobeSwatchExchangeParser.h"

#include "foundation/NSDataBytes.h"

#include <cmath>

namespace {
constexpr uint64_t HeaderLength = 12;
constexpr uint64_t BlockHeaderLength = 6;

// The values a model stores; a model of unknown layout is read for one value.
int valueCountOfModel(const QString& model) {
    if (model == QLatin1String("CMYK")) return 4;
    if (model == QLatin1String("RGB ") || model == QLatin1String("LAB ")) return 3;
    return 1;
}
}  // namespace

const QVariantList& OVAdobeSwatchExchangeParser::colorSwatches() {
    if (!parsed_) {
        parsed_ = true;
        colorSwatches_ = parseColorSwatches();
    }
    return colorSwatches_;
}

QVariantList OVAdobeSwatchExchangeParser::parseColorSwatches() {
    QVariantList swatches;
    const auto count = bigEndianUnsignedIntegerAtOffset(rawData_, 8);
    // A count read at byte 8 means at least 12 bytes are there, so size - offset in the loop
    // condition cannot wrap on the first round.
    if (!count) return swatches;
    const auto size = uint64_t(rawData_.size());
    uint64_t offset = HeaderLength;
    QString groupName;
    // Every block takes six bytes at least, so a count beyond the data ends with it.
    for (uint32_t i = 0; i < *count && size - offset >= BlockHeaderLength; ++i) {
        const uint16_t type = *bigEndianUnsignedShortAtOffset(rawData_, offset);
        const uint64_t length = *bigEndianUnsignedIntegerAtOffset(rawData_, offset + 2);
        const uint64_t start = offset + BlockHeaderLength;
        const QByteArray body = rawData_.mid(qsizetype(start), qsizetype(std::min(length, size - start)));
        // Advances by the stored length, not by the clipped body, so offset can pass the end. The
        // break at the bottom of the loop must catch that before size - offset is computed again,
        // where it would wrap to a huge value.
        offset = start + length;
        if (type == ColorBlock) {
            bool finite = true;
            if (const auto swatch = colorInBody(body, groupName, &finite)) swatches.append(swatch->toDictionary());
            else if (!finite) refusedColorNames_.append(nameOfRefusedColor(body));
        } else if (type == GroupEndBlock) {
            // Null marks colours outside a group, while a group whose name cannot be read gets an
            // empty, non-null string.
            groupName = QString();
        } else if (type == GroupStartBlock) {
            uint64_t at = 0;
            const auto name = nameAtOffset(body, at);
            groupName = name ? *name : QString(QLatin1String(""));
        }
        if (offset > size) break;
    }
    return swatches;
}

const QStringList& OVAdobeSwatchExchangeParser::refusedColorNames() {
    (void)colorSwatches();
    return refusedColorNames_;
}

QString OVAdobeSwatchExchangeParser::nameOfRefusedColor(const QByteArray& body) {
    uint64_t at = 0;
    QString name = nameAtOffset(body, at).value_or(QString(QLatin1String("")));
    // Shown to the painter: without the closing zero the file stores.
    while (name.endsWith(QChar(u'\0'))) name.chop(1);
    return name;
}

std::optional<OVASEColorSwatch> OVAdobeSwatchExchangeParser::colorInBody(const QByteArray& body,
                                                                          const QString& groupName, bool* finite) {
    uint64_t at = 0;
    const auto name = nameAtOffset(body, at);
    if (!name) return std::nullopt;
    const auto model = ASCIIStringFromBytesInRange(body, at, 4);
    if (!model) return std::nullopt;
    at += 4;
    OVASEColorSwatch swatch(*model);
    swatch.name = *name;
    swatch.groupName = groupName;
    QVariant* values[4] = {&swatch.wCoordinate, &swatch.xCoordinate, &swatch.yCoordinate, &swatch.zCoordinate};
    // The cursor moves with the values, so the type word is found right behind them: 16 bytes on
    // for "CMYK", 12 for "RGB ", 4 for a model not listed.
    for (int i = 0; i < valueCountOfModel(*model); ++i, at += 4) {
        const auto value = bigEndianFloatAtOffset(body, at);
        if (!value) return std::nullopt;
        // Only this case clears the flag; a colour whose fields do not fit is left out without its
        // name being recorded.
        if (!std::isfinite(*value)) {
            *finite = false;
            return std::nullopt;
        }
        *values[i] = *value;
    }
    const auto colorType = bigEndianUnsignedShortAtOffset(body, at);
    if (!colorType) return std::nullopt;
    swatch.colorType = int(*colorType);
    return swatch;
}

std::optional<QString> OVAdobeSwatchExchangeParser::nameAtOffset(const QByteArray& body, uint64_t& offset) {
    const auto length = bigEndianUnsignedShortAtOffset(body, offset);
    if (!length) return std::nullopt;
    const auto name = UTF16StringFromBytesInRange(body, offset + 2, uint64_t(*length) * 2);
    if (!name) return std::nullopt;
    // Moves only on success, and over the closing zero too: "Red" with its zero has length 4, so
    // offset grows by 2 + 8 = 10.
    offset += 2 + uint64_t(*length) * 2;
    return name;
}
