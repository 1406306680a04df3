#include "engine/tools/KivFreeTransformTool.h"

#include "engine/document/KivCanvas.h"
#include "engine/document/KivContentMerger.h"
#include "engine/document/KivGuidelines.h"
#include "engine/document/KivImage3.h"
#include "engine/document/KivImageSelect.h"
#include "engine/document/KivSelectable.h"
#include "engine/document/KivTextLayer.h"
#include "engine/properties/KivProperties.h"
#include "engine/properties/KivProperty.h"
#include "engine/properties/KivRequests.h"
#include "engine/properties/KivUnitProcessor.h"
#include "engine/tools/KivBestSnap.h"
#include "engine/tools/KivClosedLineHelper.h"
#include "engine/tools/KivEvent.h"
#include "engine/tools/KivImageHelper.h"
#include "engine/tools/KivToolDocument.h"
#include "engine/tools/KivToolOptions.h"
#include "foundation/KivPointList.h"
#include "foundation/NSValueKivPrPoint.h"
#include "platform/CGGeometryDictionary.h"
#include "platform/MainTimer.h"
#include "platform/UndoManager.h"

#include <QStringList>

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>

namespace {

// What the tool starts from on a single selected layer that keeps a transform
// of its own (text): {"transform": its matrix, "bounds": its content bounds
// without it}; empty for any other selection.
QVariantMap directTransformData(KivImage3& image) {
    const auto text = std::dynamic_pointer_cast<KivTextLayer>(image.mergerForDirectTransform());
    if (!text) return {};
    return {{QStringLiteral("transform"),
             valueWithKivPerspectiveTransform(KivPerspectiveTransformMakeWithAffineTransform(
                 text->isTransforming() ? text->transformBeforeTransform() : text->textTransform()))},
            {QStringLiteral("bounds"), CGRectCreateDictionaryRepresentation(text->contentBoundsInDocumentSpaceWithoutTransform())}};
}

enum Corner { TL = 0, TR = 1, BL = 2, BR = 3 };
enum Edge { Left = 0, Right = 1, Top = 2, Bottom = 3 };
// The two corners of each edge, in the edge order above.
constexpr int kEdgeCorners[4][2] = {{TL, BL}, {TR, BR}, {TL, TR}, {BL, BR}};
// The two edges at each corner, in the corner order above.
constexpr int kCornerEdges[4][2] = {{Top, Left}, {Top, Right}, {Bottom, Left}, {Bottom, Right}};
// The "mode" values.
enum Mode { ModeScale = 1, ModeRotate = 2, ModeMove = 3, ModeSkew = 4, ModePerspective = 5, ModeFree = 6 };

int otherCornerOfEdge(int edge, int corner) { return kEdgeCorners[edge][0] == corner ? kEdgeCorners[edge][1] : kEdgeCorners[edge][0]; }
int otherEdgeOfCorner(int corner, int edge) { return kCornerEdges[corner][0] == edge ? kCornerEdges[corner][1] : kCornerEdges[corner][0]; }
constexpr double kPi = std::numbers::pi;

CGPoint add(CGPoint a, CGPoint b) { return CGPointMake(a.x + b.x, a.y + b.y); }
CGPoint sub(CGPoint a, CGPoint b) { return CGPointMake(a.x - b.x, a.y - b.y); }
CGPoint mul(CGPoint a, double k) { return CGPointMake(a.x * k, a.y * k); }
double cross(CGPoint u, CGPoint v) { return u.x * v.y - u.y * v.x; }
double dot(CGPoint u, CGPoint v) { return u.x * v.x + u.y * v.y; }
float lengthF(CGPoint v) {
    const float x = static_cast<float>(v.x), y = static_cast<float>(v.y);
    return std::sqrt(x * x + y * y);
}
CGPoint rotated(CGPoint v, double theta) {
    const double c = std::cos(theta), s = std::sin(theta);
    return CGPointMake(c * v.x - s * v.y, s * v.x + c * v.y);
}
CGPoint rotatedAbout(CGPoint p, CGPoint centre, double theta) { return add(centre, rotated(sub(p, centre), theta)); }
bool isFinitePoint(CGPoint p) { return std::isfinite(p.x) && std::isfinite(p.y); }

// Where the line through p with direction r meets the line through q with
// direction s; (0, 0) for parallel lines.
CGPoint lineCrossing(CGPoint p, CGPoint r, CGPoint q, CGPoint s) {
    const double d = cross(r, s);
    if (d == 0 || !std::isfinite(d)) return CGPointZero;
    return add(p, mul(r, cross(sub(q, p), s) / d));
}

// Where segment a0–a1 crosses segment b0–b1, if it does.
std::optional<CGPoint> segmentCrossing(CGPoint a0, CGPoint a1, CGPoint b0, CGPoint b1) {
    const CGPoint r = sub(a1, a0), s = sub(b1, b0);
    const double d = cross(r, s);
    if (d == 0) return std::nullopt;
    const double t = cross(sub(b0, a0), s) / d, u = cross(sub(b0, a0), r) / d;
    if (t < 0 || t > 1 || u < 0 || u > 1) return std::nullopt;
    return add(a0, mul(r, t));
}

// An angle brought into [−π, π).
// The orthogonal projection of p onto the line a–b; a when a = b.
CGPoint projectOnLine(CGPoint p, CGPoint a, CGPoint b) {
    const CGPoint ab = sub(b, a);
    const double l2 = dot(ab, ab);
    return l2 > 0 ? add(a, mul(ab, dot(sub(p, a), ab) / l2)) : a;
}

double wrapAngle(double a) {
    double r = std::fmod(a + kPi, 2 * kPi);
    if (r < 0) r += 2 * kPi;
    return r - kPi;
}

// A typed number, not saved with the tool: its unit shown and stored, its
// decimals in pixels and in other units, its factor, range and step.
struct Field {
    KivUnitType unitType;
    KivUnit unit;
    int otherDecimals;
    float factor, limit, defaultValue, step;
    bool looping = false, sliderHidden = false;
};

void addField(KivProperties& p, const char* key, const char* title, const Field& f) {
    auto property = KivProperty::property();
    property->setTitle(QLatin1String(title));
    property->setUnitProcessor(KivUnitProcessor::initWithType(f.unitType));
    property->setDefaultUnit(f.unit);
    property->setDisplayUnit(f.unit);
    property->setPxUnitDecimalPlaces(2);
    property->setOtherUnitsDecimalPlaces(f.otherDecimals);
    property->setConversionFactor(f.factor);
    property->setMinimumValue(-f.limit);
    property->setMaximumValue(f.limit);
    property->setDefaultValue(f.defaultValue);
    property->setIncrementStep(f.step);
    property->setAllowLooping(f.looping);
    property->setSliderHidden(f.sliderHidden);
    property->setSave(false);
    p.addProperty(property, QLatin1String(key));
}

// A number the panel edits in pixels.
void addLengthField(KivProperties& p, const char* key, const char* title, float defaultValue) {
    addField(p, key, title, {KivUnitTypeLength, KivUnitPixel, 4, 1, 99999, defaultValue, 1, false, true});
}

// An angle stored in radians and shown in degrees.
void addAngleField(KivProperties& p, const char* key, const char* title, float step, bool looping) {
    addField(p, key, title, {KivUnitTypeNoConversion, KivUnitDegree, 2, 57.29578f, 3.1415927f, 0, step, looping});
}

const QString kPointKeys[5][2] = {{QStringLiteral("p1x"), QStringLiteral("p1y")},
                                  {QStringLiteral("p2x"), QStringLiteral("p2y")},
                                  {QStringLiteral("p3x"), QStringLiteral("p3y")},
                                  {QStringLiteral("p4x"), QStringLiteral("p4y")},
                                  {QStringLiteral("cx"), QStringLiteral("cy")}};

}  // namespace

const KivToolClass& KivFreeTransformTool::itemClass() {
    static const KivToolClass c(
        QStringLiteral("KivFreeTransformTool"),
        [] { return std::static_pointer_cast<KivPresetItem>(KivPresetItem::make<KivFreeTransformTool>()); },
        &KivTool::itemClass(), static_cast<qint64>(KivToolType::Transform), QStringLiteral("transform"));
    return c;
}

// Properties ------------------------------------------------------------------------------------

