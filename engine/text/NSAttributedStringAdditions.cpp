/*
 * Reads, edits and stores attributed strings by first flattening their possibly overlapping ranges
 * into ordered runs that cover the whole text. An edit cuts those runs at the ends of its range,
 * changes the formats in between, then drops runs without attributes and joins equal neighbours
 * again. The JSON reader turns stored runs into clipped ranges and sends them through the same
 * flattening, so later runs win there too. Nothing is kept between calls, and arguments are left
 * untouched. Locations and lengths are clipped to the text and widened so that they do not split a
 * surrogate pair.
 */
#include "engine/text/NSAttributedStringAdditions.h"

#include "engine/text/KivFontManager.h"
#include "engine/text/KivRTFReader.h"
#include "engine/text/KivTextAttribute.h"

#include <QJsonArray>

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <vector>

namespace {

// Bounds that keep hostile stored text from asking for absurd layouts.
constexpr double MaximumFontSize = 2000.0;
constexpr double MaximumKerning = 1000.0;
constexpr double MaximumSuperscript = 16.0;
constexpr double MaximumLineHeight = 100.0;
constexpr qsizetype MaximumFontNameLength = 256;
// A multiple of the text's length, not a number of runs; attributedStringWithJSONDict turns it
// into a budget of covered code units.
constexpr qsizetype MaximumOverlap = 4;

using Runs = QList<QTextLayout::FormatRange>;

// The string's runs: non-overlapping, in text order, covering the whole text,
// adjacent runs with different formats. Overlapping ranges merge, later ones winning.
Runs normalizedRuns(const AttributedString& string) {
    const qsizetype size = string.string.size();
    // With 0 and the size always among the cuts, text outside the ranges gets pieces too, with an
    // empty format. In a text of 10, ranges 0 to 6 and 4 to 8 give the cuts 0, 4, 6, 8, 10 and so
    // four pieces. An empty text leaves the single cut 0 and no pieces.
    std::vector<qsizetype> cuts{0, size};
    for (const QTextLayout::FormatRange& range : string.attributes) {
        cuts.push_back(std::clamp<qsizetype>(range.start, 0, size));
        // The sum is taken in qsizetype, since start and length are ints whose sum could overflow.
        // The end is clamped on its own, so a range at -3 with length 5 covers 0 to 2.
        cuts.push_back(std::clamp<qsizetype>(qsizetype(range.start) + range.length, 0, size));
    }
    std::sort(cuts.begin(), cuts.end());
    cuts.erase(std::unique(cuts.begin(), cuts.end()), cuts.end());
    // One format per piece between neighbouring cuts; each range merges into the pieces it covers.
    std::vector<QTextCharFormat> pieces(cuts.size() > 1 ? cuts.size() - 1 : 0);
    // The ranges must be taken in the string's order: merge overwrites just the properties the
    // later range sets and keeps the others. A font on 0 to 6 followed by a color on 4 to 8 leaves
    // both on the piece 4 to 6.
    for (const QTextLayout::FormatRange& range : string.attributes) {
        const qsizetype start = std::clamp<qsizetype>(range.start, 0, size);
        const qsizetype end = std::clamp<qsizetype>(qsizetype(range.start) + range.length, 0, size);
        // The start is itself one of the cuts, so the search lands exactly on it. A range of no or
        // negative length stops at the first test, and one starting at the text's end finds no
        // piece.
        auto piece = std::size_t(std::lower_bound(cuts.begin(), cuts.end(), start) - cuts.begin());
        for (; piece < pieces.size() && cuts[piece + 1] <= end; ++piece) pieces[piece].merge(range.format);
    }
    Runs runs;
    for (std::size_t piece = 0; piece < pieces.size(); ++piece) {
        const int start = int(cuts[piece]);
        const int length = int(cuts[piece + 1] - cuts[piece]);
        // The pieces touch one another, so lengthening the last run is enough to take in an equal
        // neighbour.
        if (!runs.isEmpty() && runs.last().format == pieces[piece]) {
            runs.last().length += length;
        } else {
            runs.append({start, length, pieces[piece]});
        }
    }
    return runs;
}

// Turns runs in text order back into a string, leaving out those that carry no attributes. Expects
// the runs not to overlap, since only the last range added is looked at when joining.
AttributedString fromRuns(const QString& text, const Runs& runs) {
    AttributedString result{text, {}};
    for (const QTextLayout::FormatRange& run : runs) {
        if (run.length <= 0 || run.format.properties().isEmpty()) continue;
        // Equal formats are not enough to join, because a run left out in between makes a gap.
        // Equal runs at 0 to 3 and 5 to 8 stay two ranges, as the first ends at 3 and not at 5.
        if (!result.attributes.isEmpty() && result.attributes.last().format == run.format &&
            result.attributes.last().start + result.attributes.last().length == run.start) {
            result.attributes.last().length += run.length;
        } else {
            result.attributes.append(run);
        }
    }
    return result;
}

// The range clipped to the text, its ends moved off the middle of surrogate pairs.
std::pair<qsizetype, qsizetype> safeRange(const QString& text, qsizetype location, qsizetype length) {
    const qsizetype size = text.size();
    qsizetype start = std::clamp<qsizetype>(location, 0, size);
    // Comparing the length with what is left of the text avoids an overflow in start + length, so
    // a caller may pass a huge length to mean up to the end. A length of 0 or less gives an empty
    // range.
    qsizetype end = length <= 0 ? start : (length >= size - start ? size : start + length);
    // The start moves back and the end forward, so a pair that is touched is taken whole. With a
    // pair at units 1 and 2, location 2 and length 1 become the range 1 to 3.
    if (start > 0 && start < size && text.at(start).isLowSurrogate() && text.at(start - 1).isHighSurrogate()) --start;
    if (end > 0 && end < size && text.at(end).isLowSurrogate() && text.at(end - 1).isHighSurrogate()) ++end;
    return {start, end};
}

// Splits the runs at `start` and `end` and calls `change` on the format of every run between.
Runs changedRuns(const AttributedString& string, qsizetype location, qsizetype length,
                 const std::function<void(QTextCharFormat&)>& change) {
    const auto [start, end] = safeRange(string.string, location, length);
    Runs result;
    for (const QTextLayout::FormatRange& run : normalizedRuns(string)) {
        const qsizetype runStart = run.start;
        const qsizetype runEnd = runStart + run.length;
        // Clamping both ends into the run gives three stretches: before, inside and after the
        // range. For a run 2 to 10 and a range 4 to 6 the bounds are 2, 4, 6, 10. For a run 6 to
        // 10 and a range 2 to 4 they are 6, 6, 6, 10, which leaves just the last stretch,
        // unchanged.
        const qsizetype pieces[4] = {runStart, std::clamp(start, runStart, runEnd), std::clamp(end, runStart, runEnd),
                                     runEnd};
        for (int i = 0; i < 3; ++i) {
            if (pieces[i + 1] <= pieces[i]) continue;
            QTextLayout::FormatRange piece{int(pieces[i]), int(pieces[i + 1] - pieces[i]), run.format};
            // The piece holds its own copy of the format, so the stretches before and after keep
            // the old one. Text without attributes comes through here as well, with an empty
            // format, and can gain its first attribute.
            if (i == 1) change(piece.format);
            result.append(piece);
        }
    }
    return result;
}

// The common path of the editing functions below. `change` runs once for each run or part of a run
// inside the range, so it can build on what that run already has, and not at all when the range is
// empty. The original font attribute is removed from the whole string, not just from the range.
AttributedString withChange(const AttributedString& string, qsizetype location, qsizetype length,
                            const std::function<void(QTextCharFormat&)>& change) {
    return stringWithRemovedOriginalFontAttribute(
        fromRuns(string.string, changedRuns(string, location, length, change)));
}

// Numbers written as JSON strings are refused too, as isDouble is true for JSON numbers alone.
std::optional<double> finiteNumber(const QJsonValue& value) {
    if (!value.isDouble() || !std::isfinite(value.toDouble())) return std::nullopt;
    return value.toDouble();
}

// A number truncated toward zero and held within ±bound.
qint32 truncated(double value, double bound) { return qint32(std::trunc(std::clamp(value, -bound, bound))); }

// Accepts a style when its low byte is 0, 1, 2 or 9, the bits under 0x700 are at most 0x400, and
// no bit outside 0x87ff is set. So 0x109 passes, while 0x3 fails on the low byte and 0x501 on the
// pattern.
bool isUnderlineStyle(qint64 style) {
    const qint64 line = style & 0xff;
    const qint64 pattern = style & 0x700;
    return (style & ~qint64(0x87ff)) == 0 && (line == 0 || line == 1 || line == 2 || line == 9) && pattern <= 0x400;
}

std::optional<int> underlineStyle(const QJsonValue& value) {
    const std::optional<double> number = finiteNumber(value);
    // The size test keeps the cast below within range. Negative whole numbers get past it but are
    // then refused, because their high bits are set.
    if (!number || std::abs(*number) > 0xffff) return std::nullopt;
    const qint64 style = qint64(std::trunc(*number));
    if (!isUnderlineStyle(style)) return std::nullopt;
    return int(style);
}

// A font's stored name, kept when this system lacks the font (it is drawn with
// the default one and saved under its own name); the default font's name only
// for an empty or over-long name.
QString storedFontName(const QJsonValue& name) {
    // A value that is not a string reads as empty text and so takes the default name as well.
    const QString text = name.toString();
    if (text.trimmed().isEmpty() || text.size() > MaximumFontNameLength) return KivFontManager::defaultKivFontName();
    return text;
}

// Reads one run's attributes into `format`, repairing or dropping what cannot be used.
void readRunAttributes(const QJsonObject& attributes, QTextCharFormat& format) {
    // Each key stands alone: a value that cannot be used costs that attribute and leaves the rest
    // of the run intact. Unknown keys are ignored.
    for (auto it = attributes.begin(); it != attributes.end(); ++it) {
        const QString key = it.key();
        const QJsonValue value = it.value();
        if (key == QLatin1String("font") && value.isObject()) {
            const QJsonObject font = value.toObject();
            // A size that is missing, not a number or negative becomes 0, and 5000 becomes 2000;
            // the font attribute itself is kept in either case.
            const double size = std::clamp(finiteNumber(font.value("size")).value_or(0.0), 0.0, MaximumFontSize);
            format.setProperty(KivTextAttribute::Font,
                               KivTextAttribute::font(storedFontName(font.value("name")), float(size)));
        } else if (key == QLatin1String("color") && value.isArray()) {
            const QJsonArray components = value.toArray();
            // Components after the third are ignored.
            if (components.size() < 3) continue;
            float rgb[3];
            bool usable = true;
            for (int i = 0; i < 3; ++i) {
                const std::optional<double> component = finiteNumber(components.at(i));
                usable = usable && component.has_value();
                // The 0 put in for an unusable component is never seen, since `usable` then drops
                // the whole color. Numbers out of range are pulled in instead, so 1.5 counts as 1.
                rgb[i] = float(std::clamp(component.value_or(0.0), 0.0, 1.0));
            }
            if (usable) format.setProperty(KivTextAttribute::ForegroundColor, QColor::fromRgbF(rgb[0], rgb[1], rgb[2]));
        } else if (key == QLatin1String("underline") || key == QLatin1String("strikethrough")) {
            if (const std::optional<int> style = underlineStyle(value)) {
                format.setProperty(key == QLatin1String("underline") ? KivTextAttribute::UnderlineStyle
                                                                     : KivTextAttribute::StrikethroughStyle,
                                   *style);
            }
        } else if (key == QLatin1String("kerning") || key == QLatin1String("superscript")) {
            const bool kerning = key == QLatin1String("kerning");
            if (const std::optional<double> number = finiteNumber(value)) {
                // Both are kept as whole numbers: a kerning of 12.8 is read as 12, and a
                // superscript of 40 as 16.
                format.setProperty(kerning ? KivTextAttribute::Kern : KivTextAttribute::Superscript,
                                   truncated(*number, kerning ? MaximumKerning : MaximumSuperscript));
            }
        } else if (key == QLatin1String("paragraph") && value.isObject()) {
            const QJsonObject paragraph = value.toObject();
            // Stored alignments use a numbering of their own and are converted to the platform's
            // here; storedValue converts them back. A missing alignment counts as 1 in the stored
            // numbering. The bound of 100 merely keeps the cast in range.
            const double alignment = finiteNumber(paragraph.value("alignment")).value_or(1.0);
            const double lineHeight =
                std::clamp(finiteNumber(paragraph.value("lineHeight")).value_or(0.0), 0.0, MaximumLineHeight);
            format.setProperty(KivTextAttribute::ParagraphStyle,
                               KivTextAttribute::paragraphStyle(KivFontManager::kivTextAlignmentToSystemTextAlignment(
                                                                    truncated(alignment, 100.0)),
                                                                float(lineHeight)));
        }
    }
}

// The stored form of one kept attribute.
std::optional<QJsonValue> storedValue(int attribute, const QVariant& value) {
    switch (attribute) {
    case KivTextAttribute::Font:
        return QJsonObject{{"name", KivTextAttribute::fontName(value)},
                           {"size", double(KivTextAttribute::fontSize(value))}};
    case KivTextAttribute::ForegroundColor: {
        // Converted to RGB first, as the color may be held in another model. Alpha is not written.
        const QColor color = value.value<QColor>().toRgb();
        return QJsonArray{color.redF(), color.greenF(), color.blueF()};
    }
    case KivTextAttribute::UnderlineStyle:
    case KivTextAttribute::StrikethroughStyle:
    case KivTextAttribute::Superscript:
    case KivTextAttribute::Kern: {
        const double number = value.toDouble();
        if (!std::isfinite(number)) return std::nullopt;
        // The bound here is that of the integer type, not the reader's tighter one: a kerning of
        // 5000 is written as it is and comes back as 1000.
        return truncated(number, double(std::numeric_limits<qint32>::max()));
    }
    case KivTextAttribute::ParagraphStyle:
        return QJsonObject{
            {"alignment", KivFontManager::systemTextAlignmentToKivTextAlignment(KivTextAttribute::alignment(value))},
            {"lineHeight", double(KivTextAttribute::lineHeight(value))}};
    default:
        return std::nullopt;
    }
}

QString storedKey(int attribute) {
    // These names are the stored format and must match the keys readRunAttributes looks for; a
    // changed name would make existing documents lose that attribute.
    switch (attribute) {
    case KivTextAttribute::Font: return QStringLiteral("font");
    case KivTextAttribute::ForegroundColor: return QStringLiteral("color");
    case KivTextAttribute::UnderlineStyle: return QStringLiteral("underline");
    case KivTextAttribute::StrikethroughStyle: return QStringLiteral("strikethrough");
    case KivTextAttribute::ParagraphStyle: return QStringLiteral("paragraph");
    case KivTextAttribute::Superscript: return QStringLiteral("superscript");
    case KivTextAttribute::Kern: return QStringLiteral("kerning");
    default: return {};
    }
}

}  // namespace

