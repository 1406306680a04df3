/*
 * Keeps the transform from document space to canvas space and answers the questions that depend on
 * it: zoom, angle, converted points and rectangles, and the visible area. View commands pass
 * through to the touch controller, and sizes come from the canvas view; both may be absent, in
 * which case commands do nothing and the canvas size is zero. Changes are announced as
 * notifications, mostly through the document's own centre, so that views can follow without being
 * called directly.
 */
#include "engine/document/KivCanvas.h"

#include "engine/document/KivCanvasTouchController.h"
#include "engine/document/KivCanvasView.h"
#include "engine/properties/KivActiveImage.h"
#include "engine/properties/KivProperties.h"
#include "engine/properties/KivPropertiesImage.h"
#include "platform/MainScreen.h"
#include "platform/NotificationCenter.h"

#include <algorithm>
#include <cmath>

const QString KivCanvas::TransformDidChangeNotification = QStringLiteral("KivCanvasTransformDidChange");
const QString KivCanvas::TransformDidStartChangingNotification = QStringLiteral("KivCanvasTransformDidStartChanging");
const QString KivCanvas::TransformDidEndChangingNotification = QStringLiteral("KivCanvasTransformDidEndChanging");
const QString KivCanvas::LayerDidStartModifyingNotification = QStringLiteral("KivLayerDidStartModifying");
const QString KivCanvas::LayerDidModifyNotification = QStringLiteral("KivLayerDidModify");
const QString KivCanvas::LayerDidEndModifyingNotification = QStringLiteral("KivLayerDidEndModifying");
const QString KivCanvas::FrameDidChangeNotification = QStringLiteral("KivCanvasFrameDidChange");
const QString KivCanvas::ContentDidChangeNotification = QStringLiteral("KivCanvasContentDidChange");
const QString KivCanvas::RefreshRequestNotification = QStringLiteral("KivCanvasRefreshRequest");
const QString KivCanvas::LayerThumbnailRefreshNotification = QStringLiteral("KivLayerThumbnailRefresh");

std::shared_ptr<KivCanvas> KivCanvas::init(std::shared_ptr<NotificationCenter> documentCenter) {
    auto canvas = std::make_shared<KivCanvas>();
    // Without a document centre the canvas gets one of its own, because the posting methods use
    // center_ without checking it.
    canvas->center_ = documentCenter ? std::move(documentCenter) : std::make_shared<NotificationCenter>();
    canvas->setDefaultValues();
    return canvas;
}

void KivCanvas::setDefaultValues() {
    canvasTransform_ = CGAffineTransformIdentity;
    // The screen scale is read once here and kept for canvasZoom, whereas screenResolution asks
    // the screen again on each call.
    scaleFactor_ = MainScreen::scale();
}

void KivCanvas::setCanvasTransform(CGAffineTransform transform) {
    canvasTransform_ = transform;
    // This goes to the default centre, unlike the start and end notifications, which go to the
    // document's. An observer of all three has to register with both. It is posted even when the
    // transform is the same as before.
    NotificationCenter::defaultCenter()->postNotificationName(TransformDidChangeNotification);
}

float KivCanvas::canvasZoom() const {
    const CGAffineTransform& t = canvasTransform_;
    // The length of (a, c) is the scale whatever the rotation. Scaled by 2 and turned by 30°, a is
    // about 1.73 and c is 1 in size, giving 2; a screen scale of 2 makes the zoom 4.
    return static_cast<float>(scaleFactor_ * std::sqrt(t.a * t.a + t.c * t.c));
}

// In radians, from -pi to pi; a quarter turn has a = 0 and b = 1 and gives pi / 2.
float KivCanvas::canvasAngle() const { return static_cast<float>(std::atan2(canvasTransform_.b, canvasTransform_.a)); }

// Physical pixels per inch: a screen scale of 2 at 100 points per inch gives 200.
double KivCanvas::screenResolution() const { return MainScreen::scale() * MainScreen::pointsPerInch(); }

// --- Notifications -----------------------------------------------------------------------

void KivCanvas::post(const QString& name) const { center_->postNotificationName(name); }

void KivCanvas::postRefresh(bool synchronously, bool full) const {
    center_->postNotification(
        Notification(RefreshRequestNotification,
                     QVariantMap{{QStringLiteral("synchronously"), synchronously}, {QStringLiteral("full"), full}}));
}

void KivCanvas::startCanvasTransform() { post(TransformDidStartChangingNotification); }
void KivCanvas::finishCanvasTransform() { post(TransformDidEndChangingNotification); }
void KivCanvas::startLayerModification() { post(LayerDidStartModifyingNotification); }
void KivCanvas::layerModified() { post(LayerDidModifyNotification); }
void KivCanvas::finishLayerModification() { post(LayerDidEndModifyingNotification); }

