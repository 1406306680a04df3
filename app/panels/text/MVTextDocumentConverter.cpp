/*
 * Converts between the engine's attributed strings and a QTextDocument for editing. Each character
 * format carries two layers: the engine's attributes as they came, and the Qt font, colour and
 * spacing derived from them for a display scale. setDocumentText writes both layers,
 * attributedText reads back only the first, and rescale derives the second anew from the first.
 * The display scale therefore does not enter the engine's values.
 */
#include "app/panels/text/MVTextDocumentConverter.h"

#include "engine/text/KivFontManager.h"
#include "engine/text/KivRenderTextOperation.h"
#include "engine/text/KivTextAttribute.h"

#include <QFontMetricsF>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

#include <algorithm>
#include <array>
#include <utility>
#include <vector>

namespace {

// The attributes that survive a conversion. Both directions and rescale go by this list, so an
// attribute left out of it is dropped when a string enters the document.
constexpr std::array<int, 7> kKeptAttributes{KivTextAttribute::Font,           KivTextAttribute::ForegroundColor,
                                             KivTextAttribute::UnderlineStyle, KivTextAttribute::StrikethroughStyle,
                                             KivTextAttribute::ParagraphStyle, KivTextAttribute::Superscript,
                                             KivTextAttribute::Kern};

// The attributes in force at each UTF-16 index, later ranges over earlier ones.
std::vector<MVTextDocumentConverter::Attributes> attributesPerCharacter(const AttributedString& string) {
    std::vector<MVTextDocumentConverter::Attributes> result(std::size_t(string.string.size()));
    for (const QTextLayout::FormatRange& range : string.attributes) {
        const qsizetype from = std::clamp<qsizetype>(range.start, 0, string.string.size());
        // Ranges may reach past the text: in a string of 5, start 3 with length 10 covers 3 to 5,
        // and start -2 with length 4 covers 0 to 2. The sum is taken in qsizetype so that two
        // large ints cannot overflow.
        const qsizetype to = std::clamp<qsizetype>(qsizetype(range.start) + range.length, from, string.string.size());
        const auto attributes = MVTextDocumentConverter::attributesOfFormat(range.format);
        // Merged key by key: a later range that sets only a colour leaves the font of an earlier
        // range in force.
        for (qsizetype i = from; i < to; ++i)
            for (auto it = attributes.begin(); it != attributes.end(); ++it) result[std::size_t(i)][it.key()] = it.value();
    }
    return result;
}

// The face of a PostScript name, the default face for a name nobody knows.
QFont faceNamed(const QString& name) {
    QFont font;
    if (const auto manager = KivFontManager::sharedInstance()) {
        // The size serves only the lookup of family and style; callers set their own size on the
        // result.
        const QRawFont face = manager->rawFontForPostscriptName(name, 12);
        if (face.isValid()) {
            font.setFamilies({face.familyName()});
            font.setStyleName(face.styleName());
        }
    }
    font.setHintingPreference(QFont::PreferNoHinting);
    return font;
}

}  // namespace

MVTextDocumentConverter::Attributes MVTextDocumentConverter::attributesOfFormat(const QTextCharFormat& format) {
    Attributes attributes;
    // Only properties that are present are copied, so an absent attribute stays distinct from one
    // set to zero.
    for (const int attribute : kKeptAttributes)
        if (format.hasProperty(attribute)) attributes.insert(attribute, format.property(attribute));
    return attributes;
}

// The absolute flag keeps left and right from being swapped in right-to-left paragraphs, while the
// default follows the text's direction.
Qt::Alignment MVTextDocumentConverter::qtAlignment(int alignment) {
    switch (alignment) {
    case 0: return Qt::AlignLeft | Qt::AlignAbsolute;
    case 1: return Qt::AlignHCenter;
    case 2: return Qt::AlignRight | Qt::AlignAbsolute;
    case 3: return Qt::AlignJustify;
    default: return Qt::AlignLeading;
    }
}

