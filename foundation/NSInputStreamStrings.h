#pragma once

#include "platform/Error.h"

#include <QIODevice>
#include <QString>

#include <optional>

// The strings of the Adobe file formats. Each reader takes exactly its bytes; when
// the data ends first it gives an empty optional and fills `error`. Lengths read
// from the data are trusted only as far as the data actually goes.

// A 1-byte length n, then n bytes of UTF-8 text.
std::optional<QString> readPascalString(QIODevice& stream, Error* error = nullptr);

// A 4-byte count n of UTF-16 units, then 2n bytes: big-endian unless they begin with
// a byte-order mark (which is dropped). n = 0 gives the empty string.
std::optional<QString> readUnicodeString(QIODevice& stream, Error* error = nullptr);

// A 4-byte length n, then n bytes of ASCII text, where n = 0 stands for 4 (the
// four-character identifiers of descriptors).
std::optional<QString> readLengthPrefacedString(QIODevice& stream, Error* error = nullptr);

// `length` bytes of ASCII text.
std::optional<QString> readASCIIStringWithLength(QIODevice& stream, quint64 length, Error* error = nullptr);
