#pragma once

#include "formats/psd/OVGenericParser.h"

#include <QByteArray>
#include <QString>
#include <QVariantMap>

#include <cstdint>
#include <functional>
#include <optional>

// The reads the preset file parsers share on top of the bounded big-endian
// ones: UTF-16 and one-byte-length strings, raw or PackBits pixel rows decoded
// to exactly rows × row length bytes, and the hand-over of decoded pixels
// under a temporary name this program makes (never one read from the file).
class OVAdobeStreamParser : public OVGenericParser {
public:
    using TempDataBlock = std::function<void(const QVariantMap&, const QByteArray&)>;

    using OVGenericParser::OVGenericParser;

    using OVGenericParser::bytesLeft;
    // Bytes that pad a record of `length` to a multiple of 4.
    static uint32_t paddingOf(uint64_t length) { return uint32_t((4 - length % 4) % 4); }
    // Whether a picture of these sides fits the storage manager's limits.
    static bool fitsStorageLimits(uint32_t width, uint32_t height);
    // A name of our own for one picture's pixels: `folder` + "/" + a fresh unique name.
    static QString freshTemporaryName(const QString& folder);
    // Gives `data` to the block under `tempName`, or saves it in the temporary
    // folder under that name when there is no block; the saved path, or empty.
    static QString handOver(const TempDataBlock& block, const QVariantMap& dictionary, const QString& tempName,
                            const QByteArray& data);

protected:
    // u32 count N, then N big-endian UTF-16 code units.
    QString readUnicodeString();
    // One length byte L, then L bytes of Latin-1 text.
    QString readPascalString();
    // `rows` rows of `rowLength` bytes: raw (compression 0) or a row table and
    // PackBits rows (`compression` 1, or any non-zero value with `anyPacked`).
    // Nothing when a row does not decode to exactly its length, or when the data
    // ends first (the parser does not fail then: the caller passes the record by
    // its length). `consumed` receives the bytes read.
    std::optional<QByteArray> readImageRows(uint8_t compression, uint32_t rows, uint32_t rowLength,
                                            uint64_t& consumed, bool anyPacked = false);
    // Moves to `end` (an absolute stream position, ahead or back) when it lies
    // within the data; fails otherwise.
    [[nodiscard]] bool seekTo(int64_t end, const char* what);
    int64_t position() const;
};