QList<int> morvessanAttributes() {
    // An attribute added here also needs a case in storedValue and storedKey and a branch in
    // readRunAttributes, or it will not survive saving and loading.
    return {KivTextAttribute::Font,           KivTextAttribute::ForegroundColor, KivTextAttribute::UnderlineStyle,
            KivTextAttribute::StrikethroughStyle, KivTextAttribute::ParagraphStyle, KivTextAttribute::Superscript,
            KivTextAttribute::Kern};
}

QJsonObject jsonDict(const AttributedString& string) {
    const QList<int> kept = morvessanAttributes();
    QJsonArray runs;
    // Going through the normalized runs means the stored ranges never overlap, which the reader's
    // budget relies on.
    for (const QTextLayout::FormatRange& run : normalizedRuns(string)) {
        QJsonObject attributes;
        for (int attribute : kept) {
            if (!run.format.hasProperty(attribute)) continue;
            if (const std::optional<QJsonValue> value = storedValue(attribute, run.format.property(attribute))) {
                attributes.insert(storedKey(attribute), *value);
            }
        }
        // A run holding nothing but attributes outside the kept list is not written; its text is
        // still in the string.
        if (attributes.isEmpty()) continue;
        runs.append(QJsonObject{{"range", QJsonArray{run.start, run.length}}, {"attributes", attributes}});
    }
    return {{"string", string.string}, {"attributes", runs}};
}