void KivFreeTransformTool::buildProperties() {
    KivTransformTool::buildProperties();
    KivProperties& p = *properties();
    KivAddToolOptions(p, {{"snap", "Snap", KivToolOption::Choice, 0, 1, 0},
                          {"mode", "Mode", KivToolOption::Choice, 1, 6, 1, 0, "transformModesPresetContainer"},
                          {"showPivot", "Show Pivot Point", KivToolOption::Choice, 0, 1, 1},
                          {"freePoint", "Point", KivToolOption::Choice, 1, 5, 1, 0, "transformPointsPresetContainer"},
                          {"moveOneAxis", "Move - One Axis", KivToolOption::Choice, 0, 1, 0}});
    addLengthField(p, "moveX", "Move X", 0);
    addLengthField(p, "moveY", "Move Y", 0);
    KivAddToolOptions(p, {{"scalePivot", "Scale - Use Pivot Point", KivToolOption::Choice, 0, 1, 0},
                          {"scaleRatio", "Scale - Keep Aspect Ratio", KivToolOption::Choice, 0, 1, 1}});
    addLengthField(p, "scaleX", "Scale X", 1);
    addLengthField(p, "scaleY", "Scale Y", 1);
    KivAddToolOptions(p, {{"perspectivePivot", "Perspective - Use Pivot Point", KivToolOption::Choice, 0, 1, 0}});
    addAngleField(p, "perspectiveAngle", "Perspective - Angle", 0.08726646f, false);
    KivAddToolOptions(p, {{"skewPivot", "Skew - Use Pivot Point", KivToolOption::Choice, 0, 1, 0}});
    addAngleField(p, "skewAngle", "Skew - Angle", 0.08726646f, false);
    KivAddToolOptions(p, {{"rotateStep", "Rotation - Step", KivToolOption::Choice, 0, 1, 0}});
    addAngleField(p, "rotateAngle", "Rotation - Angle", 0.017453292f, true);
    static const char* const titles[5][2] = {
        {"P1 X", "P1 Y"}, {"P2 X", "P2 Y"}, {"P3 X", "P3 Y"}, {"P4 X", "P4 Y"}, {"Pivot X", "Pivot Y"}};
    for (int i = 0; i < 5; ++i)
        for (int axis = 0; axis < 2; ++axis)
            addLengthField(p, kPointKeys[i][axis].toLatin1().constData(), titles[i][axis], 0);
    for (const auto& [key, property] : p.allProperties())
        if (key != QStringLiteral("showPivot") && key != QStringLiteral("interpolation")) property->setSave(false);
}

void KivFreeTransformTool::updatePropertiesDefaultValues() {
    KivProperties& p = *properties();
    p.disableDelegate();
    for (int i = 0; i < 5; ++i) {
        const CGPoint point = pointLocationAtIndex(i);
        if (const auto x = p.propertyForKey(kPointKeys[i][0])) x->setDefaultValue(static_cast<float>(point.x));
        if (const auto y = p.propertyForKey(kPointKeys[i][1])) y->setDefaultValue(static_cast<float>(point.y));
    }
    if (const auto sx = p.propertyForKey(QStringLiteral("scaleX")))
        sx->setDefaultValue(static_cast<float>(corners_[TR]->locationInDocumentSpace().x - corners_[TL]->locationInDocumentSpace().x));
    if (const auto sy = p.propertyForKey(QStringLiteral("scaleY")))
        sy->setDefaultValue(static_cast<float>(corners_[BL]->locationInDocumentSpace().y - corners_[TL]->locationInDocumentSpace().y));
    p.enableDelegate();
}

void KivFreeTransformTool::updateProperties() {
    if (!hasFrame()) return;
    KivProperties& p = *properties();
    p.disableDelegate();
    p.setFloat(static_cast<float>(currentRotateAngle()), QStringLiteral("rotateAngle"));
    p.setFloat(static_cast<float>(currentSkewAngle()), QStringLiteral("skewAngle"));
    p.setFloat(static_cast<float>(currentPerspectiveAngle()), QStringLiteral("perspectiveAngle"));
    const CGPoint move = currentMove(), scale = currentScale();
    p.setFloat(static_cast<float>(move.x), QStringLiteral("moveX"));
    p.setFloat(static_cast<float>(move.y), QStringLiteral("moveY"));
    p.setFloat(static_cast<float>(scale.x), QStringLiteral("scaleX"));
    p.setFloat(static_cast<float>(scale.y), QStringLiteral("scaleY"));
    for (int i = 0; i < 5; ++i) {
        const CGPoint point = pointLocationAtIndex(i);
        p.setFloat(static_cast<float>(point.x), kPointKeys[i][0]);
        p.setFloat(static_cast<float>(point.y), kPointKeys[i][1]);
    }
    p.enableDelegate();
}

void KivFreeTransformTool::configureModeRange() {
    KivProperties& p = *properties();
    const auto mode = p.propertyForKey(QStringLiteral("mode"));
    if (!mode) return;
    mode->setMaximumValueQuiet(perspectiveTransformAllowed_ ? 6 : 4);
    if (!perspectiveTransformAllowed_ && p.integerForKey(QStringLiteral("mode")) > 4) {
        p.disableDelegate();
        p.setInteger(1, QStringLiteral("mode"));
        p.enableDelegate();
    }
}

void KivFreeTransformTool::propertyChanged(const std::optional<QString>& key) {
    if (hasFrame() && key) {
        updateHelpersInitialLocations();
        updateMatrices();
        pivotPointCentered_ = isPivotPointCentered();
        if (*key == QStringLiteral("showPivot")) showOrHideCenterHelper();
        else if (*key == QStringLiteral("interpolation")) updateAll();
        else {
            // A typed value that would put a corner at infinity or NaN leaves the frame as it was.
            const auto before = undoCurrentHelpersLocations();
            if (applyTypedValue(*key)) {
                const auto after = undoCurrentHelpersLocations();
                if (!std::all_of(after.begin(), after.end(), isFinitePoint)) {
                    for (int i = 0; i < 4; ++i) corners_[i]->setLocationInDocumentSpace(before[i]);
                    center_->setLocationInDocumentSpace(before[4]);
                    updateAll();
                }
            }
        }
    }
    KivTransformTool::propertyChanged(key);
}

bool KivFreeTransformTool::applyTypedValue(const QString& key) {
    const KivProperties& p = *properties();
    const auto value = [&p](const char* k) { return static_cast<double>(p.floatForKey(QLatin1String(k))); };
    if (key == QStringLiteral("rotateAngle")) setRotateAngle(value("rotateAngle"));
    else if (key == QStringLiteral("skewAngle")) setSkewAngle(value("skewAngle"));
    else if (key == QStringLiteral("perspectiveAngle")) {
        // A layer that takes only affine transforms ignores it, as it ignores a perspective drag.
        if (!perspectiveTransformAllowed_) {
            updateProperties();
            return false;
        }
        setPerspectiveAngle(value("perspectiveAngle"));
    } else if (key == QStringLiteral("moveX") || key == QStringLiteral("moveY")) {
        setMove(CGPointMake(value("moveX"), value("moveY")));
    } else if (key == QStringLiteral("scaleX") || key == QStringLiteral("scaleY")) {
        setScale(CGPointMake(value("scaleX"), value("scaleY")));
    } else {
        for (int i = 0; i < 5; ++i) {
            if (key != kPointKeys[i][0] && key != kPointKeys[i][1]) continue;
            if (i < 4 && !perspectiveTransformAllowed_) {
                updateProperties();
                return false;
            }
            movePointAtIndex(i, CGPointMake(p.floatForKey(kPointKeys[i][0]), p.floatForKey(kPointKeys[i][1])));
            return true;
        }
        return false;
    }
    return true;
}

// Activation ------------------------------------------------------------------------------------

void KivFreeTransformTool::activate() {
    KivTransformTool::activate();
    startTempUndoManager();
    useFlippedVariables_ = false;
    line_ = std::make_shared<KivClosedLineHelper>();
    addHelper(line_);
    line_->setPoints({CGPointZero, CGPointZero, CGPointZero, CGPointZero});
    for (auto& edge : edges_) edge = addMovableDotHelper();
    for (auto& corner : corners_) corner = addMovableDotHelper();
    center_ = addMovablePivotHelper();
    const bool complete = center_ && std::all_of(corners_.begin(), corners_.end(), [](const auto& h) { return h != nullptr; }) &&
                          std::all_of(edges_.begin(), edges_.end(), [](const auto& h) { return h != nullptr; });
    const auto image = activeImage();
    if (!complete || !image) {
        corners_ = {};
        edges_ = {};
        center_.reset();
        return;
    }
    showOrHideCenterHelper();
    // A layer keeping its own transform (a text layer) gives its bounds and
    // transform; the frame starts on that transform exactly, before pixel
    // snapping could move a corner. A missing transform is the identity.
    // Without data of its own the tool takes what the document gives for such a layer.
    QVariantMap data = activateData();
    if (data.isEmpty() && !transformSelectionOnly()) data = directTransformData(*image);
    CGRect bounds = CGRectZero;
    const bool fromData = CGRectMakeWithDictionaryRepresentation(data.value(QStringLiteral("bounds")).toMap(), &bounds);
    if (fromData) {
        contentRect_ = bounds;
        const KivPerspectiveTransform given = KivPerspectiveTransformValue(data.value(QStringLiteral("transform")));
        setTransform(given);
        activationTransform_ = {cornerLocations(), given};
    } else {
        const auto& mask = image->selectable();
        contentRect_ = (transformSelectionOnly() || image->hasSelection()) && mask
                           ? mask->contentBoundsInDocumentSpace()
                           : image->contentBoundsOfSelectedTransformableLayersInclLayersFromSelectedGroup();
        if (CGRectIsNull(contentRect_)) contentRect_ = CGRectZero;
    }
    enableSnappingToPixels();
    if (!fromData) moveHelpersToContentBounds();
    if (const auto document = KivToolDocument::active())
        if (const auto guidelines = document->guidelines()) {
            std::vector<std::shared_ptr<KivContentMerger>> others;
            for (const auto& merger : transformSelectionOnly() ? image->reallyVisibleContentMergers()
                                                               : image->unselectedReallyVisibleContentMergers())
                if (auto content = std::dynamic_pointer_cast<KivContentMerger>(merger)) others.push_back(std::move(content));
            guidelines->configureDynamicBeforeMovingMergers({}, others);
        }
    configureModeRange();
    updateLineHelpers();
    updateEdgeHelpersLocationsBasedOnCornerHelpers();
    pivotPointCentered_ = true;
    resetCenterHelper();
    updatePropertiesDefaultValues();
    centerPoint0_ = center_->locationInDocumentSpace();
    updateOperation();
    updateProperties();
    updateInfo();
    scheduleInfoTimer();
}

