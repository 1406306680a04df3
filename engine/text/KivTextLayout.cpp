/*
 * Lays an attributed string out in points, one QTextLayout per paragraph, stacked down a running
 * y, and then measures it, draws it and finds cursor positions in it. The constructor does all the
 * layout: runsOf cuts overlapping attribute ranges into separate runs, layOutParagraph breaks and
 * places the lines, and alignLines shifts them sideways once the width is known. The later calls
 * only read those lines. Drawing and the rendering bounds share forEachGlyphRun, which puts in the
 * exact faces and moves raised or lowered text.
 */
#include "engine/text/KivTextLayout.h"

#include "engine/text/KivFontManager.h"
#include "engine/text/KivTextAttribute.h"

#include <QGlyphRun>
#include <QPainter>
#include <QTextCharFormat>

#include <algorithm>

namespace {

// A raised or lowered run is drawn this much smaller, and moved by this part
// of its own unscaled size per level.
constexpr double kScriptScale = 2.0 / 3.0;
// A 12-point run at level 1 is drawn at 8 points and raised by 4; at level 2 it is still 8 points
// but raised by 8.
constexpr double kScriptShift = 1.0 / 3.0;
// "No wrapping": wider than any text is laid out.
constexpr double kUnlimitedWidth = 1.0e7;

// The line separator U+2028 is not among these: it stays inside its paragraph, where QTextLayout
// breaks the line at it.
bool isParagraphSeparator(QChar c) { return c == u'\n' || c == u'\r' || c == QChar::ParagraphSeparator; }

}  // namespace

KivTextLayout::KivTextLayout(const AttributedString& string, double textWidth) : characters_(string.string) {
    // At 72 dots per inch a point is a pixel, so fractional point sizes lay out in points.
    device_ = QImage(1, 1, QImage::Format_ARGB32_Premultiplied);
    // 72 dots per inch are 72 / 0.0254 = 2834.6 per metre, and the setter takes whole numbers.
    device_.setDotsPerMeterX(2835);
    device_.setDotsPerMeterY(2835);
    // Must come before the paragraphs, which take their fonts, alignment and line height from
    // runs_.
    runs_ = runsOf(string);
    const int length = int(characters_.size());
    double y = 0.0;
    double widest = 0.0;
    // The test is <= so that the position after a final break gets its own empty paragraph: "a\n"
    // gives one from 0 to 1 and one from 2 to 2. An empty string gets one paragraph too.
    for (int start = 0; start <= length;) {
        int end = start;
        while (end < length && !isParagraphSeparator(characters_[end])) ++end;
        layOutParagraph(start, end, textWidth, y, widest);
        start = end + 1;
    }
    width_ = textWidth > 0.0 ? textWidth : widest;
    // Only possible after the loop: without a text width, lines are aligned within the widest line
    // of all paragraphs.
    alignLines(textWidth > 0.0);
    const bool finalBreak = length > 0 && isParagraphSeparator(characters_[length - 1]);
    // After a final break the last paragraph is the empty one, so the text proper ends at the
    // bottom of the paragraph before it.
    heightWithoutExtraLine_ = finalBreak && paragraphs_.size() > 1 ? paragraphs_[paragraphs_.size() - 2].bottom : y;
    height_ = y;
}