AttributedString attributedStringWithJSONDict(const QJsonObject& json) {
    AttributedString result{json.value("string").toString(), {}};
    // The writer never overlaps runs, so their lengths add up to the text's at
    // most; a stored form whose runs cover the text many times over is
    // hostile, and the runs beyond that budget are dropped.
    qsizetype budget = MaximumOverlap * std::max<qsizetype>(result.string.size(), 1);
    for (const QJsonValue& element : json.value("attributes").toArray()) {
        const QJsonObject run = element.toObject();
        const QJsonArray range = run.value("range").toArray();
        if (range.size() != 2) continue;
        const std::optional<double> location = finiteNumber(range.at(0));
        const std::optional<double> length = finiteNumber(range.at(1));
        if (!location || !length || *location < 0 || *length < 0) continue;
        const double limit = double(result.string.size());
        // The minimum is taken while the values are still doubles, because a number such as 1e300
        // does not fit a qsizetype. Cutting the length to the text's size loses nothing, as
        // safeRange clips to the text anyway.
        const auto [start, end] = safeRange(result.string, qsizetype(std::min(*location, limit)),
                                            qsizetype(std::min(*length, limit)));
        // Empty ranges cost nothing, since the first test ends the condition. A range that
        // overdraws the budget is still subtracted, so it stays negative and the non-empty runs
        // after it are dropped too. For 10 units of text the budget is 40: four runs over the
        // whole text pass and the fifth does not.
        if (end <= start || (budget -= end - start) < 0) continue;
        QTextCharFormat format;
        readRunAttributes(run.value("attributes").toObject(), format);
        if (!format.properties().isEmpty()) result.attributes.append({int(start), int(end - start), format});
    }
    // Later runs win where runs overlap.
    return stringWithRemovedOriginalFontAttribute(fromRuns(result.string, normalizedRuns(result)));
}

