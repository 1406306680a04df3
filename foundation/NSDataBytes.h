#pragma once

#include "platform/Error.h"

#include <QByteArray>
#include <QString>

#include <optional>

// Big-endian values and text at byte offsets of in-memory data. A value or range
// that does not lie wholly inside the data gives an empty optional and fills `error`.
std::optional<quint16> bigEndianUnsignedShortAtOffset(const QByteArray& data, quint64 offset, Error* error = nullptr);
std::optional<quint32> bigEndianUnsignedIntegerAtOffset(const QByteArray& data, quint64 offset,
                                                        Error* error = nullptr);
std::optional<float> bigEndianFloatAtOffset(const QByteArray& data, quint64 offset, Error* error = nullptr);
// The bytes as UTF-16 big-endian text.
std::optional<QString> UTF16StringFromBytesInRange(const QByteArray& data, quint64 location, quint64 length,
                                                   Error* error = nullptr);
std::optional<QString> ASCIIStringFromBytesInRange(const QByteArray& data, quint64 location, quint64 length,
                                                   Error* error = nullptr);