QTextCharFormat MVTextDocumentConverter::formatWithAttributes(const Attributes& attributes, double scale, double dpi) {
    QTextCharFormat format;
    // Stores the attributes unchanged beside the look derived below, so that attributedText and
    // rescale can read them again.
    for (auto it = attributes.begin(); it != attributes.end(); ++it) format.setProperty(it.key(), it.value());
    const QVariant fontValue = attributes.value(KivTextAttribute::Font);
    const QString name =
        fontValue.isValid() ? KivTextAttribute::fontName(fontValue) : KivFontManager::defaultPostscriptFontName();
    const double points = fontValue.isValid() ? KivTextAttribute::fontSize(fontValue) : 12.0;
    QFont font = faceNamed(name);
    // `scale` display pixels per layout pixel, in the points of the editor's screen.
    font.setPointSizeF(std::max(0.1, points * layoutPixelsPerPoint() * scale * 72.0 / std::max(1.0, dpi)));
    font.setHintingPreference(QFont::PreferNoHinting);
    // Sets all font properties, underline, strikeout and letter spacing among them, so it has to
    // come before the calls that set those from the attributes.
    format.setFont(font, QTextCharFormat::FontPropertiesAll);
    const QVariant color = attributes.value(KivTextAttribute::ForegroundColor);
    format.setForeground(color.isValid() ? color.value<QColor>() : QColor(Qt::black));
    format.setFontUnderline(attributes.value(KivTextAttribute::UnderlineStyle).toInt() != 0);
    format.setFontStrikeOut(attributes.value(KivTextAttribute::StrikethroughStyle).toInt() != 0);
    // Only the sign counts, and a missing attribute reads as 0, the normal baseline.
    const int level = attributes.value(KivTextAttribute::Superscript).toInt();
    format.setVerticalAlignment(level > 0   ? QTextCharFormat::AlignSuperScript
                                : level < 0 ? QTextCharFormat::AlignSubScript
                                            : QTextCharFormat::AlignNormal);
    format.setFontLetterSpacingType(QFont::AbsoluteSpacing);
    // The kerning grows with the display scale: 1.5 at scale 2 becomes 3 pixels. Without the
    // attribute it is 0.
    format.setFontLetterSpacing(attributes.value(KivTextAttribute::Kern).toDouble() * scale);
    return format;
}

// Finds the ratio by measuring the same text both ways: 1200 from the renderer against 1000 from
// Qt gives 1.2. It is measured on the first call and kept for the rest of the run. If either width
// is zero the ratio is 1.
double MVTextDocumentConverter::layoutPixelsPerPoint() {
    static const double measured = [] {
        // A run of the default face at 100 points, laid out by the renderer and by Qt at 100 pixels.
        const QString sample = QStringLiteral("MMMMMMMMMM");
        QTextLayout::FormatRange range;
        range.start = 0;
        range.length = int(sample.size());
        range.format.setProperty(KivTextAttribute::Font, KivTextAttribute::font(KivFontManager::defaultPostscriptFontName(), 100));
        const CGRect laidOut = KivRenderTextOperation::textualInPointsForString(AttributedString{sample, {range}}, 0);
        QFont font = faceNamed(KivFontManager::defaultPostscriptFontName());
        font.setPixelSize(100);
        const double qtWidth = QFontMetricsF(font).horizontalAdvance(sample);
        return qtWidth > 0 && laidOut.size.width > 0 ? laidOut.size.width / qtWidth : 1.0;
    }();
    return measured;
}

void MVTextDocumentConverter::setDocumentText(QTextDocument& document, const AttributedString& string, double scale,
                                              double dpi) {
    document.clear();
    const QString text = withoutLoneSurrogates(string.string);
    // Dropping a lone surrogate shifts the indices behind it, so the ranges would no longer fit
    // the text. In that case the text goes in without attributes.
    const std::vector<Attributes> perCharacter =
        attributesPerCharacter(text.size() == string.string.size() ? string : AttributedString{text, {}});
    QTextCursor cursor(&document);
    cursor.beginEditBlock();
    qsizetype start = 0;
    while (start < text.size()) {
        qsizetype end = start + 1;
        // A run ends where the attributes change and on both sides of a newline, so each newline
        // is a run of its own: "ab\\ncd" in one format gives "ab", the newline and "cd".
        while (end < text.size() && perCharacter[std::size_t(end)] == perCharacter[std::size_t(start)] &&
               text[end] != QLatin1Char('\n') && text[end - 1] != QLatin1Char('\n'))
            ++end;
        const Attributes& attributes = perCharacter[std::size_t(start)];
        const QTextCharFormat format = formatWithAttributes(attributes, scale, dpi);
        if (text[start] == QLatin1Char('\n')) {
            // The newline's attributes become the new block's character format, where
            // attributedText looks for them. The fresh block format keeps the previous paragraph's
            // settings from being inherited.
            cursor.insertBlock(QTextBlockFormat(), format);
        } else {
            cursor.insertText(text.mid(start, end - start), format);
        }
        start = end;
    }
    cursor.endEditBlock();
    // Each paragraph's alignment is its first character's.
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        const auto it = block.begin();
        // An empty paragraph has no fragment, so the format of the newline that opened it decides.
        const QTextCharFormat first = it.atEnd() ? block.charFormat() : it.fragment().charFormat();
        if (!first.hasProperty(KivTextAttribute::ParagraphStyle)) continue;
        QTextCursor blockCursor(block);
        QTextBlockFormat blockFormat = block.blockFormat();
        blockFormat.setAlignment(qtAlignment(KivTextAttribute::alignment(first.property(KivTextAttribute::ParagraphStyle))));
        blockCursor.setBlockFormat(blockFormat);
    }
}