QStringList missingFontsInJSONDict(const QJsonObject& json) {
    QStringList missing;
    const std::shared_ptr<KivFontManager> manager = KivFontManager::sharedInstance();
    for (const QJsonValue& element : json.value("attributes").toArray()) {
        // A missing or mistyped step in this chain yields an empty object or array, so malformed
        // runs need no checks of their own. Ranges are not looked at, so a font is listed even if
        // its run covers no text.
        const QJsonValue name = element.toObject().value("attributes").toObject().value("font").toObject().value("name");
        if (!name.isString()) continue;
        const QString text = name.toString();
        if (!manager->fontExistsForPostscriptName(text) && !missing.contains(text)) missing.append(text);
    }
    return missing;
}

std::optional<AttributedString> attributedStringWithRTFString(const QString& rtf) {
    std::optional<AttributedString> string = KivRTFReader::attributedStringWithRTFString(rtf);
    if (!string) return std::nullopt;
    // Only the original font attribute is taken out; others outside the kept list stay until
    // stringWithRemovedNotUsedAttributes is called.
    return stringWithRemovedOriginalFontAttribute(*string);
}

AttributedString stringWithRemovedNotUsedAttributes(const AttributedString& string) {
    const QList<int> kept = morvessanAttributes();
    Runs runs = normalizedRuns(string);
    for (QTextLayout::FormatRange& run : runs) {
        // Building a fresh format and copying the kept attributes removes everything else, without
        // having to know what else might be there. Runs that differed only in a removed attribute
        // are joined by fromRuns.
        QTextCharFormat format;
        for (int attribute : kept) {
            if (run.format.hasProperty(attribute)) format.setProperty(attribute, run.format.property(attribute));
        }
        run.format = format;
    }
    return fromRuns(string.string, runs);
}

