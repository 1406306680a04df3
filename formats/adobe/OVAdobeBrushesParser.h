#pragma once

#include "formats/adobe/OVAdobeStreamParser.h"

#include <QVariantList>
#include <QVariantMap>

#include <functional>
#include <optional>

// The parts of a brush file: the sampled tips of the old layout (versions 1
// and 2), and the samples, patterns and description sections of the newer
// one. Each record is passed by its own length, so one that is damaged (sides
// beyond the storage limits, wrapped bounds, a depth other than 8 or 16 bits,
// short data or rows that do not decode to their length) gives an empty
// dictionary and the next one is read; a section's leftover bytes are skipped
// so that the next section starts at its header.
class OVAdobeBrushesParser : public OVAdobeStreamParser {
public:
    explicit OVAdobeBrushesParser(std::shared_ptr<QIODevice> inputStream)
        : OVAdobeStreamParser(std::move(inputStream)) {}

    void setTempDataBlock(TempDataBlock block) { tempDataBlock_ = std::move(block); }

    // The old layout after the version: a count and the brush records.
    QVariantList parseSamplesWithVersion(uint16_t version);
    QVariantMap parseSampleWithVersion(uint16_t version);
    // Sub-version, header, size and the sample records.
    QVariantList parseSamplesSection();
    QVariantList parseSampleSectionWithVersion(uint16_t subVersion, uint32_t sectionSize);
    QVariantList parsePatternSection();
    // `sectionSize` bytes of pattern entries (a length, a record, padding to 4).
    QVariantList parsePatternEntries(uint32_t sectionSize, bool forBrush);
    QVariantMap parseDescriptionSection();
    // A tip's compression byte and rows (raw, or PackBits for any other
    // compression); `readBytes` receives the bytes taken, compression byte
    // included. Nothing when the data is short or a row does not decode to its length.
    std::optional<QByteArray> readImageData(uint16_t width, uint16_t height, uint16_t depth, uint64_t& readBytes);
    // Removes the temporary folders "brushData" and "PatternData".
    static void deleteTempFiles();

private:
    // `sectionSize` bytes of entries, each a u32 length, what `readEntry` reads
    // (given where the entry ends), and padding to a multiple of 4; every entry
    // is passed by its length.
    QVariantList readEntries(uint32_t sectionSize, const char* what,
                             const std::function<QVariantMap(int64_t)>& readEntry);
    // The tip of these bounds, or an empty dictionary when it cannot be taken
    // or its data runs past `recordEnd`.
    QVariantMap readTip(std::optional<QString> identifier, uint32_t top, uint32_t left, uint32_t bottom,
                        uint32_t right, int64_t recordEnd);

    TempDataBlock tempDataBlock_;
};
