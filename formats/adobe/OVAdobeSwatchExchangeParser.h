#pragma once

#include "formats/adobe/OVASEColorSwatch.h"

#include <QByteArray>
#include <QStringList>
#include <QVariantList>

#include <cstdint>
#include <optional>

// Reads an ASE swatch file held in memory: a 12-byte header ending in the
// block count, then blocks of a type word, a 32-bit length and a body of that
// length: colour entries (0x0001), group starts (0xC001, a name) and group
// ends (0xC002). Each body is read within its length and the next block starts
// behind it, so an entry of a model read only in part, extra fields or a block
// of another type never shift what follows. The count is trusted only as far
// as the data goes; a colour whose fields leave its block is left out, and so
// is one with a value that is not a finite number (NaN or infinite), which is
// named in `refusedColorNames` for the painter to be told.
class OVAdobeSwatchExchangeParser {
public:
    static constexpr uint16_t ColorBlock = 0x0001;
    static constexpr uint16_t GroupStartBlock = 0xC001;
    static constexpr uint16_t GroupEndBlock = 0xC002;

    explicit OVAdobeSwatchExchangeParser(QByteArray data) : rawData_(std::move(data)) {}

    // One dictionary per colour entry (see OVASEColorSwatch), in file order,
    // each with the name of the group it lies in. Parses on the first call;
    // the same list afterwards.
    const QVariantList& colorSwatches();
    // The names of the colours left out for a value that is not a finite
    // number, in file order, without the closing zero (empty for an unnamed
    // one). Parses first.
    const QStringList& refusedColorNames();

private:
    QVariantList parseColorSwatches();
    // The colour entry that fills `body`, tagged with `groupName`; nothing when
    // its fields do not fit in the body, or (with `finite` cleared) when a
    // value is NaN or infinite.
    static std::optional<OVASEColorSwatch> colorInBody(const QByteArray& body, const QString& groupName, bool* finite);
    // The name at the start of a colour entry's body; empty when it cannot be read.
    static QString nameOfRefusedColor(const QByteArray& body);
    // A name length L, then 2L bytes of UTF-16 (big-endian) kept whole, from
    // `offset`, which moves behind it.
    static std::optional<QString> nameAtOffset(const QByteArray& body, uint64_t& offset);

    QByteArray rawData_;
    bool parsed_ = false;
    QVariantList colorSwatches_;
    QStringList refusedColorNames_;
};