// Flattens the ranges as well, so the result is in text order and free of overlaps even when the
// argument is not.
AttributedString stringWithRemovedOriginalFontAttribute(const AttributedString& string) {
    Runs runs = normalizedRuns(string);
    for (QTextLayout::FormatRange& run : runs) run.format.clearProperty(KivTextAttribute::OriginalFont);
    return fromRuns(string.string, runs);
}

QVariantList attributesInRange(const AttributedString& string, qsizetype location, qsizetype length, int attribute) {
    const auto [start, end] = safeRange(string.string, location, length);
    QVariantList values;
    if (end <= start) return values;
    bool first = true;
    for (const QTextLayout::FormatRange& run : normalizedRuns(string)) {
        // Both ranges exclude their end, so a run that merely touches the requested range is
        // skipped.
        if (run.start + run.length <= start || run.start >= end) continue;
        const QVariant value = run.format.hasProperty(attribute) ? run.format.property(attribute) : QVariant();
        // Neighbouring runs may differ in some other attribute, so equal values in a row are
        // reported once: A, A, B gives A, B, but A, B, A gives all three. `first` keeps last()
        // from being called on an empty list.
        if (!first && values.last() == value) continue;
        values.append(value);
        first = false;
    }
    return values;
}

QVariantList fontsInRange(const AttributedString& string, qsizetype location, qsizetype length) {
    return attributesInRange(string, location, length, KivTextAttribute::Font);
}

