#include "formats/psd/OVChannelDecoder.h"

#include "formats/psd/OVHorizontalLineRLEDecoder.h"

#include <zlib.h>

#include <algorithm>
#include <cstring>

namespace {

std::optional<QByteArray> refuse(QString* failure, const QString& reason) {
    if (failure) *failure = reason;
    return std::nullopt;
}

// Inflates into exactly `size` bytes; a stream that ends early leaves zeros.
bool inflateInto(const QByteArray& block, QByteArray& out) {
    z_stream stream{};
    if (inflateInit(&stream) != Z_OK) return false;
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(block.constData()));
    stream.avail_in = uInt(block.size());
    stream.next_out = reinterpret_cast<Bytef*>(out.data());
    stream.avail_out = uInt(out.size());
    int status = Z_OK;
    while (status == Z_OK && stream.avail_out > 0) status = inflate(&stream, Z_NO_FLUSH);
    inflateEnd(&stream);
    return status == Z_STREAM_END || status == Z_OK || (status == Z_BUF_ERROR && stream.avail_out == 0);
}

}  // namespace

std::optional<QByteArray> OVChannelDecoder::decode(const QByteArray& block, uint16_t compression, uint32_t rows,
                                                   uint32_t rowLength, QString* failure) {
    const uint64_t size = uint64_t(rows) * rowLength;
    const auto* bytes = reinterpret_cast<const uint8_t*>(block.constData());
    switch (compression) {
        case 0: {
            QByteArray raw = block.left(qsizetype(std::min<uint64_t>(size, uint64_t(block.size()))));
            raw.append(QByteArray(qsizetype(size) - raw.size(), '\0'));
            return raw;
        }
        case 1: {
            const uint64_t table = 2 * uint64_t(rows);
            if (table > uint64_t(block.size()))
                return refuse(failure, QStringLiteral("A channel's row table runs past its data."));
            return OVHorizontalLineRLEDecoder::decodeRows(bytes, bytes + table, uint64_t(block.size()) - table, rows,
                                                          rowLength);
        }
        case 2:
        case 3: {
            QByteArray out(qsizetype(size), '\0');
            if (size > 0 && !inflateInto(block, out))
                return refuse(failure, QStringLiteral("A ZIP-compressed channel does not decompress."));
            if (compression == 3) {
                auto* p = reinterpret_cast<uint8_t*>(out.data());
                for (uint32_t y = 0; y < rows; ++y, p += rowLength)
                    for (uint32_t x = 1; x < rowLength; ++x) p[x] = uint8_t(p[x] + p[x - 1]);
            }
            return out;
        }
        default:
            return refuse(failure, QStringLiteral("A channel uses the unknown compression %1.").arg(compression));
    }
}
