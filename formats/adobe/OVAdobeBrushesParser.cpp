/*
 * Walks through the records of a brush file and turns each into a dictionary. The old layout and
 * the newer samples section both end in readTip, which checks the bounds, reads the rows and
 * builds an OVBrush; patterns and the description go to parsers of their own. The section methods
 * rely on the stream position, so they must be called in file order: samples, patterns,
 * description. Each record's end is worked out before its contents are read, and the stream is
 * moved there afterwards.
 */
#include "formats/adobe/OVAdobeBrushesParser.h"

#include "engine/storage/KivStorageManager.h"
#include "formats/adobe/OVAdobeDescriptionParser.h"
#include "formats/adobe/OVBrush.h"
#include "formats/adobe/OVPattern.h"
#include "formats/adobe/OVPatternParser.h"

#include <QDir>

QVariantList OVAdobeBrushesParser::parseSamplesWithVersion(uint16_t version) {
    QVariantList samples;
    const uint16_t count = readUInt16();
    // The count alone is not relied on: a file that ends early stops the loop. Records that give
    // no tip still add an empty dictionary, so list positions match record positions.
    for (uint16_t i = 0; i < count && !failed() && bytesLeft() > 0; ++i)
        samples.append(parseSampleWithVersion(version));
    return samples;
}

QVariantMap OVAdobeBrushesParser::parseSampleWithVersion(uint16_t version) {
    const uint16_t type = readUInt16();
    const uint32_t size = readUInt32();
    // The size counts from just after its own field. With the contents at offset 100 and a size of
    // 50 the record ends at 150, but a type 1 record of version 1 is left at 114.
    const int64_t end = position() + int64_t(size);
    if (type != 2) {
        // A computed brush of the first version is 14 bytes whatever its size says.
        (void)seekTo(type == 1 && version == 1 ? end - size + 14 : end, "a brush");
        return {};
    }
    (void)readUInt32();
    (void)readUInt16();
    // Version 2 has a string here that is read only to get past it.
    if (version == 2) (void)readUnicodeString();
    (void)readUInt8();
    const uint16_t top = readUInt16();
    const uint16_t left = readUInt16();
    const uint16_t bottom = readUInt16();
    const uint16_t right = readUInt16();
    (void)skipBytes(16, "a brush");
    // The old layout gives the tip no identifier. Its bounds are 16-bit, while those of the newer
    // samples are 32-bit.
    QVariantMap tip = readTip(std::nullopt, top, left, bottom, right, end);
    (void)seekTo(end, "a brush");
    return tip;
}

QVariantMap OVAdobeBrushesParser::readTip(std::optional<QString> identifier, uint32_t top, uint32_t left,
                                          uint32_t bottom, uint32_t right, int64_t recordEnd) {
    const uint16_t depth = readUInt16();
    // The order of the tests matters: with unsigned bounds, a top of 10 and a bottom of 5 would
    // wrap to a huge height, so that is ruled out before subtracting. The 65535 limit keeps the
    // casts to 16 bits below from cutting off a side.
    if (failed() || bottom < top || right < left || bottom - top > UINT16_MAX || right - left > UINT16_MAX ||
        !fitsStorageLimits(right - left, bottom - top) || (depth != 8 && depth != 16))
        return {};
    OVBrush brush;
    brush.tempDataBlock = tempDataBlock_;
    brush.identifier = std::move(identifier);
    brush.width = uint16_t(right - left);
    brush.height = uint16_t(bottom - top);
    uint64_t taken = 0;
    auto data = readImageData(brush.width, brush.height, depth, taken);
    // Rows that run past the record have taken bytes of whatever follows it, so the tip is
    // dropped.
    if (!data || position() > recordEnd) return {};
    brush.setChannel({std::move(*data), depth});
    return brush.toDictionary();
}

std::optional<QByteArray> OVAdobeBrushesParser::readImageData(uint16_t width, uint16_t height, uint16_t depth,
                                                              uint64_t& readBytes) {
    const uint8_t compression = readUInt8();
    readBytes = 0;
    if (failed()) return std::nullopt;
    uint64_t consumed = 0;
    // The row length is in bytes: a width of 100 gives 100 at 8 bits and 200 at 16 bits.
    auto rows = readImageRows(compression, height, uint32_t(width) * (depth / 8), consumed, true);
    // Adds the compression byte, so rows that took 500 bytes are reported as 501.
    readBytes = consumed + 1;
    return rows;
}

