/*
 * Gives access to a channel's rows whatever their compression. prepare() does the work that
 * depends on the whole channel: it sums the PackBits row table into offsets, or inflates ZIP data
 * and undoes its differences. After that row() only reads the object and writes to the caller's
 * scratch, so threads with separate scratch rows can share one channel. Missing bytes become zeros
 * and set damaged_, while data that cannot be decoded at all is refused.
 */
#include "formats/psd/OVChannelRows.h"

#include "formats/psd/OVHorizontalLineRLEDecoder.h"

#include <zlib.h>

#include <algorithm>
#include <cstring>

namespace {

// Lets prepare() store the reason and return in one statement; `failure` may be null.
std::nullopt_t refuse(QString* failure, const QString& reason) {
    if (failure) *failure = reason;
    return std::nullopt;
}

// Inflates into exactly out.size() bytes; a stream that ends early leaves zeros and `cutShort` set.
bool inflateInto(const uint8_t* bytes, uint64_t size, QByteArray& out, bool& cutShort) {
    // Zeroed, so that zlib uses its default allocator.
    z_stream stream{};
    if (inflateInit(&stream) != Z_OK) return false;
    stream.next_in = const_cast<Bytef*>(bytes);
    // zlib counts input in 32 bits, so the size is capped before the cast instead of wrapping.
    stream.avail_in = uInt(std::min<uint64_t>(size, UINT32_MAX));
    stream.next_out = reinterpret_cast<Bytef*>(out.data());
    stream.avail_out = uInt(out.size());
    int status = Z_OK;
    while (status == Z_OK && stream.avail_out > 0) status = inflate(&stream, Z_NO_FLUSH);
    inflateEnd(&stream);
    cutShort = stream.avail_out > 0;
    // Z_STREAM_END is accepted even with room left, which cutShort reports. Z_OK means the output
    // filled up first, and the excess is dropped. Input that runs out before the stream's end
    // gives Z_BUF_ERROR with room left and is refused.
    return status == Z_STREAM_END || status == Z_OK || (status == Z_BUF_ERROR && stream.avail_out == 0);
}

}  // namespace

OVChannelRows::OVChannelRows(uint16_t compression, const uint8_t* bytes, uint64_t size, uint32_t rows,
                             uint32_t rowLength)
    : compression_(compression), bytes_(bytes), size_(size), rows_(rows), rowLength_(rowLength) {}