std::vector<KivTextLayout::Run> KivTextLayout::runsOf(const AttributedString& string) {
    const int length = int(string.string.size());
    // Cutting at each range's start and end leaves no range boundary inside a run. In a text of
    // 10, ranges 0 to 6 and 4 to 10 give runs 0 to 4, 4 to 6 and 6 to 10, the middle one carrying
    // both. An empty string leaves a single cut and so no runs.
    std::vector<int> cuts{0, length};
    for (const QTextLayout::FormatRange& range : string.attributes) {
        cuts.push_back(std::clamp(range.start, 0, length));
        cuts.push_back(std::clamp(range.start + range.length, 0, length));
    }
    std::sort(cuts.begin(), cuts.end());
    cuts.erase(std::unique(cuts.begin(), cuts.end()), cuts.end());
    std::vector<Run> runs;
    for (std::size_t i = 0; i + 1 < cuts.size(); ++i) {
        Run run;
        run.start = cuts[i];
        run.length = cuts[i + 1] - cuts[i];
        for (const QTextLayout::FormatRange& range : string.attributes) {
            // Because of the cuts, a range covers a run wholly or not at all. Where several ranges
            // cover it, each sets only the properties it has, and the later one wins.
            if (range.start > run.start || range.start + range.length < run.start + run.length) continue;
            const QTextCharFormat& f = range.format;
            if (f.hasProperty(KivTextAttribute::Font)) {
                const QVariant font = f.property(KivTextAttribute::Font);
                run.fontName = KivTextAttribute::fontName(font);
                // The lower bound keeps a missing or zero size positive, as QFont::setPointSizeF
                // requires, even after the reduction for raised text.
                run.size = std::clamp(double(KivTextAttribute::fontSize(font)), 0.01, 100000.0);
            }
            if (f.hasProperty(KivTextAttribute::ForegroundColor))
                run.color = f.property(KivTextAttribute::ForegroundColor).value<QColor>();
            if (f.hasProperty(KivTextAttribute::Superscript))
                run.level = f.property(KivTextAttribute::Superscript).toInt();
            if (f.hasProperty(KivTextAttribute::Kern)) run.kern = f.property(KivTextAttribute::Kern).toDouble();
            if (f.hasProperty(KivTextAttribute::ParagraphStyle)) {
                const QVariant style = f.property(KivTextAttribute::ParagraphStyle);
                run.alignment = KivTextAttribute::alignment(style);
                run.lineHeight = KivTextAttribute::lineHeight(style);
            }
        }
        // Runs are in text order without gaps; one that no range covers keeps the defaults of Run.
        runs.push_back(run);
    }
    return runs;
}

// Lays out the characters from start up to, but not including, end. It moves y to the paragraph's
// bottom and raises widest to its longest line, so paragraphs must be laid out in text order.
void KivTextLayout::layOutParagraph(int start, int end, double textWidth, double& y, double& widest) {
    const bool wraps = textWidth > 0.0;
    const int length = int(characters_.size());
    Paragraph paragraph;
    paragraph.start = start;
    paragraph.layout = std::make_unique<QTextLayout>(characters_.mid(start, end - start), QFont(), &device_);
    // An empty paragraph takes the height of the character before it.
    const Run& first = runAt(start < length ? start : std::max(0, start - 1));
    // The first run decides alignment and line height for the whole paragraph; differing values in
    // its later runs are ignored.
    paragraph.alignment = first.alignment;
    // No format covers an empty paragraph, so this font alone gives its line a height.
    paragraph.layout->setFont(fontFor(first));
    QList<QTextLayout::FormatRange> formats;
    for (const Run& run : runs_) {
        // Cuts the run to the paragraph, then makes it relative to the paragraph's start: for a
        // paragraph from 5 to 12, a run from 3 to 8 becomes start 0, length 3.
        const int from = std::max(run.start, start), to = std::min(run.start + run.length, end);
        if (from >= to) continue;
        QTextLayout::FormatRange range;
        range.start = from - start;
        range.length = to - from;
        range.format.setFont(fontFor(run), QTextCharFormat::FontPropertiesAll);
        // Has to follow setFont, which with FontPropertiesAll also writes the letter spacing and
        // would undo the kern.
        if (run.kern != 0.0) {
            range.format.setFontLetterSpacingType(QFont::AbsoluteSpacing);
            range.format.setFontLetterSpacing(run.kern);
        }
        formats.append(range);
    }
    paragraph.layout->setFormats(formats);
    QTextOption option;
    // With this mode a word longer than the text width is broken inside instead of running past
    // it.
    option.setWrapMode(wraps ? QTextOption::WrapAtWordBoundaryOrAnywhere : QTextOption::NoWrap);
    if (wraps && first.alignment == 3) option.setAlignment(Qt::AlignJustify);
    option.setUseDesignMetrics(true);
    paragraph.layout->setTextOption(option);
    // Keeps the shaped glyphs after endLayout, since the lines are read again for measuring,
    // cursor positions and drawing.
    paragraph.layout->setCacheEnabled(true);
    paragraph.layout->beginLayout();
    const double factor = first.lineHeight > 0.0 ? first.lineHeight : 1.0;
    for (QTextLine line = paragraph.layout->createLine(); line.isValid(); line = paragraph.layout->createLine()) {
        // Setting the width is what fills the line with text, so its height can be read only
        // afterwards.
        line.setLineWidth(wraps ? textWidth : kUnlimitedWidth);
        // The extra height of a taller line goes above its text.
        line.setPosition(QPointF(0.0, y + (factor - 1.0) * line.height()));
        // With a 14-point line and a factor of 1.5, y advances by 21 and the line sits 7 below the
        // old y.
        y += factor * line.height();
        // The natural width is that of the text itself; the line's set width would be
        // kUnlimitedWidth when nothing wraps.
        widest = std::max(widest, double(line.naturalTextWidth()));
    }
    paragraph.layout->endLayout();
    paragraph.bottom = y;
    paragraphs_.push_back(std::move(paragraph));
}

