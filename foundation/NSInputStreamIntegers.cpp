/*
 * Reads big-endian integers of fixed width; the public functions only choose the type for one
 * shared template.
 */
#include "foundation/NSInputStreamIntegers.h"

#include "foundation/NSInputStreamBytes.h"

#include <QtEndian>

namespace {

// The type sets both the byte count and the signedness: bytes FF FF FF FE give 4294967294 as
// quint32 and -2 as qint32.
template <typename T>
std::optional<T> readBigEndian(QIODevice& stream, Error* error) {
    uchar bytes[sizeof(T)];
    if (!readBytes(stream, bytes, sizeof(T), error)) return std::nullopt;
    return qFromBigEndian<T>(bytes);
}

}  // namespace

std::optional<quint8> readInt8(QIODevice& stream, Error* error) { return readBigEndian<quint8>(stream, error); }

std::optional<quint16> readInt16(QIODevice& stream, Error* error) { return readBigEndian<quint16>(stream, error); }

std::optional<quint32> readInt32(QIODevice& stream, Error* error) { return readBigEndian<quint32>(stream, error); }

std::optional<qint32> readSignedInt32(QIODevice& stream, Error* error) {
    return readBigEndian<qint32>(stream, error);
}
