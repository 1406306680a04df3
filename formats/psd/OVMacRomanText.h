#pragma once

#include <QByteArray>
#include <QString>

// The 8-bit text of a layer record's short name, which readers decode as Mac
// Roman: one byte per character, "?" for a character it has no byte for.
class OVMacRomanText {
public:
    // At most `maximumCharacters` characters of the text, one byte each (a
    // character outside the first plane is one "?", never half of one).
    static QByteArray encode(const QString& text, qsizetype maximumCharacters);
    static QString decode(const QByteArray& bytes);
};