void KivFreeTransformTool::deactivate() {
    if (infoTimer_) infoTimer_->invalidate();
    infoTimer_.reset();
    if (hasFrame()) hideInfo();
    corners_ = {};
    edges_ = {};
    center_.reset();
    line_.reset();
    activationTransform_.reset();
    snapToPixels_ = false;
    if (const auto document = KivToolDocument::active())
        if (const auto guidelines = document->guidelines()) guidelines->resetDynamic();
    endTempUndoManager();
    removeAllHelpers();
    KivTransformTool::deactivate();
}

void KivFreeTransformTool::done() {
    if (hasFrame() && !isFrameValid(corners_[TL]->locationInDocumentSpace(), corners_[TR]->locationInDocumentSpace(),
                                    corners_[BL]->locationInDocumentSpace(), corners_[BR]->locationInDocumentSpace())) {
        // Applying the identity would replace a layer's own transform: nothing is applied.
        cancel();
        return;
    }
    KivTransformTool::done();
}

// Handles and geometry --------------------------------------------------------------------------

int KivFreeTransformTool::cornerIndex(const KivImageHelper* helper) const {
    for (int i = 0; i < 4; ++i)
        if (helper && corners_[i].get() == helper) return i;
    return -1;
}

int KivFreeTransformTool::edgeIndex(const KivImageHelper* helper) const {
    for (int i = 0; i < 4; ++i)
        if (helper && edges_[i].get() == helper) return i;
    return -1;
}

std::shared_ptr<KivImageHelper> KivFreeTransformTool::oppositeHelper(const KivImageHelper* helper) const {
    if (const int c = cornerIndex(helper); c >= 0) return corners_[3 - c];
    if (const int e = edgeIndex(helper); e >= 0) return edges_[e ^ 1];
    return nullptr;
}

std::vector<std::shared_ptr<KivImageHelper>> KivFreeTransformTool::edgeHelpersConnectedToEdgeHelper(
    const KivImageHelper* edge) const {
    const int e = edgeIndex(edge);
    if (e < 0) return {};
    if (e == Left || e == Right) return {edges_[Top], edges_[Bottom]};
    return {edges_[Left], edges_[Right]};
}

std::shared_ptr<KivImageHelper> KivFreeTransformTool::cornerHelperConnectedEdge(const KivImageHelper* edge1,
                                                                               const KivImageHelper* edge2) const {
    const int a = edgeIndex(edge1), b = edgeIndex(edge2);
    if (a < 0 || b < 0) return nullptr;
    for (const int ca : kEdgeCorners[a])
        for (const int cb : kEdgeCorners[b])
            if (ca == cb && a != b) return corners_[ca];
    return nullptr;
}

void KivFreeTransformTool::setCorner(int index, CGPoint location) { corners_[index]->setLocationInDocumentSpace(location); }

void KivFreeTransformTool::moveHelpersToRect(CGRect rect) {
    if (!hasFrame()) return;
    const KivPointList points = KivPointsFromRect(rect);
    for (int i = 0; i < 4; ++i) {
        setCorner(i, points[i]);
        corners_[i]->setInitialLocationInDocumentSpace(corners_[i]->locationInDocumentSpace());
    }
}

void KivFreeTransformTool::moveHelpersToContentBounds() {
    moveHelpersToRect(contentRect_);
    updateLineHelpers();
}

void KivFreeTransformTool::updateEdgeHelpersLocationsBasedOnCornerHelpers() {
    for (int e = 0; e < 4; ++e) {
        const CGPoint a = corners_[kEdgeCorners[e][0]]->locationInDocumentSpace();
        const CGPoint b = corners_[kEdgeCorners[e][1]]->locationInDocumentSpace();
        edges_[e]->setLocationInDocumentSpace(mul(add(a, b), 0.5));
    }
}

std::vector<CGPoint> KivFreeTransformTool::cornerPoints() const {
    if (!hasFrame()) return {};
    return {corners_[TL]->locationInDocumentSpace(), corners_[TR]->locationInDocumentSpace(),
            corners_[BR]->locationInDocumentSpace(), corners_[BL]->locationInDocumentSpace()};
}

void KivFreeTransformTool::updateLineHelpers() {
    if (line_) line_->setPoints(cornerPoints());
}

CGPoint KivFreeTransformTool::defaultCenterPoint() const {
    if (!hasFrame()) return CGPointZero;
    const CGPoint left = mul(add(corners_[TL]->locationInDocumentSpace(), corners_[BL]->locationInDocumentSpace()), 0.5);
    const CGPoint right = mul(add(corners_[TR]->locationInDocumentSpace(), corners_[BR]->locationInDocumentSpace()), 0.5);
    return mul(add(left, right), 0.5);
}

void KivFreeTransformTool::resetCenterHelper() {
    if (center_) center_->setLocationInDocumentSpace(defaultCenterPoint());
}

bool KivFreeTransformTool::isPivotPointCentered() const {
    return center_ && lengthF(sub(center_->locationInDocumentSpace(), defaultCenterPoint())) < 0.01f;
}

void KivFreeTransformTool::showOrHideCenterHelper() {
    if (!center_) return;
    const bool show = properties()->boolForKey(QStringLiteral("showPivot"));
    center_->setMovable(show);
    show ? center_->alphaShow() : center_->alphaHide();
}

void KivFreeTransformTool::enableSnappingToPixels() {
    snapToPixels_ = true;
    for (const auto& h : corners_)
        if (h) h->setSnapToPixels(true);
    for (const auto& h : edges_)
        if (h) h->setSnapToPixels(true);
}

void KivFreeTransformTool::disableSnappingToPixels() {
    if (!snapToPixels_) return;
    snapToPixels_ = false;
    for (const auto& h : corners_)
        if (h) h->setSnapToPixels(false);
    for (const auto& h : edges_)
        if (h) h->setSnapToPixels(false);
}

void KivFreeTransformTool::setTransform(const KivPerspectiveTransform& transform) {
    if (!hasFrame()) return;
    moveHelpersToContentBounds();
    for (const auto& corner : corners_) {
        const CGPoint p = corner->initialLocationInDocumentSpace();
        corner->setLocationInDocumentSpace(KivPerspectiveTransformApplyToPoint(transform, p.x, p.y));
    }
    updateAll();
}

// Matrix and output -----------------------------------------------------------------------------

KivPerspectiveTransform KivFreeTransformTool::currentPerspectiveTransform() const {
    if (!hasFrame()) return KivPerspectiveTransformIdentity;
    // Untouched since it was given, the frame stands for the given matrix
    // itself: rebuilding it from the corners would not give back the same bits.
    if (activationTransform_ && cornerLocations() == activationTransform_->first)
        return activationTransform_->second;
    return KivPerspectiveTransformMakeRectToQuad(contentRect_, corners_[TL]->locationInDocumentSpace(),
                                                 corners_[TR]->locationInDocumentSpace(),
                                                 corners_[BL]->locationInDocumentSpace(),
                                                 corners_[BR]->locationInDocumentSpace());
}

bool KivFreeTransformTool::isFrameValid(CGPoint a, CGPoint b, CGPoint c, CGPoint d) {
    if (!isFinitePoint(a) || !isFinitePoint(b) || !isFinitePoint(c) || !isFinitePoint(d)) return false;
    const double p1 = cross(sub(b, a), sub(d, a)) * cross(sub(d, a), sub(c, a));
    const double p2 = cross(sub(c, b), sub(a, b)) * cross(sub(d, b), sub(c, b));
    return std::isfinite(p1) && std::isfinite(p2) && p1 > 0 && p2 > 0;
}

