/*
 * Lays out each integer in a local buffer, most significant byte first, and hands it to
 * writeBytes, which supplies the error handling. The public functions differ only in the integer
 * type they pass to the shared template.
 */
#include "foundation/NSOutputStreamIntegers.h"

#include "foundation/NSOutputStreamBytes.h"

#include <QtEndian>

namespace {

// T alone sets how many bytes reach the stream: 0x0102 as quint16 gives 01 02, as quint32 00 00 01
// 02.
template <typename T>
bool writeBigEndian(QIODevice& stream, T value, Error* error) {
    uchar bytes[sizeof(T)];
    qToBigEndian<T>(value, bytes);
    return writeBytes(stream, bytes, sizeof(T), error);
}

}  // namespace

bool writeUInt8Value(QIODevice& stream, quint8 value, Error* error) { return writeBigEndian(stream, value, error); }

bool writeUInt16Value(QIODevice& stream, quint16 value, Error* error) { return writeBigEndian(stream, value, error); }

bool writeSignedInt16Value(QIODevice& stream, qint16 value, Error* error) {
    return writeBigEndian(stream, value, error);
}

bool writeUInt32Value(QIODevice& stream, quint32 value, Error* error) { return writeBigEndian(stream, value, error); }

bool writeSignedInt32Value(QIODevice& stream, qint32 value, Error* error) {
    return writeBigEndian(stream, value, error);
}
