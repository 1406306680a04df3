/*
 * Reads big-endian numbers and text from a byte array at caller-supplied offsets. Each read goes
 * through one range check, which either hands back a view of the bytes or fills the error, so the
 * decoding after it needs no bounds test of its own.
 */
#include "foundation/NSDataBytes.h"

#include "foundation/NSInputStreamBytes.h"

#include <QStringDecoder>
#include <QtEndian>

#include <bit>

namespace {

// The bytes of the range, or nothing when the range leaves the data.
std::optional<QByteArrayView> bytesInRange(const QByteArray& data, quint64 location, quint64 length,
                                           Error* error) {
    const auto size = quint64(data.size());
    // Subtracting avoids overflow: location 8 plus length 2^64 - 4 would wrap to 4 and seem to
    // fit. The first test keeps the subtraction from wrapping. An empty range at the very end is
    // accepted.
    if (location > size || length > size - location) {
        Error::fill(error, readPastEndError(length));
        return std::nullopt;
    }
    // The view borrows the bytes of `data`, so use it before `data` changes or goes away.
    return QByteArrayView(data).sliced(qsizetype(location), qsizetype(length));
}

template <typename T>
std::optional<T> bigEndianAt(const QByteArray& data, quint64 offset, Error* error) {
    const auto bytes = bytesInRange(data, offset, sizeof(T), error);
    if (!bytes) return std::nullopt;
    return qFromBigEndian<T>(bytes->data());
}

}  // namespace

std::optional<quint16> bigEndianUnsignedShortAtOffset(const QByteArray& data, quint64 offset, Error* error) {
    return bigEndianAt<quint16>(data, offset, error);
}

std::optional<quint32> bigEndianUnsignedIntegerAtOffset(const QByteArray& data, quint64 offset, Error* error) {
    return bigEndianAt<quint32>(data, offset, error);
}

std::optional<float> bigEndianFloatAtOffset(const QByteArray& data, quint64 offset, Error* error) {
    const auto bits = bigEndianAt<quint32>(data, offset, error);
    if (!bits) return std::nullopt;
    // The bytes are swapped as an integer and only then reinterpreted: 0x3F800000 gives 1.0.
    return std::bit_cast<float>(*bits);
}

std::optional<QString> UTF16StringFromBytesInRange(const QByteArray& data, quint64 location, quint64 length,
                                                   Error* error) {
    const auto bytes = bytesInRange(data, location, length, error);
    if (!bytes) return std::nullopt;
    QStringDecoder decoder(QStringConverter::Utf16BE);
    return QString(decoder.decode(*bytes));
}

std::optional<QString> ASCIIStringFromBytesInRange(const QByteArray& data, quint64 location, quint64 length,
                                                   Error* error) {
    const auto bytes = bytesInRange(data, location, length, error);
    if (!bytes) return std::nullopt;
    // Bytes above 127 are not rejected; they become the Latin-1 characters of the same value.
    return QString::fromLatin1(*bytes);
}
