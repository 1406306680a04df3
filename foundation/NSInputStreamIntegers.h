#pragma once

#include "platform/Error.h"

#include <QIODevice>

#include <optional>

// Big-endian integers of the Adobe file formats. Each reader takes exactly the
// value's bytes; at the end of the data it gives an empty optional and fills `error`.
std::optional<quint8> readInt8(QIODevice& stream, Error* error = nullptr);
std::optional<quint16> readInt16(QIODevice& stream, Error* error = nullptr);
std::optional<quint32> readInt32(QIODevice& stream, Error* error = nullptr);
std::optional<qint32> readSignedInt32(QIODevice& stream, Error* error = nullptr);
