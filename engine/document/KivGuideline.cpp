/*
 * Turns one guide between its stored form, its document coordinate and the four screen corners it
 * is drawn with. The stored form holds direction and location, so a line read back has default
 * extents and is neither selected nor visible. For drawing, the band is built and clipped in
 * document space, and the canvas then maps its corners to the screen.
 */
#include "engine/document/KivGuideline.h"

#include "engine/document/KivCanvas.h"
#include "platform/CGRect.h"
#include "platform/CGSize.h"

#include <algorithm>
#include <cmath>
#include <vector>

KivGuideline KivGuideline::initWithDictionary(const QVariantMap& dictionary) {
    KivGuideline line;
    line.direction_ = dictionary.value(QStringLiteral("direction")).toInt();
    // Assigned directly rather than through setLocation, whose rounding is on by default: a stored
    // 10.4 stays 10.4.
    line.location_ = dictionary.value(QStringLiteral("location")).toDouble();
    return line;
}

QVariantMap KivGuideline::dictionaryValue() const {
    return {{QStringLiteral("direction"), direction_}, {QStringLiteral("location"), location_}};
}

QString KivGuideline::description() const {
    return QStringLiteral("Guideline dir: %1 loc: %2 sel: %3")
        .arg(direction_)
        .arg(location_, 0, 'f', 6)
        .arg(selected_ ? 1 : 0);
}

void KivGuideline::setLocation(double location) { location_ = snapToPixels_ ? std::round(location) : location; }

double KivGuideline::screenLocation(const KivCanvas& canvas) const {
    // The location fills both coordinates because just the one across the line is read back.
    const CGPoint point = canvas.convertPointFromDocumentSpace(CGPointMake(location_, location_));
    return direction_ == KivGuidelineDirectionVertical ? point.x : point.y;
}

std::array<CGPoint, 4> KivGuideline::screenPoints(const KivCanvas& canvas) const {
    return screenPointsForLocation(canvas, location_, direction_, lineStart_, lineStart0_, lineEnd_, lineEnd0_);
}

std::array<CGPoint, 4> KivGuideline::screenPointsForLocation(const KivCanvas& canvas, double location, int direction,
                                                             double lStart, double lStart0, double lEnd,
                                                             double lEnd0) {
    const double pixel = 1.0 / canvas.scaleFactor();
    // Half a screen pixel in document units. With a scale factor of 2 a pixel is 0.5 view points;
    // at 4 view points per document pixel that is 0.125, so w is 0.0625.
    const double w = static_cast<float>(canvas.convertSizeToDocumentSpace(CGSizeMake(pixel, pixel)).width) * 0.5f;
    const CGRect r = canvas.biggerCanvasRectInDocumentSpace();
    const double start = std::min(lStart, lStart0);
    const double end = std::max(lEnd, lEnd0);
    const double l = location;
    std::vector<CGPoint> points;
    if (direction == KivGuidelineDirectionVertical) {
        const double top = std::min(end, CGRectGetMaxY(r));
        const double bottom = std::max(start, CGRectGetMinY(r));
        points = {CGPointMake(l - w, top), CGPointMake(l + w, top), CGPointMake(l + w, bottom),
                  CGPointMake(l - w, bottom)};
    } else {
        const double left = std::max(start, CGRectGetMinX(r));
        const double right = std::min(end, CGRectGetMaxX(r));
        points = {CGPointMake(left, l - w), CGPointMake(right, l - w), CGPointMake(right, l + w),
                  CGPointMake(left, l + w)};
    }
    const std::vector<CGPoint> mapped = canvas.convertRectPointsFromDocumentSpace(points);
    // Zero-filled first, so corners the canvas does not return stay at (0, 0) instead of being
    // indeterminate.
    std::array<CGPoint, 4> result{};
    std::copy_n(mapped.begin(), std::min<std::size_t>(4, mapped.size()), result.begin());
    return result;
}
