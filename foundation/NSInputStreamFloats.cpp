/*
 * Reads eight bytes, swaps them to host order as an integer, then reinterprets the bits unchanged.
 */
#include "foundation/NSInputStreamFloats.h"

#include "foundation/NSInputStreamBytes.h"

#include <QtEndian>

#include <bit>

std::optional<double> readDouble(QIODevice& stream, Error* error) {
    uchar bytes[8];
    if (!readBytes(stream, bytes, sizeof bytes, error)) return std::nullopt;
    return std::bit_cast<double>(qFromBigEndian<quint64>(bytes));
}