std::optional<OVChannelRows> OVChannelRows::prepare(const uint8_t* bytes, uint64_t size, uint16_t compression,
                                                    uint32_t rows, uint32_t rowLength, QString* failure) {
    OVChannelRows channel(compression, bytes, size, rows, rowLength);
    switch (compression) {
        case 0:
            // Only too few bytes count as damage; surplus ones are never reached by row().
            channel.damaged_ = size < uint64_t(rows) * rowLength;
            return channel;
        case 1: {
            // One entry more than there are rows, so that row y's packed length is always entry y
            // + 1 less entry y. The entries start at zero, which makes every row empty if the
            // table is missing.
            channel.rowOffsets_.resize(std::size_t(rows) + 1);
            const uint64_t table = 2 * uint64_t(rows);
            if (table > size) {
                // No row can be found: every row stays zero.
                channel.damaged_ = rowLength > 0 && rows > 0;
                channel.size_ = 0;
                return channel;
            }
            uint64_t offset = 0;
            for (uint32_t y = 0; y < rows; ++y) {
                channel.rowOffsets_[y] = offset;
                // The table holds big-endian 16-bit lengths: bytes 1 and 2 mean 258. Lengths 5, 3
                // and 4 give the offsets 0, 5, 8 and 12.
                offset += (uint32_t(bytes[2 * y]) << 8) | bytes[2 * y + 1];
            }
            channel.rowOffsets_[rows] = offset;
            channel.bytes_ = bytes + table;
            channel.size_ = size - table;
            channel.damaged_ = offset > channel.size_;
            // Runs only when all packets lie inside the bytes, so rowIsWhole() is never pointed
            // past them, and stops at the first bad row.
            for (uint32_t y = 0; y < rows && !channel.damaged_; ++y) {
                const uint64_t start = channel.rowOffsets_[y];
                channel.damaged_ = !OVHorizontalLineRLEDecoder::rowIsWhole(
                    channel.bytes_ + start, uint32_t(channel.rowOffsets_[y + 1] - start), rowLength);
            }
            return channel;
        }
        case 2:
        case 3: {
            const uint64_t total = uint64_t(rows) * rowLength;
            // Filled with zeros beforehand, because a short stream writes only the front of it.
            channel.inflated_ = QByteArray(qsizetype(total), '\0');
            if (total > 0 && !inflateInto(bytes, size, channel.inflated_, channel.damaged_))
                return refuse(failure, QStringLiteral("A ZIP-compressed channel does not decompress."));
            // Each byte holds the difference from its left neighbour, modulo 256, starting afresh
            // in every row: 10, 5, 255 becomes 10, 15, 14.
            if (compression == 3) {
                auto* p = reinterpret_cast<uint8_t*>(channel.inflated_.data());
                for (uint32_t y = 0; y < rows; ++y, p += rowLength)
                    for (uint32_t x = 1; x < rowLength; ++x) p[x] = uint8_t(p[x] + p[x - 1]);
            }
            // Points into the shared heap buffer of inflated_, so it stays valid when the object
            // is moved or copied, as long as nothing modifies inflated_ later.
            channel.bytes_ = reinterpret_cast<const uint8_t*>(channel.inflated_.constData());
            channel.size_ = total;
            return channel;
        }
        default:
            return refuse(failure, QStringLiteral("A channel uses the unknown compression %1.").arg(compression));
    }
}

const uint8_t* OVChannelRows::row(uint32_t y, uint8_t* scratch) const {
    if (rowLength_ == 0) return scratch;
    if (compression_ == 1) {
        const uint64_t offset = rowOffsets_[y];
        const uint64_t count = rowOffsets_[y + 1] - offset;
        // Clamps the packets to the bytes present: with 10 bytes, offset 8 and count 5 leave 2,
        // and offset 12 leaves 0.
        const auto available = uint32_t(std::min(count, size_ - std::min(offset, size_)));
        const uint32_t produced =
            available > 0 ? OVHorizontalLineRLEDecoder::decodeRow(bytes_ + offset, available, scratch, rowLength_)
                          : 0;
        // Relies on decodeRow() producing at most rowLength_ bytes; the unsigned difference would
        // wrap otherwise.
        std::memset(scratch + produced, 0, rowLength_ - produced);
        return scratch;
    }
    // Raw and inflated rows lie one after another.
    const uint64_t start = uint64_t(y) * rowLength_;
    // A row that is wholly present is returned in place and scratch stays untouched, so callers
    // must use the returned pointer.
    if (start + rowLength_ <= size_) return bytes_ + start;
    // With 10 bytes and rows of 4, row 2 starts at 8 and keeps 2 bytes followed by 2 zeros; row 3
    // is all zeros.
    const auto kept = uint32_t(size_ - std::min(start, size_));
    if (kept > 0) std::memcpy(scratch, bytes_ + start, kept);
    std::memset(scratch + kept, 0, rowLength_ - kept);
    return scratch;
}

QByteArray OVChannelRows::plane() const {
    // Shares the inflated buffer instead of copying it row by row.
    if (!inflated_.isNull()) return inflated_;
    QByteArray result(qsizetype(uint64_t(rows_) * rowLength_), Qt::Uninitialized);
    auto* out = reinterpret_cast<uint8_t*>(result.data());
    for (uint32_t y = 0; y < rows_; ++y, out += rowLength_) {
        // The output row itself serves as scratch, so unpacked rows are already in place and only
        // rows returned from the channel's bytes need copying.
        const uint8_t* row = this->row(y, out);
        if (row != out) std::memcpy(out, row, rowLength_);
    }
    return result;
}