QVariantList fontsNamesInRange(const AttributedString& string, qsizetype location, qsizetype length) {
    QVariantList names;
    // Equal neighbours were joined by whole font, not by name, so one name at sizes 12 and 24 side
    // by side appears twice.
    for (const QVariant& font : fontsInRange(string, location, length)) {
        names.append(font.isNull() ? QVariant() : QVariant(KivTextAttribute::fontName(font)));
    }
    return names;
}

AttributedString stringWithValue(const AttributedString& string, const QVariant& value, int attribute,
                                 qsizetype location, qsizetype length) {
    return withChange(string, location, length, [&](QTextCharFormat& format) {
        format.clearProperty(attribute);
        // An invalid value sets nothing after the clearing, which makes it the way to remove an
        // attribute.
        if (value.isValid()) format.setProperty(attribute, value);
    });
}

AttributedString stringWithFontKeepingFontSize(const AttributedString& string, const QVariant& font,
                                               qsizetype location, qsizetype length) {
    return withChange(string, location, length, [&](QTextCharFormat& format) {
        // The size is looked up run by run, so text at 10 and 24 keeps both sizes under the new
        // font.
        const float size = format.hasProperty(KivTextAttribute::Font)
                               ? KivTextAttribute::fontSize(format.property(KivTextAttribute::Font))
                               : KivTextAttribute::fontSize(font);
        format.setProperty(KivTextAttribute::Font, KivTextAttribute::font(KivTextAttribute::fontName(font), size));
    });
}

AttributedString stringWithFontSize(const AttributedString& string, float size, qsizetype location,
                                    qsizetype length) {
    return withChange(string, location, length, [&](QTextCharFormat& format) {
        // Only the size is replaced; each run keeps its own font name, so mixed fonts stay mixed.
        const QString name = format.hasProperty(KivTextAttribute::Font)
                                 ? KivTextAttribute::fontName(format.property(KivTextAttribute::Font))
                                 : KivFontManager::defaultKivFontName();
        format.setProperty(KivTextAttribute::Font, KivTextAttribute::font(name, size));
    });
}

namespace {

// Sets one entry of each run's paragraph style (the default style where a run has none).
AttributedString withParagraphValue(const AttributedString& string, const QString& key, const QVariant& value,
                                    qsizetype location, qsizetype length) {
    return withChange(string, location, length, [&](QTextCharFormat& format) {
        QVariantMap style = (format.hasProperty(KivTextAttribute::ParagraphStyle)
                                 ? format.property(KivTextAttribute::ParagraphStyle)
                                 : KivTextAttribute::defaultParagraphStyle())
                                .toMap();
        // The run's own style is copied and one entry replaced, so changing the alignment keeps
        // the line height and the other way round.
        style.insert(key, value);
        format.setProperty(KivTextAttribute::ParagraphStyle, style);
    });
}

}  // namespace

AttributedString stringWithTextAlignment(const AttributedString& string, int alignment, qsizetype location,
                                         qsizetype length) {
    return withParagraphValue(string, QStringLiteral("alignment"), alignment, location, length);
}

AttributedString stringWithLineHeight(const AttributedString& string, float lineHeight, qsizetype location,
                                      qsizetype length) {
    return withParagraphValue(string, QStringLiteral("lineHeight"), lineHeight, location, length);
}

AttributedString stringWithKerning(const AttributedString& string, qint32 kerning, qsizetype location,
                                   qsizetype length) {
    // A kerning of 0 is stored as an explicit value; it does not remove the attribute.
    return withChange(string, location, length,
                      [&](QTextCharFormat& format) { format.setProperty(KivTextAttribute::Kern, kerning); });
}

AttributedString stringWithScale(const AttributedString& string, float factor) {
    return withChange(string, 0, string.string.size(), [&](QTextCharFormat& format) {
        if (!format.hasProperty(KivTextAttribute::Font)) return;
        const QVariant font = format.property(KivTextAttribute::Font);
        // Each run scales from its own size, so by a factor of 1.5 sizes 12 and 20 become 18 and
        // 30. Kerning and line height are not touched.
        const double size = double(KivTextAttribute::fontSize(font)) * double(factor);
        format.setProperty(KivTextAttribute::Font, KivTextAttribute::font(KivTextAttribute::fontName(font), float(size)));
    });
}
