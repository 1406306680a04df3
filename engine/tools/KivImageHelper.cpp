/*
 * Keeps a handle image at a document point and its view centred on the matching view point. Both
 * location setters end in setLocationInDocumentSpace, which snaps, optionally rounds to pixels,
 * converts to view space and then calls draw. Drawing only moves the view's frame; the image is
 * painted later by the painter set in the constructor. After a transform change updateLocations
 * sends the stored document point through the same path. Helpers come from a replaceable factory,
 * and make gives null until one is set.
 */
#include "engine/tools/KivImageHelper.h"

#include "engine/tools/KivDotHelper.h"
#include "engine/tools/KivEmptyHelper.h"
#include "engine/tools/KivHelperImages.h"
#include "engine/tools/KivHelperView.h"
#include "engine/tools/KivPivotHelper.h"
#include "engine/tools/KivToolDocument.h"

#include <QPainter>

#include <cmath>
#include <limits>

namespace {

constexpr double kViewSide = 40.0;
constexpr double kNoSnapping = std::numeric_limits<double>::max();

// Rounds half away from zero; a coordinate that is not a number gives 0.
double roundedCoordinate(double value) { return std::isnan(value) ? 0.0 : std::round(value); }

}  // namespace

std::shared_ptr<KivImageHelper> KivImageHelper::make(Kind kind) {
    const Factory& f = factory();
    return f ? f(kind) : nullptr;
}

void KivImageHelper::setFactory(Factory factory) { KivImageHelper::factory() = std::move(factory); }

void KivImageHelper::installDefaultFactory() {
    setFactory([](Kind kind) -> std::shared_ptr<KivImageHelper> {
        switch (kind) {
        case Kind::Dot: return std::make_shared<KivDotHelper>();
        case Kind::Pivot: return std::make_shared<KivPivotHelper>();
        case Kind::Empty: return std::make_shared<KivEmptyHelper>();
        }
        return nullptr;
    });
}

KivImageHelper::Factory& KivImageHelper::factory() {
    // A static inside the function is ready on first use, even during static initialisation
    // elsewhere.
    static Factory f;
    return f;
}

KivImageHelper::KivImageHelper(const QString& imageName)
    : KivImageHelper(imageName.isEmpty() ? QImage() : KivHelperImages::imageNamed(imageName)) {}

KivImageHelper::KivImageHelper(const QImage& image)
    : image_(image), snappingDistance_{kNoSnapping, kNoSnapping} {
    view()->setFrame(CGRectMake(0, 0, kViewSide, kViewSide));
    // The painter reads image_ at paint time through a raw this, so the view must not be painted
    // once the helper is gone. A 22-pixel image in the 40-point view lands at (40 - 22) / 2 = 9.
    view()->setPainter([this](QPainter& painter, CGRect rect) {
        if (image_.isNull()) return;
        const double x = std::round((rect.size.width - image_.width()) * 0.5);
        const double y = std::round((rect.size.height - image_.height()) * 0.5);
        painter.drawImage(QPointF(x, y), image_);
    });
}

void KivImageHelper::setLocationInViewSpace(CGPoint location) {
    const auto document = canvas();
    if (!document) return;
    // The qualified call keeps to this class's version, whatever a subclass overrides.
    KivImageHelper::setLocationInDocumentSpace(document->convertPointToDocumentSpace(location));
}

void KivImageHelper::setLocationInDocumentSpace(CGPoint location) {
    locationInDocumentSpace_ = snappedLocation(location);
    unsnappedLocationInDocumentSpace_ = location;
    snappingDistance_ = snappingDistance(location);
    // Rounding comes after snapping and before the view conversion, so the handle is shown at the
    // point that is stored; a snapped 10.6 becomes 11.
    if (snapToPixels_)
        locationInDocumentSpace_ = CGPoint{std::round(locationInDocumentSpace_.x), std::round(locationInDocumentSpace_.y)};
    const auto document = canvas();
    locationInViewSpace_ = document ? document->convertPointFromDocumentSpace(locationInDocumentSpace_)
                                    : locationInDocumentSpace_;
    draw();
}

CGPoint KivImageHelper::snappedLocation(CGPoint location) const {
    const auto document = canvas();
    if (!snapToGuidelines_ || !document) return location;
    return useSnappingLine_ ? document->snappedLocationOnLine(location, snappingLineP1_, snappingLineP2_)
                            : document->snappedLocation(location);
}

CGSize KivImageHelper::snappingDistance(CGPoint location) const {
    const auto document = canvas();
    if (!snapToGuidelines_ || !document) return CGSize{kNoSnapping, kNoSnapping};
    return useSnappingLine_ ? document->snappingDistanceOnLine(location, snappingLineP1_, snappingLineP2_)
                            : document->snappingDistance(location);
}

bool KivImageHelper::isTouchedAtScreenLocation(CGPoint location) const {
    // The value is used as the full side of a square: 40 reaches 20 to each side of the centre.
    const double side = touchRadius_;
    const CGPoint centre = locationInViewSpace();
    return CGRectContainsPoint(CGRectMake(centre.x - side * 0.5, centre.y - side * 0.5, side, side), location);
}

void KivImageHelper::setSnappingLine(CGPoint p1, CGPoint p2) {
    snappingLineP1_ = p1;
    snappingLineP2_ = p2;
}

CGRect KivImageHelper::frame() const { return view()->frame(); }

void KivImageHelper::draw() {
    const CGRect current = view()->frame();
    const CGPoint centre = locationInViewSpace_;
    // Rounded twice so that the frame starts on a whole point even for an odd width: with a width
    // of 41, 100.4 gives 100, less 20.5 is 79.5, then 80. A centre that is not a number counts as
    // 0.
    const double x = roundedCoordinate(roundedCoordinate(centre.x) - current.size.width * 0.5);
    const double y = roundedCoordinate(roundedCoordinate(centre.y) - current.size.height * 0.5);
    view()->setFrame(CGRect{{x, y}, current.size});
}

void KivImageHelper::updateLocations() {
    const auto document = canvas();
    if (!document) return;
    // The document point is what stays fixed; its view point is worked out afresh under the new
    // transform.
    setLocationInViewSpace(document->convertPointFromDocumentSpace(locationInDocumentSpace_));
}

double KivImageHelper::touchDistance(CGPoint a, CGPoint b) {
    // Differences and squares are held in float and only the root is taken in double; offsets of 3
    // and 4 give 5.
    const float dx = static_cast<float>(a.x - b.x);
    const float dy = static_cast<float>(a.y - b.y);
    const float sum = dx * dx + dy * dy;
    return std::sqrt(static_cast<double>(sum));
}
