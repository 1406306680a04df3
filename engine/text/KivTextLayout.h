#pragma once

#include "platform/AttributedString.h"
#include "platform/OSView.h"

#include <QColor>
#include <QFont>
#include <QHash>
#include <QImage>
#include <QRawFont>
#include <QRectF>
#include <QSizeF>
#include <QString>
#include <QTextLayout>

#include <cstddef>
#include <functional>
#include <memory>
#include <vector>

class QGlyphRun;

// An attributed string laid out in layout space (typographic points, origin
// at the top left, y down): one QTextLayout per paragraph (split at line
// breaks), lines placed one under the other, wrapped at the text width when it
// is above 0 and aligned within the text's width. Lines break where Qt breaks
// them. Glyphs are drawn in the exact face each run names (the default face
// for names the font manager does not know); characters the face lacks keep
// the fallback face Qt chose. A raised or lowered run is drawn smaller and
// moved off the baseline; kerning adds absolute spacing; a line-height
// multiple above 0 scales each line's advance, the extra going above the text.
class KivTextLayout : public OSView {
public:
    KivTextLayout(const AttributedString& string, double textWidth);

    bool isEmpty() const { return characters_.isEmpty(); }
    // The widest line's extent by the height of all lines ((0, 0) when empty);
    // a final line break counts its empty line.
    QSizeF usedSize() const;
    // The glyphs' ink united with the lines, without the empty line after a
    // final line break; a null rectangle when empty.
    QRectF renderingRect();
    // The UTF-16 index of the cursor position nearest to a layout point.
    std::size_t cursorAt(QPointF point) const;

    // OSView: the used rectangle, and the glyphs drawn in layout space.
    CGRect frame() const override;
    void renderInContext(QPainter& painter) override;

private:
    // A stretch of equal attributes after merging the string's overlapping ranges.
    struct Run {
        int start = 0;
        int length = 0;
        QString fontName;
        double size = 12.0;
        QColor color = Qt::black;
        int level = 0;
        double kern = 0.0;
        int alignment = 4;
        double lineHeight = 0.0;
    };
    struct Paragraph {
        int start = 0;
        int alignment = 4;
        double bottom = 0.0;
        std::unique_ptr<QTextLayout> layout;
    };

    static std::vector<Run> runsOf(const AttributedString& string);
    void layOutParagraph(int start, int end, double textWidth, double& y, double& widest);
    void alignLines(bool wraps);
    const Run& runAt(int index) const;
    QRawFont exactFace(const QString& name);
    QFont fontFor(const Run& run);
    void forEachGlyphRun(const std::function<void(const QGlyphRun&, const Run&)>& visit);

    QString characters_;
    QImage device_;
    std::vector<Run> runs_;
    std::vector<Paragraph> paragraphs_;
    QHash<QString, QRawFont> faces_;
    double width_ = 0.0;
    double height_ = 0.0;
    double heightWithoutExtraLine_ = 0.0;
};