void KivFreeTransformTool::updateMatrices() {
    perspTransform_ = currentPerspectiveTransform();
    perspTransformInverted_ = KivPerspectiveTransformInvert(perspTransform_);
}

void KivFreeTransformTool::updateOperation() {
    if (!hasFrame()) return;
    const auto corners = cornerLocations();
    // A corner at infinity or NaN is on its way back to the previous frame: nothing is sent.
    if (!std::all_of(corners.begin(), corners.end(), isFinitePoint)) return;
    const bool valid = isFrameValid(corners_[TL]->locationInDocumentSpace(), corners_[TR]->locationInDocumentSpace(),
                                    corners_[BL]->locationInDocumentSpace(), corners_[BR]->locationInDocumentSpace());
    const KivPerspectiveTransform m = valid ? currentPerspectiveTransform() : KivPerspectiveTransformIdentity;
    const auto image = activeImage();
    if (!image) return;
    sentTransform_ = m;
    if (!transformSelectionOnly()) image->setTransformablePerspectiveTransform(m);
    else if (const auto& select = image->select()) select->setTransformablePerspectiveTransform(m);
}

void KivFreeTransformTool::updateGuidelines() {
    const auto document = KivToolDocument::active();
    const auto guidelines = document ? document->guidelines() : nullptr;
    if (!guidelines || !hasFrame()) return;
    guidelines->updateDynamicWithRect(KivPointsBoundingRect(cornerPoints()));
    if (guidelines->isOrWasAnyDynamicGuidelineVisible()) document->fullRefreshSynchronously();
}

void KivFreeTransformTool::updateAll() {
    if (!hasFrame()) return;
    updateEdgeHelpersLocationsBasedOnCornerHelpers();
    updateLineHelpers();
    if (pivotPointCentered_) resetCenterHelper();
    updateOperation();
    updateProperties();
    updateGuidelines();
    updateInfo();
}

// Measured values -------------------------------------------------------------------------------

CGPoint KivFreeTransformTool::pointLocationAtIndex(int index) const {
    if (!hasFrame() || index < 0 || index > 4) return CGPointZero;
    return index == 4 ? center_->locationInDocumentSpace() : corners_[index]->locationInDocumentSpace();
}

CGPoint KivFreeTransformTool::currentMove() const { return sub(defaultCenterPoint(), centerPoint0_); }

CGPoint KivFreeTransformTool::currentScale() const {
    if (!hasFrame()) return CGPointZero;
    const CGPoint tl = corners_[TL]->locationInDocumentSpace(), bl = corners_[BL]->locationInDocumentSpace();
    const CGPoint br = corners_[BR]->locationInDocumentSpace();
    const double w = lengthF(sub(bl, br)), h = lengthF(sub(bl, tl));
    return CGPointMake(isFlippedX() ? -w : w, isFlippedY() ? -h : h);
}

bool KivFreeTransformTool::isFlippedX() const { return useFlippedVariables_ && flippedX_; }

bool KivFreeTransformTool::isFlippedY() const {
    if (useFlippedVariables_) return flippedY_;
    const auto ring = cornerPoints();
    if (ring.size() != 4) return false;
    double sum = 0;
    for (std::size_t i = 0; i < 4; ++i) {
        const CGPoint p1 = ring[i], p2 = ring[(i + 1) % 4];
        sum += (p2.x - p1.x) * (p1.y + p2.y);
    }
    return sum >= 0;
}

double KivFreeTransformTool::currentRotateAngle() const {
    if (!hasFrame()) return 0;
    const CGPoint d = sub(corners_[BR]->locationInDocumentSpace(), corners_[BL]->locationInDocumentSpace());
    return std::atan2(d.y, d.x);
}

double KivFreeTransformTool::currentSkewAngle() const {
    if (!hasFrame()) return 0;
    const CGPoint bl = corners_[BL]->locationInDocumentSpace();
    const CGPoint u = sub(corners_[BR]->locationInDocumentSpace(), bl), v = sub(corners_[TL]->locationInDocumentSpace(), bl);
    const double lengths = std::hypot(u.x, u.y) * std::hypot(v.x, v.y);
    if (!(lengths > 0)) return 0;
    double phi = std::acos(std::max(-1.0, std::min(dot(u, v) / lengths, 1.0)));
    if (cross(u, v) < 0) phi = -phi;
    return wrapAngle(phi + kPi / 2);
}

// Numeric setters -------------------------------------------------------------------------------

void KivFreeTransformTool::setMove(CGPoint move) {
    registerCurrentHelpersUndo();
    const CGPoint d = sub(move, currentMove());
    moveWithDelta(d.x, d.y);
}

void KivFreeTransformTool::moveWithDelta(double dx, double dy) {
    if (!hasFrame()) return;
    for (const auto& h : corners_) h->setLocationInDocumentSpace(add(h->initialLocationInDocumentSpace(), CGPointMake(dx, dy)));
    for (const auto& h : edges_) h->setLocationInDocumentSpace(add(h->initialLocationInDocumentSpace(), CGPointMake(dx, dy)));
    updateAll();
}

void KivFreeTransformTool::movePointAtIndex(int index, CGPoint location) {
    if (!hasFrame() || index < 0 || index > 4) return;
    registerCurrentHelpersUndo();
    if (index == 4) {
        pivotPointCentered_ = false;
        center_->setLocationInDocumentSpace(location);
    } else {
        setCorner(index, location);
    }
    updateAll();
}

void KivFreeTransformTool::setRotateAngle(double angle) {
    if (!hasFrame()) return;
    registerCurrentHelpersUndo();
    disableSnappingToPixels();
    // The panel shows the measured angle rounded; typing that value again turns nothing.
    const double measured = currentRotateAngle();
    double by = angle - measured;
    if (const auto property = properties()->propertyForKey(QStringLiteral("rotateAngle"))) {
        const float factor = property->conversionFactor();
        const float shown = property->roundValue(static_cast<float>(measured) * factor, property->displayUnit()) / factor;
        if (static_cast<float>(angle) == shown) by = 0;
    }
    const CGPoint pivot = center_->locationInDocumentSpace();
    if (by != 0)
        for (const auto& h : corners_) h->setLocationInDocumentSpace(rotatedAbout(h->locationInDocumentSpace(), pivot, by));
    updateAll();
}

void KivFreeTransformTool::setPerspectiveAngle(double angle) {
    if (!hasFrame()) return;
    registerCurrentHelpersUndo();
    disableSnappingToPixels();
    const CGPoint tl = corners_[TL]->locationInDocumentSpace(), tr = corners_[TR]->locationInDocumentSpace();
    const CGPoint bl = corners_[BL]->locationInDocumentSpace(), br = corners_[BR]->locationInDocumentSpace();
    const CGPoint x = lineCrossing(bl, rotated(sub(br, bl), angle - kPi / 2), tl, sub(tr, tl));
    const CGPoint d = sub(x, tl);
    setCorner(TL, add(corners_[TL]->initialLocationInDocumentSpace(), d));
    setCorner(TR, sub(corners_[TR]->initialLocationInDocumentSpace(), d));
    updateAll();
}

void KivFreeTransformTool::setSkewAngle(double angle) {
    if (!hasFrame()) return;
    registerCurrentHelpersUndo();
    disableSnappingToPixels();
    const double theta = angle - kPi / 2;
    if (properties()->boolForKey(QStringLiteral("skewPivot"))) {
        skewAboutPivot(theta);
    } else {
        const CGPoint tl = corners_[TL]->locationInDocumentSpace(), tr = corners_[TR]->locationInDocumentSpace();
        const CGPoint bl = corners_[BL]->locationInDocumentSpace(), br = corners_[BR]->locationInDocumentSpace();
        const CGPoint d = sub(lineCrossing(bl, rotated(sub(br, bl), theta), tl, sub(tr, tl)), tl);
        setCorner(TL, add(corners_[TL]->initialLocationInDocumentSpace(), d));
        setCorner(TR, add(corners_[TR]->initialLocationInDocumentSpace(), d));
    }
    updateAll();
}

void KivFreeTransformTool::skewAboutPivot(double theta) {
    const CGPoint tl = corners_[TL]->locationInDocumentSpace(), tr = corners_[TR]->locationInDocumentSpace();
    const CGPoint bl = corners_[BL]->locationInDocumentSpace(), br = corners_[BR]->locationInDocumentSpace();
    const CGPoint pivot = center_->locationInDocumentSpace();
    const CGPoint u = sub(br, bl);
    const CGPoint e1 = lineCrossing(pivot, u, bl, sub(tl, bl));
    const CGPoint e2 = lineCrossing(pivot, u, br, sub(tr, br));
    const CGPoint side = rotated(u, theta);
    const CGPoint d = sub(lineCrossing(e1, side, bl, u), bl);
    setCorner(BL, add(corners_[BL]->initialLocationInDocumentSpace(), d));
    setCorner(BR, add(corners_[BR]->initialLocationInDocumentSpace(), d));
    setCorner(TL, lineCrossing(e1, side, tl, u));
    const CGPoint movedBR = corners_[BR]->locationInDocumentSpace();
    setCorner(TR, lineCrossing(movedBR, sub(e2, movedBR), tr, u));
}