void KivTextLayout::alignLines(bool wraps) {
    for (Paragraph& paragraph : paragraphs_) {
        if (paragraph.alignment == 3 && wraps) continue;  // Qt justifies wrapped lines itself
        // In a width of 200, a line of 80 moves to x 60 when centred and to 120 when
        // right-aligned. Natural alignment, and justified text that does not wrap, stay at the
        // left.
        const double factor = paragraph.alignment == 1 ? 0.5 : paragraph.alignment == 2 ? 1.0 : 0.0;
        for (int i = 0; i < paragraph.layout->lineCount(); ++i) {
            QTextLine line = paragraph.layout->lineAt(i);
            line.setPosition(QPointF(factor * (width_ - line.naturalTextWidth()), line.y()));
        }
    }
}

QSizeF KivTextLayout::usedSize() const {
    // Even an empty string has one laid-out line, whose height would otherwise be reported.
    if (isEmpty()) return {0.0, 0.0};
    double right = 0.0;
    for (const Paragraph& paragraph : paragraphs_)
        for (int i = 0; i < paragraph.layout->lineCount(); ++i) {
            const QTextLine line = paragraph.layout->lineAt(i);
            // Measured from the origin: a centred line of 80 in a width of 200 ends at 140, not
            // 80.
            right = std::max(right, line.x() + line.naturalTextWidth());
        }
    return {right, height_};
}

QRectF KivTextLayout::renderingRect() {
    if (isEmpty()) return {};
    // Starts from the area of the lines, which also covers spaces and empty lines, and then grows
    // by each glyph run that reaches outside it. The origin can therefore become negative.
    QRectF bounds(QPointF(0, 0), QSizeF(usedSize().width(), heightWithoutExtraLine_));
    forEachGlyphRun([&](const QGlyphRun& run, const Run&) { bounds |= run.boundingRect(); });
    return bounds;
}

CGRect KivTextLayout::frame() const {
    const QSizeF size = usedSize();
    return CGRectMake(0, 0, size.width(), size.height());
}

void KivTextLayout::renderInContext(QPainter& painter) {
    painter.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing);
    forEachGlyphRun([&](const QGlyphRun& glyphs, const Run& run) {
        painter.setPen(run.color);
        // Drawn at (0, 0) because the glyph positions already include their line's place in the
        // layout; any scaling must come from the painter's transform.
        painter.drawGlyphRun(QPointF(0, 0), glyphs);
    });
}

