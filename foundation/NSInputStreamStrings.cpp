/*
 * Decodes length-prefixed strings in two steps: an integer reader takes the prefix, then
 * readDataWithLength takes the bytes to be decoded. The first step that fails ends the call, and
 * its error is the one the caller sees. Nothing here rewinds the stream, so after a failure the
 * prefix may already be consumed.
 */
#include "foundation/NSInputStreamStrings.h"

#include "foundation/NSInputStreamData.h"
#include "foundation/NSInputStreamIntegers.h"

#include <QStringDecoder>

std::optional<QString> readPascalString(QIODevice& stream, Error* error) {
    const auto length = readInt8(stream, error);
    if (!length) return std::nullopt;
    const auto bytes = readDataWithLength(stream, *length, error);
    if (!bytes) return std::nullopt;
    // Malformed UTF-8 does not fail the read; fromUtf8 substitutes replacement characters.
    return QString::fromUtf8(*bytes);
}

std::optional<QString> readUnicodeString(QIODevice& stream, Error* error) {
    const auto count = readInt32(stream, error);
    if (!count) return std::nullopt;
    // Widening to 64 bits before doubling keeps large counts from wrapping: in 32 bits, 0x80000001
    // units would ask for only 2 bytes.
    const auto bytes = readDataWithLength(stream, quint64(*count) * 2, error);
    if (!bytes) return std::nullopt;
    // A byte-order mark chooses the order (and is dropped); without one the text is big-endian.
    const bool littleEndian = bytes->startsWith("\xFF\xFE");
    QStringDecoder decoder(littleEndian ? QStringConverter::Utf16LE : QStringConverter::Utf16BE);
    return QString(decoder.decode(*bytes));
}

std::optional<QString> readLengthPrefacedString(QIODevice& stream, Error* error) {
    const auto length = readInt32(stream, error);
    if (!length) return std::nullopt;
    return readASCIIStringWithLength(stream, *length == 0 ? 4 : *length, error);
}

std::optional<QString> readASCIIStringWithLength(QIODevice& stream, quint64 length, Error* error) {
    const auto bytes = readDataWithLength(stream, length, error);
    if (!bytes) return std::nullopt;
    return QString::fromLatin1(*bytes);
}