CGPoint KivFreeTransformTool::projectInOriginalCoordinates(CGPoint point, CGPoint a0, CGPoint b0) const {
    // Projected in the untransformed rectangle, so the projection follows the frame's own lines.
    const CGPoint p = KivPerspectiveTransformApplyToPoint(perspTransformInverted_, point.x, point.y);
    const CGPoint a = KivPerspectiveTransformApplyToPoint(perspTransformInverted_, a0.x, a0.y);
    const CGPoint b = KivPerspectiveTransformApplyToPoint(perspTransformInverted_, b0.x, b0.y);
    const CGPoint q = projectOnLine(p, a, b);
    return KivPerspectiveTransformApplyToPoint(perspTransform_, q.x, q.y);
}

CGPoint KivFreeTransformTool::projectToEdgeLine(CGPoint point, int edge) const {
    return projectInOriginalCoordinates(point, initialCorner(kEdgeCorners[edge][0]), initialCorner(kEdgeCorners[edge][1]));
}

double KivFreeTransformTool::edgeAxisFractionAtPoint(int e, CGPoint point) const {
    const int o = e ^ 1;
    const CGPoint p0 = edges_[e]->initialLocationInDocumentSpace(), p1 = edges_[o]->initialLocationInDocumentSpace();
    const auto sides = edgeHelpersConnectedToEdgeHelper(edges_[e].get());
    const CGPoint q1 = projectToEdgeLine(point, edgeIndex(sides[0].get()));
    const CGPoint q2 = projectToEdgeLine(point, edgeIndex(sides[1].get()));
    // Where the pivot's line misses the segment between the two edges, the
    // anchor is taken where the two lines meet, still on the edge's axis.
    if (const auto x = segmentCrossing(p0, p1, q1, q2)) {
        const float span = lengthF(sub(p1, p0));
        return span > 0 ? lengthF(sub(*x, p0)) / span : 0.0;
    }
    const CGPoint axis = sub(p1, p0);
    const double l2 = dot(axis, axis);
    return l2 > 0 ? dot(sub(lineCrossing(p0, axis, q1, sub(q2, q1)), p0), axis) / l2 : 0.0;
}

void KivFreeTransformTool::setScale(CGPoint scale) {
    if (!hasFrame()) return;
    registerCurrentHelpersUndo();
    const auto awayFromZero = [](double v) {
        if (v >= 0 && v < 0.0001) return 0.0001;
        if (v < 0 && v > -0.0001) return -0.0001;
        return v;
    };
    const double sx = awayFromZero(scale.x), sy = awayFromZero(scale.y);
    const bool aroundPivot = properties()->boolForKey(QStringLiteral("scalePivot"));
    const bool keepRatio = properties()->boolForKey(QStringLiteral("scaleRatio"));
    if (aroundPivot || keepRatio) disableSnappingToPixels();
    const CGPoint current = currentScale();
    const bool alongX = std::abs(sx - current.x) > std::abs(sy - current.y);
    const double divisor = alongX ? current.x : current.y;
    if (divisor == 0) return;
    const double f = (alongX ? sx : sy) / divisor;
    const int e = alongX ? Right : Top, o = e ^ 1;
    CGPoint anchor = aroundPivot ? center_->initialLocationInDocumentSpace() : defaultCenterPoint();
    const double k = edgeAxisFractionAtPoint(e, anchor);
    const auto sides = edgeHelpersConnectedToEdgeHelper(edges_[e].get());
    const int w1 = edgeIndex(sides[0].get()), w2 = edgeIndex(sides[1].get());
    if (keepRatio) {
        for (const auto& h : corners_) {
            const CGPoint initial = h->initialLocationInDocumentSpace();
            h->setLocationInDocumentSpace(add(initial, mul(sub(anchor, initial), 1 - f)));
        }
    } else {
        for (const int w : {w1, w2}) {
            const auto c1 = cornerHelperConnectedEdge(edges_[w].get(), edges_[e].get());
            const auto c2 = cornerHelperConnectedEdge(edges_[w].get(), edges_[o].get());
            const CGPoint c1i = c1->initialLocationInDocumentSpace(), c2i = c2->initialLocationInDocumentSpace();
            anchor = add(c1i, mul(sub(c2i, c1i), k));
            for (const auto& h : {c1, c2}) {
                const CGPoint initial = h->initialLocationInDocumentSpace();
                h->setLocationInDocumentSpace(add(initial, mul(sub(anchor, initial), 1 - f)));
            }
        }
    }
    flippedX_ = sx < 0;
    flippedY_ = sy < 0;
    useFlippedVariables_ = true;
    updateAll();
}

// Document commands -----------------------------------------------------------------------------

void KivFreeTransformTool::rotate(double radians) {
    if (!hasFrame()) return;
    const CGPoint pivot = center_->locationInDocumentSpace();
    for (const auto& h : corners_) h->setLocationInDocumentSpace(rotatedAbout(h->locationInDocumentSpace(), pivot, radians));
    updateAll();
}

void KivFreeTransformTool::flipHorizontal() { mirrorAboutPivot(true); }

void KivFreeTransformTool::flipVertical() { mirrorAboutPivot(false); }

void KivFreeTransformTool::mirrorAboutPivot(bool horizontally) {
    if (!hasFrame()) return;
    registerCurrentHelpersUndo();
    const CGPoint pivot = center_->locationInDocumentSpace();
    for (const auto& h : corners_) {
        const CGPoint p = h->locationInDocumentSpace();
        h->setLocationInDocumentSpace(horizontally ? CGPointMake(2 * pivot.x - p.x, p.y) : CGPointMake(p.x, 2 * pivot.y - p.y));
    }
    updateAll();
}

// Handle-position undo --------------------------------------------------------------------------

std::vector<CGPoint> KivFreeTransformTool::cornerLocations() const {
    std::vector<CGPoint> locations;
    for (const auto& h : corners_)
        if (h) locations.push_back(h->locationInDocumentSpace());
    return locations;
}

std::vector<CGPoint> KivFreeTransformTool::undoCurrentHelpersLocations() const {
    if (!hasFrame()) return {};
    return {corners_[0]->locationInDocumentSpace(), corners_[1]->locationInDocumentSpace(),
            corners_[2]->locationInDocumentSpace(), corners_[3]->locationInDocumentSpace(),
            center_->locationInDocumentSpace()};
}

std::vector<CGPoint> KivFreeTransformTool::undoInitialHelpersLocations() const {
    if (!hasFrame()) return {};
    return {corners_[0]->initialLocationInDocumentSpace(), corners_[1]->initialLocationInDocumentSpace(),
            corners_[2]->initialLocationInDocumentSpace(), corners_[3]->initialLocationInDocumentSpace(),
            center_->initialLocationInDocumentSpace()};
}

void KivFreeTransformTool::registerHelpersUndo(const std::vector<CGPoint>& locations) {
    const auto& manager = tempUndoManager();
    const auto self = std::dynamic_pointer_cast<KivFreeTransformTool>(weak_from_this().lock());
    if (!manager || !self || locations.size() != 5) return;
    manager->registerUndo([weak = std::weak_ptr<KivFreeTransformTool>(self), locations] {
        if (const auto tool = weak.lock()) tool->undoSetHelpersLocations(locations);
    });
}

void KivFreeTransformTool::undoSetHelpersLocations(const std::vector<CGPoint>& locations) {
    if (locations.size() != 5 || !hasFrame()) return;
    registerCurrentHelpersUndo();
    for (int i = 0; i < 4; ++i) setCorner(i, locations[i]);
    center_->setLocationInDocumentSpace(locations[4]);
    pivotPointCentered_ = isPivotPointCentered();
    updateAll();
}

void KivFreeTransformTool::undo() {
    if (const auto& manager = tempUndoManager(); manager && manager->canUndo()) manager->undo();
}

void KivFreeTransformTool::redo() {
    if (const auto& manager = tempUndoManager(); manager && manager->canRedo()) manager->redo();
}

// Gestures --------------------------------------------------------------------------------------

void KivFreeTransformTool::beginHelper(KivImageHelper& helper) {
    KivTransformTool::beginHelper(helper);
    if (!hasFrame()) return;
    updateMatrices();
    useFlippedVariables_ = false;
    center_->setInitialLocationInDocumentSpace(center_->locationInDocumentSpace());
    pivotPointCentered_ = isPivotPointCentered();
}

