/*
 * Draws the operation's string into its output tile and answers measuring and hit-test questions
 * about any string, all through KivTextLayout, which works in points. Widths given in document
 * pixels are divided by s = ppi / 72 before layout; rectangles are multiplied by s and transformed
 * on the way out, and points take the reverse path. The two frame functions and the drawing each
 * remember their last string and width, while the static functions lay the text out anew on each
 * call.
 */
#include "engine/text/KivRenderTextOperation.h"

#include "engine/storage/KivPixelFormat.h"
#include "engine/storage/KivStorage2.h"
#include "engine/text/KivTextLayout.h"

#include <QPointF>

#include <cstring>

namespace {

CGRect cgRect(const QRectF& r) { return CGRectMake(r.x(), r.y(), r.width(), r.height()); }

// At 144 ppi this is 2, so 12 points become 24 pixels. A ppi of 0 gives 0, which callers test for
// before they divide by it.
float scaleOf(float ppi) { return ppi / 72.0f; }

// The layout point under a document point.
QPointF layoutPoint(CGPoint location, float ppi, CGAffineTransform transform) {
    // Undoes the drawing's steps in reverse, first the transform, then the scale: at 144 ppi with
    // a translation of (10, 0), document point (30, 40) becomes (20, 40) and then (10, 20).
    const CGPoint p = CGPointApplyAffineTransform(location, CGAffineTransformInvert(transform));
    const double s = scaleOf(ppi);
    return s > 0 ? QPointF(p.x / s, p.y / s) : QPointF();
}

}  // namespace

void KivRenderTextOperation::processCPU() {
    const bool hidden = parameter(QStringLiteral("hidden")).boolValue();
    const auto number = [this](const char* name) { return parameter(QString::fromLatin1(name)).floatValue(); };
    const float ppi = number("ppi");
    const CGAffineTransform transform =
        CGAffineTransformMake(number("transformA"), number("transformB"), number("transformC"),
                              number("transformD"), number("transformTx"), number("transformTy"));
    const float s = scaleOf(ppi);
    const float width = s > 0.0f ? number("textWidth") / s : 0.0f;
    // A hidden or unset string goes on as null rather than returning early, so that the tile is
    // still cleared of what it showed before.
    renderAttrString(hidden || !string_ ? nullptr : &*string_, width, ppi, transform);
}

CGRect KivRenderTextOperation::textualInPointsForString(const AttributedString& string, float textWidth) {
    // The used width runs from the origin to the furthest right end of a line, so the gap before
    // centred or right-aligned lines counts too.
    const QSizeF size = KivTextLayout(string, textWidth).usedSize();
    return CGRectMake(0, 0, size.width(), size.height());
}

CGRect KivRenderTextOperation::renderingRectInPointsForString(const AttributedString& string, float textWidth) {
    KivTextLayout text(string, textWidth);
    // The null rectangle tells "nothing to draw" apart from a real rectangle at the origin;
    // renderingRectInPixelsForString tests for it.
    return text.isEmpty() ? CGRectNull : cgRect(text.renderingRect());
}

bool KivRenderTextOperation::hits(const FrameCache& cache, const AttributedString& string, float textWidth) {
    // An unfilled cache has no string and never matches. The attributes count as well as the
    // characters, since a new font or size moves the glyphs of the same text.
    return cache.string && cache.textWidth == textWidth && cache.string->string == string.string &&
           cache.string->attributes == string.attributes;
}

CGRect KivRenderTextOperation::frameForStringInPoints(const AttributedString& string, float textWidth) {
    if (hits(textFrame_, string, textWidth)) return textFrame_.frame;
    CGRect frame = textualInPointsForString(string, textWidth);
    // Done before the frame is stored, so a cache hit returns the set width too. The height stays
    // as laid out: an empty string with width 200 gives a frame of 200 by 0.
    if (textWidth > 0.0f) frame.size.width = double(textWidth);
    textFrame_ = {string, textWidth, frame};
    return frame;
}

CGRect KivRenderTextOperation::renderingFrameForStringInPoints(const AttributedString& string, float textWidth) {
    if (hits(renderingFrame_, string, textWidth)) return renderingFrame_.frame;
    renderingFrame_ = {string, textWidth, renderingRectInPointsForString(string, textWidth)};
    return renderingFrame_.frame;
}

