/*
 * Turns the bytes of a swatch file into a cached list of colour dictionaries. The first call of
 * colorSwatches runs parseSwatches, which picks a section reader by the version word. Both section
 * readers advance the shared cursor currentOffset_, so it has to stand at a section's first entry
 * before they run, and the place where a version 1 section stops is where a second header is
 * looked for. The whole flag tells a complete section from one cut short.
 */
#include "formats/adobe/OVAdobeColorsParser.h"

#include "foundation/NSDataBytes.h"

namespace {
constexpr uint64_t EntryLength = 10;
}  // namespace

const QVariantList& OVAdobeColorsParser::colorSwatches() {
    if (!parsed_) {
        // Set before parsing, so data that gives no colours is not parsed again on later calls.
        parsed_ = true;
        colorSwatches_ = parseSwatches();
    }
    return colorSwatches_;
}

QVariantList OVAdobeColorsParser::parseSwatches() {
    const auto version = bigEndianUnsignedShortAtOffset(rawData_, 0);
    const auto count = bigEndianUnsignedShortAtOffset(rawData_, 2);
    if (!version || !count) return {};
    currentOffset_ = 4;
    bool whole = false;
    // For a lone version 2 section the flag is not looked at: the entries read before a misfit are
    // returned.
    if (*version == 2) return parseVersion2Swatches(*count, &whole);
    if (*version != 1) return {};
    QVariantList version1 = parseVersion1Swatches(*count, &whole);
    const uint64_t end = currentOffset_;
    // An incomplete first section leaves the cursor at the entry that did not fit, so no second
    // header can be looked for there.
    if (!whole || bigEndianUnsignedShortAtOffset(rawData_, end) != 2) return version1;
    const auto count2 = bigEndianUnsignedShortAtOffset(rawData_, end + 2);
    if (!count2) return version1;
    currentOffset_ = end + 4;
    QVariantList version2 = parseVersion2Swatches(*count2, &whole);
    // A damaged names section loses nothing the colours section gave.
    return whole ? version2 : version1;
}

QVariantList OVAdobeColorsParser::parseVersion1Swatches(uint32_t count, bool* whole) {
    QVariantList swatches;
    *whole = false;
    for (uint32_t i = 0; i < count; ++i) {
        const auto swatch = colorSwatchAtOffset(rawData_, currentOffset_);
        if (!swatch) return swatches;
        currentOffset_ += EntryLength;
        swatches.append(swatch->toDictionary());
    }
    *whole = true;
    return swatches;
}

QVariantList OVAdobeColorsParser::parseVersion2Swatches(uint32_t count, bool* whole) {
    QVariantList swatches;
    *whole = false;
    for (uint32_t i = 0; i < count; ++i) {
        auto swatch = colorSwatchAtOffset(rawData_, currentOffset_);
        if (!swatch) return swatches;
        currentOffset_ += EntryLength;
        const auto name = colorNameAtCurrentOffset();
        if (!name) return swatches;
        swatch->name = *name;
        swatches.append(swatch->toDictionary());
    }
    *whole = true;
    return swatches;
}

std::optional<QString> OVAdobeColorsParser::colorNameAtCurrentOffset() {
    // A 32-bit length in UTF-16 units, of which only the low word is used.
    const auto length = bigEndianUnsignedShortAtOffset(rawData_, currentOffset_ + 2);
    if (!length) return std::nullopt;
    const uint64_t start = currentOffset_ + 4;
    const uint64_t units = *length;
    // The length word was read up to start, so start is at most the data size and the subtraction
    // cannot wrap.
    if (units * 2 > uint64_t(rawData_.size()) - start) return std::nullopt;
    // Moves past the full stored name before the zero is cut: "Red" stored with its zero has
    // length 4, so the cursor advances 4 + 8 = 12 bytes although 3 characters are returned.
    currentOffset_ = start + units * 2;
    // The closing zero is counted when the file has one; many files end the name without it.
    QByteArrayView bytes = QByteArrayView(rawData_).sliced(qsizetype(start), qsizetype(units * 2));
    if (bytes.size() >= 2 && bytes[bytes.size() - 2] == 0 && bytes[bytes.size() - 1] == 0) bytes.chop(2);
    return swatchNameFromBytes(bytes);
}

std::optional<OVACOColorSwatch> OVAdobeColorsParser::colorSwatchAtOffset(const QByteArray& data, uint64_t offset) {
    // Comparing offset with the size first keeps the subtraction from wrapping. With 10 bytes
    // assured, the dereferenced reads below have their data; the last one takes bytes 8 and 9.
    if (offset > uint64_t(data.size()) || uint64_t(data.size()) - offset < EntryLength) return std::nullopt;
    OVACOColorSwatch swatch(int(*bigEndianUnsignedShortAtOffset(data, offset)));
    QVariant* values[4] = {&swatch.wCoordinate, &swatch.xCoordinate, &swatch.yCoordinate, &swatch.zCoordinate};
    for (uint64_t i = 0; i < 4; ++i) *values[i] = int(*bigEndianUnsignedShortAtOffset(data, offset + 2 + 2 * i));
    return swatch;
}

QString OVAdobeColorsParser::swatchNameFromBytes(QByteArrayView bytes) {
    bool little = false;
    if (bytes.size() >= 2) {
        const auto first = uint8_t(bytes[0]);
        const auto second = uint8_t(bytes[1]);
        if ((first == 0xFE && second == 0xFF) || (first == 0xFF && second == 0xFE)) {
            little = first == 0xFF;
            bytes = bytes.sliced(2);
        }
    }
    // The division drops an odd last byte.
    QString text(bytes.size() / 2, Qt::Uninitialized);
    for (qsizetype i = 0; i < text.size(); ++i) {
        const auto a = uint8_t(bytes[2 * i]);
        const auto b = uint8_t(bytes[2 * i + 1]);
        text[i] = QChar(char16_t(little ? (b << 8) | a : (a << 8) | b));
    }
    return text;
}