void KivFreeTransformTool::moveHelper(KivImageHelper& helper) {
    KivTransformTool::moveHelper(helper);
    if (!hasFrame()) return;
    if (&helper == center_.get()) {
        pivotPointCentered_ = false;
        moveCenterHelper();
        updateProperties();
        updateGuidelines();
        return;
    }
    const int corner = cornerIndex(&helper), edge = edgeIndex(&helper);
    if (corner < 0 && edge < 0) return;
    // Pixel snapping goes for good in the modes that turn or lean the frame;
    // before an edge's step, after a corner's (and after a free edge's).
    const int mode = static_cast<int>(properties()->integerForKey(QStringLiteral("mode")));
    const bool unsnapping = mode != ModeScale && mode != ModeMove;
    if (unsnapping && edge >= 0 && mode != ModeFree) disableSnappingToPixels();
    const bool moved = moveFrameHandle(helper, corner, edge);
    if (unsnapping) disableSnappingToPixels();
    // A degenerate step, or one that would put a corner at infinity, leaves the frame as it was.
    const auto corners = cornerLocations();
    if (!moved || !std::all_of(corners.begin(), corners.end(), isFinitePoint)) restoreInitialCorners();
    updateAll();
}

void KivFreeTransformTool::endHelper(KivImageHelper& helper) {
    KivTransformTool::endHelper(helper);
    registerHelpersUndo(undoInitialHelpersLocations());
    if (const auto image = activeImage())
        if (const auto canvas = image->canvas()) canvas->updateCanvasContent();
}

void KivFreeTransformTool::beginWithEvent(const std::shared_ptr<KivEvent>& event) {
    if (!hasFrame() || !event) return;
    useFlippedVariables_ = false;
    pivotPointCentered_ = isPivotPointCentered();
    eventBeginHelperLocations_ = undoCurrentHelpersLocations();
    (KivPointInPolygon(cornerPoints(), event->location()) ? dragInside_ : dragOutside_) = true;
}

void KivFreeTransformTool::endWithEvent(const std::shared_ptr<KivEvent>& event) {
    (void)event;
    dragInside_ = dragOutside_ = false;
    if (eventBeginHelperLocations_ != undoCurrentHelpersLocations()) registerHelpersUndo(eventBeginHelperLocations_);
    if (const auto image = activeImage())
        if (const auto canvas = image->canvas()) canvas->updateCanvasContent();
}

// Drag geometry ---------------------------------------------------------------------------------

CGPoint KivFreeTransformTool::normalizedDeltaOfPoint(CGPoint p, CGPoint p0, CGPoint p1) {
    const auto ratio = [](double num, double den) { return num / (den == 0 ? 0.0001 : den); };
    CGPoint k = CGPointMake(ratio(p.x - p0.x, p1.x - p0.x), ratio(p.y - p0.y, p1.y - p0.y));
    const auto nil = [](double v) { return std::abs(v) < 1e-8; };
    if (nil(p.x - p0.x) && nil(p1.x - p0.x)) k.x = k.y;
    else if (nil(p.y - p0.y) && nil(p1.y - p0.y)) k.y = k.x;
    return k;
}

double KivFreeTransformTool::normalizedDistanceOfPoint(CGPoint p, CGPoint p0, CGPoint p1) {
    const CGPoint d = sub(p1, p0);
    return std::abs(d.x) > std::abs(d.y) ? (p.x - p0.x) / d.x : (p.y - p0.y) / d.y;
}

double KivFreeTransformTool::distanceOfPoint(CGPoint p, CGPoint p0, CGPoint p1) {
    return lengthF(sub(p0, p1)) - lengthF(sub(p, p1));
}

CGPoint KivFreeTransformTool::initialCorner(int corner) const { return corners_[corner]->initialLocationInDocumentSpace(); }

CGPoint KivFreeTransformTool::projectPointToEdge(CGPoint point, int edge) const {
    return projectOnLine(point, initialCorner(kEdgeCorners[edge][0]), initialCorner(kEdgeCorners[edge][1]));
}

double KivFreeTransformTool::distancePointToEdge(CGPoint point, int edge) const {
    return lengthF(sub(point, projectPointToEdge(point, edge)));
}

int KivFreeTransformTool::nearestEdgeConnectedToCorner(int corner) const {
    const int first = kCornerEdges[corner][0], second = kCornerEdges[corner][1];
    const CGPoint p = corners_[corner]->locationInDocumentSpace();
    return distancePointToEdge(p, second) < distancePointToEdge(p, first) ? second : first;
}

void KivFreeTransformTool::snapHelperToEdge(KivImageHelper& helper, int edge) const {
    helper.setSnappingLine(initialCorner(kEdgeCorners[edge][0]), initialCorner(kEdgeCorners[edge][1]));
    helper.setUseSnappingLine(true);
}

void KivFreeTransformTool::moveHelperWithDelta(KivImageHelper& helper, CGPoint delta) {
    helper.setLocationInDocumentSpace(add(helper.initialLocationInDocumentSpace(), delta));
}

void KivFreeTransformTool::moveHelperTowards(KivImageHelper& helper, CGPoint target, double k) {
    const CGPoint h0 = helper.initialLocationInDocumentSpace();
    helper.setLocationInDocumentSpace(add(h0, mul(sub(target, h0), k)));
}

void KivFreeTransformTool::moveHelperAway(KivImageHelper& helper, CGPoint from, double distance) {
    const CGPoint h0 = helper.initialLocationInDocumentSpace();
    const CGPoint away = sub(h0, from);
    const double length = std::hypot(away.x, away.y);
    helper.setLocationInDocumentSpace(length > 0 ? add(h0, mul(away, distance / length)) : h0);
}

void KivFreeTransformTool::moveHelperTowardsWithDelta(KivImageHelper& helper, CGPoint target, CGPoint k,
                                                      bool originalSpace) const {
    CGPoint q = helper.initialLocationInDocumentSpace();
    if (originalSpace) q = KivPerspectiveTransformApplyToPoint(perspTransformInverted_, q.x, q.y);
    q = CGPointMake(q.x + k.x * (target.x - q.x), q.y + k.y * (target.y - q.y));
    if (originalSpace) q = KivPerspectiveTransformApplyToPoint(perspTransform_, q.x, q.y);
    helper.setLocationInDocumentSpace(q);
}

void KivFreeTransformTool::updateSnappingDistanceForHelper(KivImageHelper& helper, CGPoint delta) {
    // Placed once freely and once with the guidelines, so the helper records how far it snapped.
    const bool snapping = helper.snapToGuidelines();
    helper.setSnapToGuidelines(false);
    moveHelperWithDelta(helper, delta);
    helper.setSnapToGuidelines(true);
    moveHelperWithDelta(helper, delta);
    helper.setSnapToGuidelines(false);
    helper.setSnapToGuidelines(snapping);
}

double KivFreeTransformTool::steppedAngle(double angle) const {
    if (!properties()->boolForKey(QStringLiteral("rotateStep"))) return angle;
    constexpr double step = kPi / 12;
    return std::round(angle / step) * step;
}

void KivFreeTransformTool::restoreInitialCorners() {
    for (const auto& h : corners_) h->setLocationInDocumentSpace(h->initialLocationInDocumentSpace());
}

// Handle drags ----------------------------------------------------------------------------------

bool KivFreeTransformTool::moveFrameHandle(KivImageHelper& helper, int corner, int edge) {
    switch (properties()->integerForKey(QStringLiteral("mode"))) {
        case ModeScale: return corner >= 0 ? scaleMoveCornerHelper(corner) : scaleMoveEdgeHelper(edge);
        case ModeRotate: return rotateMoveHelper(helper);
        case ModeMove: moveMoveHelper(helper); return true;
        case ModeSkew:
            if (corner >= 0) skewMoveCornerHelper(corner);
            return corner >= 0 || skewMoveEdgeHelper(edge);
        case ModePerspective:
            corner >= 0 ? perspectiveMoveCornerHelper(corner) : static_cast<void>(slideEdgeAlongItself(edge));
            return true;
        case ModeFree:
            if (edge >= 0) {
                const CGPoint d = sub(helper.locationInDocumentSpace(), helper.initialLocationInDocumentSpace());
                for (const int c : kEdgeCorners[edge]) moveHelperWithDelta(*corners_[c], d);
            }
            return true;
        default: return true;
    }
}

bool KivFreeTransformTool::scaleMoveCornerHelper(int corner) {
    KivImageHelper& h = *corners_[corner];
    const CGPoint h0 = h.initialLocationInDocumentSpace();
    const bool aroundPivot = properties()->boolForKey(QStringLiteral("scalePivot"));
    const CGPoint anchor = aroundPivot ? center_->initialLocationInDocumentSpace() : initialCorner(3 - corner);
    const bool affine = !aroundPivot || KivPerspectiveTransformIsAffine(perspTransform_);
    CGPoint p = h.locationInDocumentSpace(), p0 = h0, p1 = anchor;
    bool originalSpace = false;
    if (properties()->boolForKey(QStringLiteral("scaleRatio"))) {
        h.setSnappingLine(h0, anchor);
        h.setUseSnappingLine(true);
        p = projectOnLine(p, h0, anchor);
    } else if (affine) {
        originalSpace = true;
        p = KivPerspectiveTransformApplyToPoint(perspTransformInverted_, p.x, p.y);
        p0 = KivPerspectiveTransformApplyToPoint(perspTransformInverted_, p0.x, p0.y);
        p1 = KivPerspectiveTransformApplyToPoint(perspTransformInverted_, p1.x, p1.y);
    }
    // A pivot on the dragged corner leaves nothing to scale from.
    if (lengthF(sub(p1, p0)) == 0) return false;
    const CGPoint k = normalizedDeltaOfPoint(p, p0, p1);
    for (const auto& c : corners_) moveHelperTowardsWithDelta(*c, p1, k, originalSpace);
    return true;
}

