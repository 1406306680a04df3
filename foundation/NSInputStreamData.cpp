/*
 * Reads a block of known length by growing the array just ahead of each read, at most 1 MiB at a
 * time.
 */
#include "foundation/NSInputStreamData.h"

#include "foundation/NSInputStreamBytes.h"

#include <algorithm>
#include <limits>

std::optional<QByteArray> readDataWithLength(QIODevice& stream, quint64 length, Error* error) {
    constexpr quint64 piece = quint64(1) << 20;
    // Refusing huge lengths up front keeps the later casts to qsizetype in range.
    if (length > quint64(std::numeric_limits<qsizetype>::max() / 2)) {
        Error::fill(error, readPastEndError(length));
        return std::nullopt;
    }
    QByteArray data;
    while (quint64(data.size()) < length) {
        const quint64 done = quint64(data.size());
        const quint64 step = std::min(length - done, piece);
        data.resize(qsizetype(done + step));
        if (!readBytes(stream, data.data() + done, step, error)) return std::nullopt;
    }
    return data;
}
