#pragma once

#include "platform/Error.h"

#include <QIODevice>

// Reading raw bytes from a stream. Every reader of the big-endian stream helpers
// takes exactly the bytes it needs; when the stream ends first it fails (false or
// an empty optional) and fills `error`, and never hands out the missing bytes.
// After a failure the stream's position is undefined.

// Reads exactly `length` bytes into `buffer`. Nothing to do for length 0.
bool readBytes(QIODevice& stream, void* buffer, quint64 length, Error* error = nullptr);

// Reads and drops exactly `length` bytes.
bool skipNumberOfBytes(QIODevice& stream, quint64 length, Error* error = nullptr);

// The error of a read that found the end of the data (or a range outside it).
Error readPastEndError(quint64 wanted);
