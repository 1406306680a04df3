#pragma once

#include <QByteArray>
#include <QString>
#include <QStringView>

// Base64 text of stored compressed pixels: the standard alphabet, "=" fill to a
// multiple of four characters, no line breaks.
QString base64EncodedString(const QByteArray& data);

// Decodes Base64 text, skipping every character outside the alphabet (blanks, line
// breaks, "=" fill, anything else).
QByteArray dataFromBase64EncodedString(QStringView text);
