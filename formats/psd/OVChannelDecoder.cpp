/*
 * Unpacks a channel in one call: OVChannelRows checks and prepares the bytes, then plane() joins
 * the rows.
 */
#include "formats/psd/OVChannelDecoder.h"

#include "formats/psd/OVChannelRows.h"

std::optional<QByteArray> OVChannelDecoder::decode(const QByteArray& block, uint16_t compression, uint32_t rows,
                                                   uint32_t rowLength, QString* failure) {
    // For raw and PackBits data the prepared rows point into `block`, which is enough here as they
    // do not outlive the call.
    const auto channel = OVChannelRows::prepare(reinterpret_cast<const uint8_t*>(block.constData()),
                                                uint64_t(block.size()), compression, rows, rowLength, failure);
    if (!channel) return std::nullopt;
    return channel->plane();
}
