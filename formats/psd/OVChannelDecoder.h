#pragma once

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <optional>

// The pixels of one channel (or of the merged image's channels one after
// another) from its bytes after the compression word: raw (0), PackBits rows
// with their table (1), ZIP (2) or ZIP of row differences (3). The result has
// exactly rows × rowLength bytes: a block shorter than its pixels leaves
// zeros, a longer one is cut. Nothing is read outside the block; a block that
// cannot be decoded gives no result and the reason.
class OVChannelDecoder {
public:
    static std::optional<QByteArray> decode(const QByteArray& block, uint16_t compression, uint32_t rows,
                                            uint32_t rowLength, QString* failure);
};
