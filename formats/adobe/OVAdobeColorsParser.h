#pragma once

#include "formats/adobe/OVACOColorSwatch.h"

#include <QByteArray>
#include <QVariantList>

#include <cstdint>
#include <optional>

// Reads an ACO swatch file held in memory: a version word (1 or 2), a colour
// count, and that many entries of 10 bytes (colour space, four values), which
// in version 2 carry a UTF-16 name each. A version 1 section may be followed by
// a version 2 section of the same colours with their names; that section is
// used when it reads whole, the version 1 colours otherwise. Counts and name
// lengths are trusted only as far as the data goes: reading stops at the
// first entry that does not fit, with the colours before it.
class OVAdobeColorsParser {
public:
    explicit OVAdobeColorsParser(QByteArray data) : rawData_(std::move(data)) {}

    // One dictionary per colour (see OVACOColorSwatch), in file order. Parses
    // on the first call; the same list afterwards.
    const QVariantList& colorSwatches();
    // The colour at `offset` of `data`: colour space, then w, x, y, z.
    static std::optional<OVACOColorSwatch> colorSwatchAtOffset(const QByteArray& data, uint64_t offset);
    // UTF-16 text: a byte-order mark is honoured, big-endian without one.
    static QString swatchNameFromBytes(QByteArrayView bytes);

private:
    QVariantList parseSwatches();
    // Up to `count` entries of that version from the reading position; `whole`
    // tells whether all of them fitted.
    QVariantList parseVersion1Swatches(uint32_t count, bool* whole);
    QVariantList parseVersion2Swatches(uint32_t count, bool* whole);
    // The name of a version 2 entry: the low 16 bits L of its length field,
    // then L code units, of which a last zero unit is dropped (files made by
    // other programs often leave it out). Nothing when it leaves the data.
    std::optional<QString> colorNameAtCurrentOffset();

    QByteArray rawData_;
    uint64_t currentOffset_ = 0;
    bool parsed_ = false;
    QVariantList colorSwatches_;
};