void KivCanvas::updateCanvasFrame() {
    post(FrameDidChangeNotification);
    // The transform itself is untouched here. The start and end pair makes those who react to a
    // finished transform also react to the new frame.
    post(TransformDidStartChangingNotification);
    post(TransformDidEndChangingNotification);
}

void KivCanvas::updateLayerThumbnails() { post(LayerThumbnailRefreshNotification); }

void KivCanvas::updateCanvasContent() {
    center_->postNotification(
        Notification(ContentDidChangeNotification, QVariantMap{{QStringLiteral("synchronously"), false}}));
    // Thumbnails are requested after the content change is announced. The synchronous variant
    // below does not request them, so its callers must do so themselves if they need it.
    updateLayerThumbnails();
}

void KivCanvas::updateCanvasContentSynchronously() {
    center_->postNotification(
        Notification(ContentDidChangeNotification, QVariantMap{{QStringLiteral("synchronously"), true}}));
}

// --- View commands ---------------------------------------------------------------------------

void KivCanvas::forward(const std::function<void(KivCanvasTouchController&)>& command) const {
    // The command runs before this returns and is not kept, which is why the event commands below
    // may capture their event by reference.
    if (touchController_) command(*touchController_);
}

void KivCanvas::scaleTo(float scale) {
    forward([scale](KivCanvasTouchController& c) { c.scaleTo(scale); });
}

void KivCanvas::scaleToFit() {
    // The view's size is updated first, so that the fit is not asked for with an outdated one.
    prepareForeground();
    forward([](KivCanvasTouchController& c) { c.scaleToFit(); });
}

void KivCanvas::scaleToPrintSize() {
    const auto document = KivActiveImage::activeImage();
    const auto properties = document ? document->properties() : nullptr;
    if (!properties) return;
    const int resolution = properties->integerForKey(QStringLiteral("resolution"));
    // The zoom stays as it is without an active document or a positive resolution, which also
    // keeps the division below from dividing by zero. A 300 ppi document on a 150 ppi screen is
    // scaled to 0.5.
    if (resolution <= 0) return;
    scaleTo(static_cast<float>(screenResolution() / resolution));
}

void KivCanvas::zoomIn() {
    forward([](KivCanvasTouchController& c) { c.zoomIn(); });
}
void KivCanvas::zoomOut() {
    forward([](KivCanvasTouchController& c) { c.zoomOut(); });
}
void KivCanvas::rotateRight() {
    forward([](KivCanvasTouchController& c) { c.rotateRight(); });
}
void KivCanvas::rotateLeft() {
    forward([](KivCanvasTouchController& c) { c.rotateLeft(); });
}
void KivCanvas::resetRotation() {
    forward([](KivCanvasTouchController& c) { c.resetRotation(); });
}
void KivCanvas::redrawCursor() {
    forward([](KivCanvasTouchController& c) { c.redrawCursor(); });
}
void KivCanvas::allowSmallZoom(bool allow) {
    forward([allow](KivCanvasTouchController& c) { c.allowSmallZoom(allow); });
}
void KivCanvas::magnifyWithKivEvent(const KivEvent& event) {
    forward([&event](KivCanvasTouchController& c) { c.magnifyWithKivEvent(event); });
}
void KivCanvas::offsetWithKivEvent(const KivEvent& event) {
    forward([&event](KivCanvasTouchController& c) { c.offsetWithKivEvent(event); });
}
void KivCanvas::rotateWithKivEvent(const KivEvent& event) {
    forward([&event](KivCanvasTouchController& c) { c.rotateWithKivEvent(event); });
}

void KivCanvas::prepareForeground() {
    if (canvasView_) canvasView_->updateOpenGLSize();
}

// --- Conversions ---------------------------------------------------------------------------------

CGPoint KivCanvas::convertPointFromDocumentSpace(CGPoint point) const {
    return CGPointApplyAffineTransform(point, canvasTransform_);
}

CGPoint KivCanvas::convertPointToDocumentSpace(CGPoint point) const {
    // Needs a transform that can be inverted, so its scale must not be zero. With a scale of 2 and
    // a shift of 10 in x, canvas x = 30 comes back as 10.
    return CGPointApplyAffineTransform(point, CGAffineTransformInvert(canvasTransform_));
}