// Walks the blocks and their fragments and appends one range for each piece that has kept
// attributes. The paragraphs "ab" and "cd" give "ab", a newline and "cd", with ranges starting at
// 0, 2 and 3.
AttributedString MVTextDocumentConverter::attributedText(const QTextDocument& document) {
    AttributedString result;
    const auto append = [&result](const QString& text, const QTextCharFormat& format) {
        const QString kept = withoutLoneSurrogates(text);
        if (kept.isEmpty()) return;
        QTextLayout::FormatRange range;
        // Taken from the text gathered so far, after lone surrogates were dropped, so the ranges
        // fit the resulting string and not the document's positions.
        range.start = int(result.string.size());
        range.length = int(kept.size());
        for (const int attribute : kKeptAttributes)
            if (format.hasProperty(attribute)) range.format.setProperty(attribute, format.property(attribute));
        result.string += kept;
        if (!range.format.properties().isEmpty()) result.attributes << range;
    };
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        // The newline goes before each block except the first, with that block's format, which
        // mirrors how setDocumentText inserts it.
        if (block != document.begin()) append(QStringLiteral("\n"), block.charFormat());
        for (auto it = block.begin(); !it.atEnd(); ++it) append(it.fragment().text(), it.fragment().charFormat());
    }
    return result;
}

// Derives each format again from the stored attributes and not from the current font size, so
// repeated zooming does not add up rounding errors. Only formats change, so the positions gathered
// beforehand stay valid throughout.
void MVTextDocumentConverter::rescale(QTextDocument& document, double scale, double dpi) {
    // Gathered first: formatting merges fragments under an iterator.
    struct Piece {
        int from;
        int to;
        Attributes attributes;
    };
    std::vector<Piece> pieces;
    std::vector<std::pair<int, Attributes>> blocks;
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        for (auto it = block.begin(); !it.atEnd(); ++it)
            pieces.push_back({it.fragment().position(), it.fragment().position() + it.fragment().length(),
                              attributesOfFormat(it.fragment().charFormat())});
        // Block formats are gathered separately because an empty paragraph has no fragment, and
        // because attributedText takes the newline's attributes from them.
        blocks.emplace_back(block.position(), attributesOfFormat(block.charFormat()));
    }
    const bool undo = document.isUndoRedoEnabled();
    // Keeps the change of scale from becoming an undo step. Qt also empties the undo stack here,
    // so edits made before a rescale cannot be undone after it.
    document.setUndoRedoEnabled(false);
    QTextCursor cursor(&document);
    cursor.beginEditBlock();
    for (const Piece& piece : pieces) {
        cursor.setPosition(piece.from);
        cursor.setPosition(piece.to, QTextCursor::KeepAnchor);
        cursor.setCharFormat(formatWithAttributes(piece.attributes, scale, dpi));
    }
    for (const auto& [position, attributes] : blocks) {
        cursor.setPosition(position);
        cursor.setBlockCharFormat(formatWithAttributes(attributes, scale, dpi));
    }
    cursor.endEditBlock();
    document.setUndoRedoEnabled(undo);
}

QString MVTextDocumentConverter::withoutLoneSurrogates(const QString& text) {
    QString result;
    result.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        // A high surrogate followed by a low one is kept as a pair and both are passed over; any
        // other surrogate is dropped. A high one before "a" leaves just "a", and one at the very
        // end is dropped without reading past the text.
        if (c.isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate()) {
            result += c;
            result += text[++i];
        } else if (!c.isSurrogate()) {
            result += c;
        }
    }
    return result;
}
