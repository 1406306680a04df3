#pragma once

#include <QColor>
#include <QTextFormat>
#include <QVariant>
#include <QVariantMap>

// The character attributes text layers keep, as properties of the formats of
// an AttributedString's ranges. A range carries an attribute when its format
// has the property.
struct KivTextAttribute {
    // {"name": PostScript name (QString), "size": point size (float)}.
    static constexpr int Font = QTextFormat::UserProperty + 0x4b00;
    // QColor, opaque.
    static constexpr int ForegroundColor = Font + 1;
    // Integer underline and strikethrough styles: 0 none, 1 single, 2 thick,
    // 9 double, plus a dash pattern (0x100 to 0x400) and 0x8000 for by-word.
    static constexpr int UnderlineStyle = Font + 2;
    static constexpr int StrikethroughStyle = Font + 3;
    // {"alignment": 0 left, 1 centre, 2 right, 3 justified, 4 natural; "lineHeight": multiple, 0 normal}.
    static constexpr int ParagraphStyle = Font + 4;
    // Integer level: positive raised, negative lowered.
    static constexpr int Superscript = Font + 5;
    // Integer, in points.
    static constexpr int Kern = Font + 6;
    // The substitute font text systems leave behind on runs they drew with a fallback; never kept.
    static constexpr int OriginalFont = Font + 7;

    static QVariant font(const QString& postscriptName, float size) {
        return QVariantMap{{QStringLiteral("name"), postscriptName}, {QStringLiteral("size"), size}};
    }
    static QString fontName(const QVariant& font) { return font.toMap().value(QStringLiteral("name")).toString(); }
    static float fontSize(const QVariant& font) { return font.toMap().value(QStringLiteral("size")).toFloat(); }

    static QVariant paragraphStyle(int alignment, float lineHeight) {
        return QVariantMap{{QStringLiteral("alignment"), alignment}, {QStringLiteral("lineHeight"), lineHeight}};
    }
    // Natural alignment, normal line spacing.
    static QVariant defaultParagraphStyle() { return paragraphStyle(4, 0.0f); }
    static int alignment(const QVariant& style) { return style.toMap().value(QStringLiteral("alignment")).toInt(); }
    static float lineHeight(const QVariant& style) {
        return style.toMap().value(QStringLiteral("lineHeight")).toFloat();
    }
};