std::size_t KivTextLayout::cursorAt(QPointF point) const {
    for (const Paragraph& paragraph : paragraphs_) {
        // Only bottoms are compared, so a point above the text falls to the first paragraph and
        // one below it to the last. The extra space above a tall line belongs to that line.
        if (point.y() >= paragraph.bottom && &paragraph != &paragraphs_.back()) continue;
        for (int i = 0; i < paragraph.layout->lineCount(); ++i) {
            const QTextLine line = paragraph.layout->lineAt(i);
            if (point.y() >= line.y() + line.height() && i + 1 < paragraph.layout->lineCount()) continue;
            // The layout counts from its own start: cursor 3 in a paragraph starting at 5 is index
            // 8. Between characters, the nearer gap is taken.
            return std::size_t(paragraph.start + line.xToCursor(point.x(), QTextLine::CursorBetweenCharacters));
        }
        return std::size_t(paragraph.start);
    }
    return 0;
}

const KivTextLayout::Run& KivTextLayout::runAt(int index) const {
    for (const Run& run : runs_)
        if (index >= run.start && index < run.start + run.length) return run;
    // Used when no run holds the index, as in an empty string; static, so that the returned
    // reference stays valid.
    static const Run plain;
    return plain;
}

// Looks a face up once per name, falling back to the default font when the name is unknown. A
// failed result is stored too, so it is not tried again. Faces are kept at pixel size 1, and the
// user of one sets the real size.
QRawFont KivTextLayout::exactFace(const QString& name) {
    const auto found = faces_.constFind(name);
    if (found != faces_.cend()) return *found;
    QRawFont face;
    if (const auto manager = KivFontManager::sharedInstance()) {
        face = manager->rawFontForPostscriptName(name, 1.0);
        if (!face.isValid()) face = manager->rawFontForPostscriptName(KivFontManager::defaultKivFontName(), 1.0);
    }
    faces_.insert(name, face);
    return face;
}

QFont KivTextLayout::fontFor(const Run& run) {
    QFont font;
    const QRawFont face = exactFace(run.fontName);
    // Without a valid face the font keeps Qt's default family, so the text is still laid out.
    if (face.isValid()) {
        font.setFamilies({face.familyName()});
        font.setStyleName(face.styleName());
    }
    font.setPointSizeF(run.level != 0 ? run.size * kScriptScale : run.size);
    // Hinting would fit the glyphs to the 72 dots per inch of device_, and the layout would no
    // longer match when drawn at another scale.
    font.setHintingPreference(QFont::PreferNoHinting);
    font.setKerning(true);
    return font;
}

void KivTextLayout::forEachGlyphRun(const std::function<void(const QGlyphRun&, const Run&)>& visit) {
    for (const Paragraph& paragraph : paragraphs_) {
        const int end = paragraph.start + int(paragraph.layout->text().size());
        for (int i = 0; i < paragraph.layout->lineCount(); ++i) {
            const QTextLine line = paragraph.layout->lineAt(i);
            for (const Run& run : runs_) {
                const int from = std::max(run.start, paragraph.start), to = std::min(run.start + run.length, end);
                if (from >= to) continue;
                // A copy, so setting its pixel size below leaves the stored face as it was.
                QRawFont face = exactFace(run.fontName);
                // Yields only the part of the run on this line, and several pieces where Qt took
                // glyphs from more than one font.
                for (QGlyphRun glyphs : line.glyphRuns(from - paragraph.start, to - from)) {
                    // The face Qt matched is swapped for the exact one when it is the same typeface.
                    const QRawFont used = glyphs.rawFont();
                    // Glyph indexes mean something only within their own font, so a piece Qt drew
                    // with a fallback font keeps that font.
                    if (face.isValid() && used.familyName() == face.familyName() &&
                        used.styleName() == face.styleName()) {
                        face.setPixelSize(used.pixelSize());
                        glyphs.setRawFont(face);
                    }
                    if (run.level != 0) {
                        QList<QPointF> positions = glyphs.positions();
                        // y points down, so a positive level needs a negative shift. It is applied
                        // only here, so line heights take no account of it.
                        const double shift = -run.level * run.size * kScriptShift;
                        for (QPointF& p : positions) p.ry() += shift;
                        glyphs.setPositions(positions);
                    }
                    visit(glyphs, run);
                }
            }
        }
    }
}
