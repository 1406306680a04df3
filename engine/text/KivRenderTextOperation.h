#pragma once

#include "engine/graph/KivRenderOSViewOperation.h"
#include "platform/AttributedString.h"
#include "platform/CGAffineTransform.h"
#include "platform/CGPoint.h"
#include "platform/CGRect.h"

#include <cstddef>
#include <memory>
#include <optional>

class KivTextLayout;

// Lays out a text layer's attributed string, measures it, draws it into the
// output tile on the CPU and resolves hit tests on it.
//
// Layout space is in typographic points with its origin at the top left of the
// text, y down. A layout point p lands in the document at T(s · p), where T is
// the layer's transform and s = ppi / 72. Paragraphs (split at line breaks)
// are laid out with QTextLayout; glyphs are drawn in the exact face the font
// name stands for. Lines wrap at the text width when it is above 0.
//
// Parameters: "ppi", "hidden", "transformA" ... "transformTy" and "textWidth"
// (document pixels, 0 for automatic) are read as 32-bit numbers; the string is
// handed over with setAttributedString, since parameters hold numbers only.
class KivRenderTextOperation : public KivOperationClass<KivRenderTextOperation, KivRenderOSViewOperation> {
public:
    void setAttributedString(std::optional<AttributedString> string) { string_ = std::move(string); }
    const std::optional<AttributedString>& attributedString() const { return string_; }

    // Renders the output tile: it is cleared first, so a text that changed
    // leaves nothing of its previous rendering.
    void processCPU() override;

    // The used size of the text, (0, 0) for an empty string; a final line
    // break counts its empty line.
    static CGRect textualInPointsForString(const AttributedString& string, float textWidth);
    // The ink of the glyphs united with the text's lines (without the empty
    // line after a final line break); the null rectangle for an empty string.
    static CGRect renderingRectInPointsForString(const AttributedString& string, float textWidth);

    // The two frames above, cached by string and width (one entry each); with
    // a text width above 0 the text frame is exactly that wide.
    CGRect frameForStringInPoints(const AttributedString& string, float textWidth);
    CGRect renderingFrameForStringInPoints(const AttributedString& string, float textWidth);

    // In document pixels; widths are in document pixels too.
    CGRect rectInPixelsForString(const AttributedString& string, float ppi, CGAffineTransform transform,
                                 float textWidth);
    // The ink bounds with one pixel of margin on every side.
    CGRect renderingRectInPixelsForString(const AttributedString& string, float ppi, CGAffineTransform transform,
                                          float textWidth);

    // The insertion index (UTF-16 code units) at a document point: right of a
    // glyph's centre gives the index after it.
    static std::size_t glyphIndexForString(const AttributedString& string, CGPoint location, float ppi,
                                           CGAffineTransform transform, float textWidth);
    // Whether the point lies within the used rectangle of the text.
    static bool isTouchingForString(const AttributedString& string, CGPoint location, float ppi,
                                    CGAffineTransform transform, float textWidth);

    // Draws the string (none: nothing) into the output storage, which is cleared first.
    void renderAttrString(const AttributedString* string, float textWidthInPoints, float ppi,
                          CGAffineTransform transform);

private:
    struct FrameCache {
        std::optional<AttributedString> string;
        float textWidth = 0.0f;
        CGRect frame{};
    };
    static bool hits(const FrameCache& cache, const AttributedString& string, float textWidth);

    std::optional<AttributedString> string_;
    FrameCache textFrame_;
    FrameCache renderingFrame_;
    // The layout the last tile was drawn with, keyed like the frames.
    FrameCache layoutKey_;
    std::shared_ptr<KivTextLayout> layout_;
};