CGRect KivRenderTextOperation::rectInPixelsForString(const AttributedString& string, float ppi,
                                                     CGAffineTransform transform, float textWidth) {
    const float s = scaleOf(ppi);
    // At 144 ppi a width of 300 pixels wraps the text at 150 points, and the frame comes back 300
    // pixels wide before the transform.
    const CGRect f = frameForStringInPoints(string, s > 0.0f ? textWidth / s : 0.0f);
    return CGRectApplyAffineTransform(CGRectMake(f.origin.x, f.origin.y, f.size.width * s, f.size.height * s),
                                      transform);
}

CGRect KivRenderTextOperation::renderingRectInPixelsForString(const AttributedString& string, float ppi,
                                                              CGAffineTransform transform, float textWidth) {
    const float s = scaleOf(ppi);
    const CGRect f = renderingFrameForStringInPoints(string, s > 0.0f ? textWidth / s : 0.0f);
    // Returned untouched, so that the caller can still recognise it with CGRectIsNull.
    if (CGRectIsNull(f)) return f;
    const CGRect r = CGRectApplyAffineTransform(
        CGRectMake(f.origin.x * s, f.origin.y * s, f.size.width * s, f.size.height * s), transform);
    // A negative inset grows the rectangle. It comes after the transform, so the margin is one
    // document pixel at any scale: 100 by 20 at (10, 10) becomes 102 by 22 at (9, 9).
    return CGRectInset(r, -1.0, -1.0);
}

std::size_t KivRenderTextOperation::glyphIndexForString(const AttributedString& string, CGPoint location, float ppi,
                                                        CGAffineTransform transform, float textWidth) {
    const float s = scaleOf(ppi);
    return KivTextLayout(string, s > 0.0f ? textWidth / s : 0.0f).cursorAt(layoutPoint(location, ppi, transform));
}

bool KivRenderTextOperation::isTouchingForString(const AttributedString& string, CGPoint location, float ppi,
                                                 CGAffineTransform transform, float textWidth) {
    const float s = scaleOf(ppi);
    const QSizeF size = KivTextLayout(string, s > 0.0f ? textWidth / s : 0.0f).usedSize();
    const QPointF q = layoutPoint(location, ppi, transform);
    // Left and top edges belong to the text, right and bottom ones do not, so an empty string of
    // size 0 by 0 contains no point.
    return q.x() >= 0 && q.y() >= 0 && q.x() < size.width() && q.y() < size.height();
}

void KivRenderTextOperation::renderAttrString(const AttributedString* string, float textWidthInPoints, float ppi,
                                              CGAffineTransform transform) {
    const StoragePtr& output = outputStorage();
    // Rows are cleared below at four bytes a pixel, which fits RGBA8 only; an output in another
    // format is left as it is, not even cleared.
    if (!output || !output->data8() || output->format() != KivPixelFormat::RGBA8) return;
    // The glyphs are drawn over what the tile holds: clear it first, so that a
    // changed text leaves nothing of its previous rendering.
    for (int y = 0; y < output->height(); ++y)
        std::memset(output->data8() + std::ptrdiff_t(y) * output->bytesPerRow(), 0,
                    std::size_t(output->width()) * 4);
    // The conditional makes a copy in both cases, and the reference keeps it alive to the end of
    // the function. An empty string has no glyphs, so the tile stays transparent.
    const AttributedString& shown = string ? *string : AttributedString{};
    // The tiles of one rendering share one layout.
    if (!layout_ || !hits(layoutKey_, shown, textWidthInPoints)) {
        layout_ = std::make_shared<KivTextLayout>(shown, textWidthInPoints);
        // The key holds neither ppi nor transform, because the layout is in points and both are
        // applied only when drawing. The frame is a filler that hits() does not look at.
        layoutKey_ = {shown, textWidthInPoints, CGRect{}};
    }
    const float s = scaleOf(ppi);
    // Scale first, then transform, which layoutPoint inverts; swapping the two would scale the
    // layer's translation as well.
    renderOSView(*layout_, CGAffineTransformConcat(CGAffineTransformMakeScale(s, s), transform));
}
