#pragma once

#include "platform/AttributedString.h"

#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantList>

#include <optional>

// The operations on attributed strings that text layers use: the kept
// attributes (KivTextAttribute), the JSON form stored in documents, the
// legacy RTF form, and copies with one attribute changed over a range. Each
// returns a new string and leaves its argument alone. Indices are UTF-16 code
// units. Fonts are checked against KivFontManager::sharedInstance().
//
// Stored text comes from files and is hostile: the JSON reader clips ranges to
// the text and widens them to whole surrogate pairs, clamps sizes, kerning and
// levels to sane bounds and drops values it cannot use. A font this system
// lacks keeps its name (missingFontsInJSONDict lists it); it is drawn with the
// default font.

// The attributes a text layer keeps, in their fixed order.
QList<int> morvessanAttributes();

QJsonObject jsonDict(const AttributedString& string);
AttributedString attributedStringWithJSONDict(const QJsonObject& json);
// The fonts of `json` that the font manager does not know, each once, in order of first use.
QStringList missingFontsInJSONDict(const QJsonObject& json);
// Null when the RTF cannot be read.
[[nodiscard]] std::optional<AttributedString> attributedStringWithRTFString(const QString& rtf);

AttributedString stringWithRemovedNotUsedAttributes(const AttributedString& string);
AttributedString stringWithRemovedOriginalFontAttribute(const AttributedString& string);

// One value per run of `attribute` within the range clipped to the text; a null
// QVariant for a run without it.
QVariantList attributesInRange(const AttributedString& string, qsizetype location, qsizetype length, int attribute);
QVariantList fontsInRange(const AttributedString& string, qsizetype location, qsizetype length);
// The PostScript name of each font run (a null QVariant for a run without a font).
QVariantList fontsNamesInRange(const AttributedString& string, qsizetype location, qsizetype length);

AttributedString stringWithValue(const AttributedString& string, const QVariant& value, int attribute,
                                 qsizetype location, qsizetype length);
// A run without a font takes the given font's size.
AttributedString stringWithFontKeepingFontSize(const AttributedString& string, const QVariant& font,
                                               qsizetype location, qsizetype length);
// A run without a font gets the default font at that size.
AttributedString stringWithFontSize(const AttributedString& string, float size, qsizetype location,
                                    qsizetype length);
// `alignment` in the platform numbering (0 left ... 4 natural).
AttributedString stringWithTextAlignment(const AttributedString& string, int alignment, qsizetype location,
                                         qsizetype length);
AttributedString stringWithLineHeight(const AttributedString& string, float lineHeight, qsizetype location,
                                      qsizetype length);
AttributedString stringWithKerning(const AttributedString& string, qint32 kerning, qsizetype location,
                                   qsizetype length);
// Every font at its size times `factor`; runs without a font stay as they are.
AttributedString stringWithScale(const AttributedString& string, float factor);