CGRect KivCanvas::convertRectFromDocumentSpace(CGRect rect) const {
    // The result is the upright box around the mapped corners, so under rotation it is larger than
    // the shape: a 100 by 100 square turned by 45° gives about 141 by 141. Use
    // convertRectPointsFromDocumentSpace where the turned outline matters.
    return CGRectApplyAffineTransform(rect, canvasTransform_);
}

CGRect KivCanvas::convertRectToDocumentSpace(CGRect rect) const {
    return CGRectApplyAffineTransform(rect, CGAffineTransformInvert(canvasTransform_));
}

namespace {
// A vector must not pick up the translation, so the mapped origin is subtracted. With a scale of 2
// and a shift of (10, 5), (3, 4) maps to (16, 13), and taking off (10, 5) leaves (6, 8).
CGPoint mapVector(CGPoint vector, CGAffineTransform t) {
    const CGPoint tip = CGPointApplyAffineTransform(vector, t);
    const CGPoint origin = CGPointApplyAffineTransform(CGPointMake(0, 0), t);
    return CGPointMake(tip.x - origin.x, tip.y - origin.y);
}
// Halves go away from zero: 2.5 becomes 3 and -2.5 becomes -3.
double roundAway(double value) { return std::round(value); }
}  // namespace

CGPoint KivCanvas::convertVectorFromDocumentSpace(CGPoint vector) const { return mapVector(vector, canvasTransform_); }

CGPoint KivCanvas::convertVectorToDocumentSpace(CGPoint vector) const {
    return mapVector(vector, CGAffineTransformInvert(canvasTransform_));
}

CGSize KivCanvas::convertSizeToDocumentSpace(CGSize size) const {
    // The size goes through a rectangle, so it too grows to the enclosing box when the canvas is
    // rotated.
    return convertRectToDocumentSpace(CGRectMake(0, 0, size.width, size.height)).size;
}

std::vector<CGPoint> KivCanvas::convertRectPointsFromDocumentSpace(const std::vector<CGPoint>& points) const {
    std::vector<CGPoint> mapped;
    mapped.reserve(points.size());
    // Each point is mapped by itself and the order is kept, so a rotated rectangle keeps its true
    // corners.
    for (const CGPoint& point : points) mapped.push_back(convertPointFromDocumentSpace(point));
    return mapped;
}

CGPoint KivCanvas::imageOriginInCanvasSpace() const { return convertPointFromDocumentSpace(CGPointMake(0, 0)); }

CGPoint KivCanvas::imageScaleInCanvasSpace() const {
    const CGPoint p0 = convertPointFromDocumentSpace(CGPointMake(0, 0));
    const CGPoint px = convertPointFromDocumentSpace(CGPointMake(1, 0));
    const CGPoint py = convertPointFromDocumentSpace(CGPointMake(0, 1));
    // The largest axis component of the two mapped unit steps, used for both x and y. It equals
    // the scale at quarter turns and is smaller between them: a scale of 2 at 45° gives about
    // 1.41.
    const double s =
        std::max({std::abs(px.x - p0.x), std::abs(px.y - p0.y), std::abs(py.x - p0.x), std::abs(py.y - p0.y)});
    return CGPointMake(s, s);
}

CGPoint KivCanvas::snapPoint(CGPoint point) { return CGPointMake(roundAway(point.x), roundAway(point.y)); }

CGSize KivCanvas::canvasSize() const { return canvasView_ ? canvasView_->frameSize() : CGSizeMake(0, 0); }

CGRect KivCanvas::canvasRectInDocumentSpace() const {
    const CGSize size = canvasSize();
    return convertRectToDocumentSpace(CGRectMake(0, 0, size.width, size.height));
}

CGRect KivCanvas::biggerCanvasRectInDocumentSpace() const {
    const CGSize size = canvasSize();
    // The view extended by its own size on every side: 100 by 50 becomes 300 by 150 starting at
    // (-100, -50), before the conversion.
    return convertRectToDocumentSpace(CGRectMake(-size.width, -size.height, 3 * size.width, 3 * size.height));
}

CGPoint KivCanvas::screenCenterInDocumentSpace() const {
    // The centre comes from openGLSize_, not from the view's frame size, and is rounded to whole
    // document coordinates.
    const CGPoint centre = convertPointToDocumentSpace(CGPointMake(openGLSize_.width / 2, openGLSize_.height / 2));
    return snapPoint(centre);
}

void KivCanvas::prepareAntsForOpenGLDisplay(const KivAntsPointList& points) const {
    // The list refers to points owned by the selection's renderer, so they are valid only until
    // its next change.
    if (canvasView_) canvasView_->prepareAntsForOpenGLDisplay(points);
}
