#pragma once

#include "platform/Error.h"

#include <QIODevice>

// Big-endian integers of the Adobe file formats (two's complement for the signed
// ones). False, with `error` filled, when the stream does not take every byte.
bool writeUInt8Value(QIODevice& stream, quint8 value, Error* error = nullptr);
bool writeUInt16Value(QIODevice& stream, quint16 value, Error* error = nullptr);
bool writeSignedInt16Value(QIODevice& stream, qint16 value, Error* error = nullptr);
bool writeUInt32Value(QIODevice& stream, quint32 value, Error* error = nullptr);
bool writeSignedInt32Value(QIODevice& stream, qint32 value, Error* error = nullptr);
