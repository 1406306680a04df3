#pragma once

#include "platform/AttributedString.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

// Reads the RTF that older documents stored their text in: the text, the
// font and colour tables, font sizes, underline, strikethrough, raised and
// lowered text, character spacing and paragraph alignment, into the kept
// attributes (KivTextAttribute). Everything else (pictures, fields' code,
// style sheets, document information) is skipped. Bytes written as \'xx are
// read in the code page the text declares (\ansicpgN, \mac, \pc, \pca, or a
// font's \fcharset), Windows-1252 when it declares none or one no converter
// knows; consecutive ones together, for code pages of two bytes a character.
// The RTF comes from files and
// is hostile: nesting, length and numbers are bounded, and unpaired surrogates
// become U+FFFD.
class KivRTFReader {
public:
    static constexpr qsizetype MaximumLength = 16 * 1024 * 1024;
    static constexpr int MaximumDepth = 256;

    // Null when the text is not RTF or is too long or too deeply nested.
    [[nodiscard]] static std::optional<AttributedString> attributedStringWithRTFString(const QString& rtf);

    struct FontTableFix {
        QString rtf;              // the font table with every unknown name replaced by the default font
        QStringList missingFonts;  // the replaced names, last first
    };
    // Null when `fontExists` knows every font of the font table, or when the
    // text is too long to be read as RTF at all.
    [[nodiscard]] static std::optional<FontTableFix> fixRTFAngGetMissingFontsFromRTF(
        const QString& rtf, const std::function<bool(const QString&)>& fontExists);
};