bool KivFreeTransformTool::scaleMoveEdgeHelper(int edge) {
    KivImageHelper& h = *edges_[edge];
    const int opposite = edge ^ 1;
    const CGPoint e0 = h.initialLocationInDocumentSpace(), o0 = edges_[opposite]->initialLocationInDocumentSpace();
    const bool aroundPivot = properties()->boolForKey(QStringLiteral("scalePivot"));
    const double k = aroundPivot ? edgeAxisFractionAtPoint(edge, center_->initialLocationInDocumentSpace()) : 1.0;
    const CGPoint anchor = add(e0, mul(sub(o0, e0), k));
    h.setSnappingLine(e0, o0);
    h.setUseSnappingLine(true);
    // A pivot on the dragged edge's line leaves nothing to scale from.
    if (lengthF(sub(anchor, e0)) == 0) return false;
    const double f = normalizedDistanceOfPoint(projectOnLine(h.locationInDocumentSpace(), e0, o0), e0, anchor);
    if (properties()->boolForKey(QStringLiteral("scaleRatio"))) {
        for (const auto& c : corners_) moveHelperTowards(*c, anchor, f);
        return true;
    }
    for (const auto& side : edgeHelpersConnectedToEdgeHelper(edges_[edge].get())) {
        const auto c1 = cornerHelperConnectedEdge(side.get(), edges_[edge].get());
        const auto c2 = cornerHelperConnectedEdge(side.get(), edges_[opposite].get());
        if (!c1 || !c2) continue;
        const CGPoint c10 = c1->initialLocationInDocumentSpace();
        const CGPoint target = add(c10, mul(sub(c2->initialLocationInDocumentSpace(), c10), k));
        moveHelperTowards(*c1, target, f);
        moveHelperTowards(*c2, target, f);
    }
    return true;
}

bool KivFreeTransformTool::rotateMoveHelper(KivImageHelper& helper) {
    const CGPoint pivot = center_->initialLocationInDocumentSpace();
    const CGPoint from = sub(helper.initialLocationInDocumentSpace(), pivot), to = sub(helper.locationInDocumentSpace(), pivot);
    const float radius = lengthF(from);
    // A handle on the pivot has no angle or distance to follow.
    if (radius == 0) return false;
    const double delta = steppedAngle(std::atan2(to.y, to.x) - std::atan2(from.y, from.x));
    const double s = lengthF(to) / radius;
    for (const auto& c : corners_)
        c->setLocationInDocumentSpace(add(pivot, mul(rotated(sub(c->initialLocationInDocumentSpace(), pivot), delta), s)));
    return true;
}

void KivFreeTransformTool::moveMoveHelper(KivImageHelper& helper) {
    const auto opposite = oppositeHelper(&helper);
    if (!opposite) return;
    const CGPoint h0 = helper.initialLocationInDocumentSpace(), o0 = opposite->initialLocationInDocumentSpace();
    helper.setSnappingLine(h0, o0);
    helper.setUseSnappingLine(true);
    const CGPoint d = sub(projectOnLine(helper.locationInDocumentSpace(), h0, o0), h0);
    for (const auto& c : corners_) moveHelperWithDelta(*c, d);
}

void KivFreeTransformTool::skewMoveCornerHelper(int corner) {
    KivImageHelper& h = *corners_[corner];
    const CGPoint h0 = h.initialLocationInDocumentSpace();
    if (!perspectiveTransformAllowed_) {
        // An affine-only frame stays a parallelogram: a corner alone does not skew it.
        h.setLocationInDocumentSpace(h0);
        return;
    }
    const int edge = nearestEdgeConnectedToCorner(corner);
    h.setLocationInDocumentSpace(projectPointToEdge(h.locationInDocumentSpace(), edge));
    snapHelperToEdge(h, edge);
    if (properties()->boolForKey(QStringLiteral("skewPivot")))
        corners_[3 - corner]->setLocationInDocumentSpace(sub(initialCorner(3 - corner), sub(h.locationInDocumentSpace(), h0)));
}

CGPoint KivFreeTransformTool::slideEdgeAlongItself(int edge) {
    KivImageHelper& h = *edges_[edge];
    const CGPoint c = projectPointToEdge(h.locationInDocumentSpace(), edge);
    snapHelperToEdge(h, edge);
    const CGPoint d = sub(c, h.initialLocationInDocumentSpace());
    for (const int corner : kEdgeCorners[edge]) moveHelperWithDelta(*corners_[corner], d);
    return d;
}

bool KivFreeTransformTool::skewMoveEdgeHelper(int edge) {
    const int opposite = edge ^ 1;
    const bool aroundPivot = properties()->boolForKey(QStringLiteral("skewPivot"));
    const double dP = aroundPivot ? distancePointToEdge(center_->initialLocationInDocumentSpace(), edge) : 0.0;
    // A pivot on the dragged edge's line gives no lever to lean the frame about.
    if (aroundPivot && dP == 0) return false;
    const CGPoint d = slideEdgeAlongItself(edge);
    for (const int corner : kEdgeCorners[opposite]) {
        const double m = aroundPivot ? -(distancePointToEdge(initialCorner(corner), edge) - dP) / dP : 0.0;
        moveHelperWithDelta(*corners_[corner], mul(d, m));
    }
    return true;
}

void KivFreeTransformTool::perspectiveMoveCornerHelper(int corner) {
    KivImageHelper& h = *corners_[corner];
    const CGPoint h0 = h.initialLocationInDocumentSpace();
    const int r = nearestEdgeConnectedToCorner(corner), s = r ^ 1;
    const CGPoint pq = projectPointToEdge(h.locationInDocumentSpace(), r);
    snapHelperToEdge(h, r);
    const int q2 = otherCornerOfEdge(r, corner);
    CGPoint u = edges_[r]->initialLocationInDocumentSpace(), v = edges_[s]->initialLocationInDocumentSpace();
    const bool aroundPivot = properties()->boolForKey(QStringLiteral("perspectivePivot"));
    if (aroundPivot) {
        const CGPoint pivot = center_->initialLocationInDocumentSpace();
        const int e1 = otherEdgeOfCorner(corner, r), e2 = otherEdgeOfCorner(q2, r);
        const CGPoint b = edges_[e1]->initialLocationInDocumentSpace(), d = edges_[e2]->initialLocationInDocumentSpace();
        const CGPoint f = initialCorner(otherCornerOfEdge(e1, corner)), g = initialCorner(otherCornerOfEdge(e2, q2));
        const CGPoint j = projectToEdgeLine(pivot, r), k = projectToEdgeLine(pivot, s);
        const CGPoint l = projectOnLine(pivot, b, d);
        const auto fraction = [](CGPoint x, CGPoint from, CGPoint to) {
            const double span = std::hypot(to.x - from.x, to.y - from.y);
            return span > 0 ? std::hypot(x.x - from.x, x.y - from.y) / span : 0.0;
        };
        double n = fraction(l, b, d);
        const CGPoint q20 = initialCorner(q2);
        const double tr = fraction(j, h0, q20), ts = fraction(l, f, g);
        const bool near = std::hypot(pivot.x - j.x, pivot.y - j.y) < lengthF(sub(pivot, k));
        const CGPoint nPoint = near ? j : k;
        const double t = near ? tr : ts;
        const double span = std::hypot(nPoint.x - l.x, nPoint.y - l.y);
        const double y = span > 0 ? std::hypot(pivot.x - l.x, pivot.y - l.y) / span : 0.0;
        n += (t - n) * std::min(y, 1.0);
        v = add(f, mul(sub(g, f), n));
        u = add(h0, mul(sub(q20, h0), n));
    }
    h.setLocationInDocumentSpace(pq);
    const double k = std::min(normalizedDistanceOfPoint(pq, h0, u), 0.9999);
    for (const int c : kEdgeCorners[r]) moveHelperTowards(*corners_[c], u, k);
    for (const int a : kEdgeCorners[s]) {
        if (!aroundPivot) {
            corners_[a]->setLocationInDocumentSpace(initialCorner(a));
            continue;
        }
        // The neighbour on the dragged edge: the opposite edge widens by what that one narrowed.
        const KivImageHelper& c = *corners_[otherCornerOfEdge(otherEdgeOfCorner(a, s), a)];
        moveHelperAway(*corners_[a], v, distanceOfPoint(c.locationInDocumentSpace(), c.initialLocationInDocumentSpace(), u));
    }
}

