#pragma once

#include "platform/Error.h"

#include <QIODevice>

// Writing raw bytes to a stream. Every writer of the big-endian stream helpers
// fails (false, with `error` filled) when the stream takes fewer bytes than given.

bool writeBytes(QIODevice& stream, const void* bytes, quint64 length, Error* error = nullptr);

// `count` bytes of `value` (padding); nothing for count 0.
bool writeRepeatedValue(QIODevice& stream, quint8 value, quint64 count, Error* error = nullptr);