QVariantList OVAdobeBrushesParser::parseSamplesSection() {
    const uint16_t subVersion = readUInt16();
    (void)skipBytes(8, "a section header");
    const uint32_t size = readUInt32();
    // An empty section ends right after its size field, which leaves the stream at the next
    // section's header.
    if (size == 0 || failed()) return {};
    return parseSampleSectionWithVersion(subVersion, size);
}

QVariantList OVAdobeBrushesParser::readEntries(uint32_t sectionSize, const char* what,
                                               const std::function<QVariantMap(int64_t)>& readEntry) {
    QVariantList entries;
    const int64_t sectionEnd = position() + int64_t(sectionSize);
    while (position() < sectionEnd && !failed() && bytesLeft() > 0) {
        const uint32_t length = readUInt32();
        if (length == 0) break;  // no record: the section's leftover bytes
        const int64_t recordEnd = position() + int64_t(length);
        // Padding is kept out of recordEnd, so a record that reads into it counts as too long. A
        // length of 10 is followed by 2 bytes of padding, and the next entry starts 12 bytes after
        // this one's contents.
        const int64_t end = recordEnd + paddingOf(length);
        entries.append(readEntry(recordEnd));
        (void)seekTo(end, what);
    }
    (void)seekTo(sectionEnd, what);
    return entries;
}

QVariantList OVAdobeBrushesParser::parseSampleSectionWithVersion(uint16_t subVersion, uint32_t sectionSize) {
    return readEntries(sectionSize, "a sample", [&](int64_t recordEnd) {
        QString identifier = readPascalString();
        uint32_t top = 0, left = 0, bottom = 0, right = 0;
        // The sub-version decides how many bytes lie between the identifier and the bounds, 10 or
        // 264.
        if (subVersion == 1 || subVersion == 2) {
            (void)skipBytes(subVersion == 1 ? 10 : 264, "a sample");
            top = readUInt32();
            left = readUInt32();
            bottom = readUInt32();
            right = readUInt32();
        }
        return readTip(std::move(identifier), top, left, bottom, right, recordEnd);
    });
}

QVariantList OVAdobeBrushesParser::parsePatternSection() {
    (void)skipBytes(8, "a section header");
    const uint32_t size = readUInt32();
    if (size == 0 || failed()) return {};
    return parsePatternEntries(size, true);
}

QVariantList OVAdobeBrushesParser::parsePatternEntries(uint32_t sectionSize, bool forBrush) {
    // The pattern parser works on the same stream and is not told where the record ends;
    // readEntries moves the stream to the entry's end afterwards.
    return readEntries(sectionSize, "a pattern", [&](int64_t) {
        OVPatternParser parser(inputStream());
        parser.setTempDataBlock(tempDataBlock_);
        parser.setForBrush(forBrush);
        return parser.serializedPattern();
    });
}

QVariantMap OVAdobeBrushesParser::parseDescriptionSection() {
    (void)skipBytes(8, "a section header");
    const uint32_t length = readUInt32();
    // The description is parsed from its own copy of the bytes, so its parser cannot read beyond
    // the section.
    const QByteArray data = readBytes(length, "the description");
    if (failed()) return {};
    OVAdobeDescriptionParser parser(data);
    parser.setKeyMapper(OVAdobeDescriptorKeyMapper::descriptionKeyMapper());
    // Both mappers must be registered before serializedDescription runs, as it does the parsing
    // with them.
    parser.registerEnumMapper(OVAdobeDescriptionEnumMapper::blendingModeMapper(), QStringLiteral("BlnM"));
    return parser.serializedDescription();
}

void OVAdobeBrushesParser::deleteTempFiles() {
    const QString root = KivStorageManager::sharedInstance().temporaryDirectory();
    // With an empty root the folder names would be relative to the working directory, and the
    // removal below would act there.
    if (root.isEmpty()) return;
    // Removes both folders with everything in them, so it must not run while pixels stored there
    // are still needed.
    for (const char* folder : {OVBrush::TemporaryFolder, OVPattern::TemporaryFolder})
        QDir(QDir(root).filePath(QLatin1String(folder))).removeRecursively();
}
