#pragma once

#include "platform/Error.h"

#include <QIODevice>
#include <QString>

// The string's ASCII bytes, one per character, with no length and no terminator.
// A string with a character outside ASCII is refused: nothing is written.
bool writeASCIIEncodedString(QIODevice& stream, const QString& string, Error* error = nullptr);

// A 1-byte length n, then the n UTF-8 bytes of the string: the form readPascalString
// reads. A string of more than 255 UTF-8 bytes is refused: nothing is written.
bool writePascalString(QIODevice& stream, const QString& string, Error* error = nullptr);