// Pivot and body drags --------------------------------------------------------------------------

void KivFreeTransformTool::moveCenterHelper() {
    // Measured in view points: the pivot snaps within 10 to the centre or to any handle, the centre winning when nearer.
    constexpr double reach = 10;
    const CGPoint pivot = center_->locationInViewSpace();
    std::shared_ptr<KivImageHelper> nearest;
    double a = std::numeric_limits<double>::max();
    for (const auto* group : {&corners_, &edges_})
        for (const auto& h : *group)
            if (const double distance = lengthF(sub(pivot, h->locationInViewSpace())); distance < a) {
                a = distance;
                nearest = h;
            }
    const auto document = KivToolDocument::active();
    const CGPoint centre = defaultCenterPoint();
    const double e = lengthF(sub(pivot, document ? document->convertPointFromDocumentSpace(centre) : centre));
    if (e < a && e <= reach) center_->setLocationInDocumentSpace(centre);
    else if (a <= reach && nearest) center_->setLocationInDocumentSpace(nearest->locationInDocumentSpace());
}

void KivFreeTransformTool::moveWithEvent(const std::shared_ptr<KivEvent>& event) {
    const auto& first = initialEvent();
    if (!hasFrame() || !event || !first) return;
    // Rotate mode turns the frame wherever the drag starts; the other modes
    // move it from inside and turn it from outside (Move mode only moves).
    const auto mode = properties()->integerForKey(QStringLiteral("mode"));
    const bool turns = mode == ModeRotate || (mode != ModeMove && dragOutside_ && !dragInside_);
    if (!turns)
        moveFrameWithBody(sub(event->location(), first->location()));
    else
        rotateFrameWithBody(event->location());
    updateAll();
}

void KivFreeTransformTool::moveFrameWithBody(CGPoint d) {
    if (properties()->boolForKey(QStringLiteral("moveOneAxis"))) {
        const bool horizontal = std::abs(d.x) > std::abs(d.y);
        for (const auto& c : corners_) {
            const CGPoint c0 = c->initialLocationInDocumentSpace();
            c->setSnappingLine(c0, add(c0, horizontal ? CGPointMake(1, 0) : CGPointMake(0, 1)));
            c->setUseSnappingLine(true);
        }
        d = horizontal ? CGPointMake(d.x, 0) : CGPointMake(0, d.y);
    }
    std::vector<std::shared_ptr<KivImageHelper>> candidates(corners_.begin(), corners_.end());
    if (pivotPointCentered_) {
        candidates.insert(candidates.end(), edges_.begin(), edges_.end());
        candidates.push_back(center_);
    }
    std::vector<CGSize> distances;
    for (const auto& h : candidates) {
        updateSnappingDistanceForHelper(*h, d);
        distances.push_back(h->snappingDistance());
    }
    if (const auto best = KivBestSnap::bestIndex(distances))
        d = sub(candidates[*best]->locationInDocumentSpace(), candidates[*best]->initialLocationInDocumentSpace());
    for (const auto& c : corners_) {
        moveHelperWithDelta(*c, d);
        c->setUseSnappingLine(false);
    }
}

void KivFreeTransformTool::rotateFrameWithBody(CGPoint location) {
    disableSnappingToPixels();
    const CGPoint pivot = center_->initialLocationInDocumentSpace();
    const CGPoint to = sub(location, pivot), from = sub(initialEvent()->location(), pivot);
    const double delta = steppedAngle(std::atan2(to.y, to.x) - std::atan2(from.y, from.x));
    for (const auto& c : corners_) c->setLocationInDocumentSpace(rotatedAbout(c->initialLocationInDocumentSpace(), pivot, delta));
}

// One-step commands -----------------------------------------------------------------------------

CGPoint KivFreeTransformTool::nudgeStep(int direction, bool more, double zoom) {
    static constexpr CGPoint units[4] = {{0, -1}, {0, 1}, {1, 0}, {-1, 0}};
    CGPoint step = direction >= 0 && direction < 4 ? units[direction] : CGPointZero;
    if (more) step = mul(step, 10);
    if (zoom > 0 && zoom <= 0.9) step = mul(step, 1 / zoom);
    return step;
}

void KivFreeTransformTool::moveWithDirection(int direction, bool more) {
    if (!hasFrame()) return;
    registerCurrentHelpersUndo();
    updateHelpersInitialLocations();
    pivotPointCentered_ = isPivotPointCentered();
    const auto document = KivToolDocument::active();
    const CGPoint step = nudgeStep(direction, more, document ? document->zoom() : 1.0);
    moveWithDelta(step.x, step.y);
}

void KivFreeTransformTool::scaleUp() {
    disableSnappingToPixels();
    scaleWithDelta(0.01f);
}

void KivFreeTransformTool::scaleDown() {
    disableSnappingToPixels();
    scaleWithDelta(-0.01f);
}

void KivFreeTransformTool::scaleWithDelta(float x) {
    if (!hasFrame()) return;
    const auto side = [](double v) { return v == 0 ? 0.0001 : v; };
    const double w = side(contentRect_.size.width), h = side(contentRect_.size.height);
    const CGPoint current = currentScale();
    const double rx = current.x / w, ry = current.y / h;
    double rx2 = rx, ry2 = ry;
    if (rx >= ry) {
        rx2 = rx + x;
        ry2 = ry + x * static_cast<float>(ry / rx);
    } else {
        ry2 = ry + x;
        rx2 = rx + x * static_cast<float>(rx / ry);
    }
    KivProperties& p = *properties();
    p.setFloat(static_cast<float>(w * rx2), QStringLiteral("scaleX"));
    p.setFloat(static_cast<float>(h * ry2), QStringLiteral("scaleY"));
}

void KivFreeTransformTool::rotateLeft() { rotateWithDelta(-0.017453292f); }

void KivFreeTransformTool::rotateRight() { rotateWithDelta(0.017453292f); }

void KivFreeTransformTool::rotateWithDelta(float x) {
    if (!hasFrame()) return;
    registerCurrentHelpersUndo();
    disableSnappingToPixels();
    KivProperties& p = *properties();
    p.setFloat(p.floatForKey(QStringLiteral("rotateAngle")) + x, QStringLiteral("rotateAngle"));
}

void KivFreeTransformTool::resetPivotPoint() {
    if (!hasFrame()) return;
    registerCurrentHelpersUndo();
    resetCenterHelper();
}

void KivFreeTransformTool::toggleSnap() {
    KivProperties& p = *properties();
    p.setBool(!p.boolForKey(QStringLiteral("snap")), QStringLiteral("snap"));
}

void KivFreeTransformTool::showPivotPoint() { properties()->setBool(true, QStringLiteral("showPivot")); }

void KivFreeTransformTool::hidePivotPoint() { properties()->setBool(false, QStringLiteral("showPivot")); }

bool KivFreeTransformTool::isShowPivotEnabled() const { return properties()->boolForKey(QStringLiteral("showPivot")); }

// Info overlay ----------------------------------------------------------------------------------

QString KivFreeTransformTool::infoText() const {
    const KivProperties& p = *properties();
    const auto value = [&p](const char* key) { return p.floatForKey(QLatin1String(key)); };
    QStringList lines;
    if (value("moveX") != 0 || value("moveY") != 0)
        lines << QString::asprintf("Offset: %.0f, %.0f", std::round(value("moveX")), std::round(value("moveY")));
    const float w = static_cast<float>(contentRect_.size.width), h = static_cast<float>(contentRect_.size.height);
    if (value("scaleX") != w || value("scaleY") != h) {
        const double px = std::round(1000 * value("scaleX") / w) / 10, py = std::round(1000 * value("scaleY") / h) / 10;
        lines << (px == py ? QString::asprintf("Scale: %.1f%%", px) : QString::asprintf("Scale: %.1f%%, %.1f%%", px, py));
    }
    if (const double angle = value("rotateAngle"); angle != 0)
        lines << QString::asprintf("Angle: %.1f", std::round(10 * angle * 180 / kPi) / 10) + QChar(0x00B0);
    return lines.join(QLatin1Char('\n'));
}

void KivFreeTransformTool::updateInfo() {
    const QString text = infoText();
    text.isEmpty() ? KivRequestHideInfoBar() : KivRequestShowInfoBar(text, false);
}

void KivFreeTransformTool::hideInfo() { KivRequestHideInfoBar(); }

void KivFreeTransformTool::scheduleInfoTimer() {
    const auto self = std::dynamic_pointer_cast<KivFreeTransformTool>(weak_from_this().lock());
    if (!self) return;
    infoTimer_ = MainTimer::scheduledTimer(0.5, [weak = std::weak_ptr<KivFreeTransformTool>(self)] {
        const auto tool = weak.lock();
        if (!tool || !tool->hasFrame()) return;
        tool->updateInfo();
        tool->scheduleInfoTimer();
    });
}
