#include "engine/tools/KivFreeTransformTool.h"

#include "engine/document/KivCanvas.h"
#include "engine/document/KivContentMerger.h"
#include "engine/document/KivGuidelines.h"
#include "engine/document/KivImage3.h"
#include "engine/document/KivImageSelect.h"
#include "engine/document/KivSelectable.h"
#include "engine/properties/KivProperties.h"
#include "engine/properties/KivProperty.h"
#include "engine/properties/KivUnitProcessor.h"
#include "engine/tools/KivClosedLineHelper.h"
#include "engine/tools/KivEvent.h"
#include "engine/tools/KivImageHelper.h"
#include "engine/tools/KivToolDocument.h"
#include "engine/tools/KivToolOptions.h"
#include "foundation/KivPointList.h"
#include "foundation/NSValueKivPrPoint.h"
#include "platform/CGGeometryDictionary.h"
#include "platform/UndoManager.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace {

enum Corner { TL = 0, TR = 1, BL = 2, BR = 3 };
enum Edge { Left = 0, Right = 1, Top = 2, Bottom = 3 };
// The two corners of each edge, in the edge order above.
constexpr int kEdgeCorners[4][2] = {{TL, BL}, {TR, BR}, {TL, TR}, {BL, BR}};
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
    CGRect bounds = CGRectZero;
    const bool fromData = CGRectMakeWithDictionaryRepresentation(
        activateData().value(QStringLiteral("bounds")).toMap(), &bounds);
    if (fromData) {
        contentRect_ = bounds;
        const KivPerspectiveTransform given = KivPerspectiveTransformValue(activateData().value(QStringLiteral("transform")));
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
}

void KivFreeTransformTool::deactivate() {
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

CGPoint KivFreeTransformTool::projectToEdgeLine(CGPoint point, int edge) const {
    // Projected in the untransformed rectangle, so the projection follows the frame's own lines.
    const CGPoint a0 = corners_[kEdgeCorners[edge][0]]->initialLocationInDocumentSpace();
    const CGPoint b0 = corners_[kEdgeCorners[edge][1]]->initialLocationInDocumentSpace();
    const CGPoint p = KivPerspectiveTransformApplyToPoint(perspTransformInverted_, point.x, point.y);
    const CGPoint a = KivPerspectiveTransformApplyToPoint(perspTransformInverted_, a0.x, a0.y);
    const CGPoint b = KivPerspectiveTransformApplyToPoint(perspTransformInverted_, b0.x, b0.y);
    const CGPoint ab = sub(b, a);
    const double l2 = dot(ab, ab);
    const CGPoint q = l2 > 0 ? add(a, mul(ab, dot(sub(p, a), ab) / l2)) : a;
    return KivPerspectiveTransformApplyToPoint(perspTransform_, q.x, q.y);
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
    const CGPoint p0 = edges_[e]->initialLocationInDocumentSpace(), p1 = edges_[o]->initialLocationInDocumentSpace();
    CGPoint anchor = aroundPivot ? center_->initialLocationInDocumentSpace() : defaultCenterPoint();
    const auto sides = edgeHelpersConnectedToEdgeHelper(edges_[e].get());
    const int w1 = edgeIndex(sides[0].get()), w2 = edgeIndex(sides[1].get());
    const CGPoint q1 = projectToEdgeLine(anchor, w1), q2 = projectToEdgeLine(anchor, w2);
    // Where the pivot's line misses the segment between the two edges, the
    // anchor is taken where the two lines meet, still on the edge's axis.
    const CGPoint x = segmentCrossing(p0, p1, q1, q2).value_or(lineCrossing(p0, sub(p1, p0), q1, sub(q2, q1)));
    const float span = lengthF(sub(p1, p0));
    const double k = span > 0 ? lengthF(sub(x, p0)) / span : 0.0;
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
    } else {
        if (const int c = cornerIndex(&helper); c >= 0 && !perspectiveTransformAllowed_) {
            // Without perspective the frame stays a parallelogram about the opposite corner.
            const CGPoint o = corners_[3 - c]->initialLocationInDocumentSpace();
            const int n1 = c ^ 1, n2 = c ^ 2;
            const CGPoint e1 = sub(corners_[n1]->initialLocationInDocumentSpace(), corners_[c]->initialLocationInDocumentSpace());
            const CGPoint e2 = sub(corners_[n2]->initialLocationInDocumentSpace(), corners_[c]->initialLocationInDocumentSpace());
            const CGPoint d = sub(helper.locationInDocumentSpace(), o);
            const double det = cross(e1, e2);
            if (det != 0) {
                setCorner(n2, add(o, mul(e1, cross(d, e2) / det)));
                setCorner(n1, add(o, mul(e2, cross(e1, d) / det)));
            }
        } else if (const int e = edgeIndex(&helper); e >= 0) {
            const CGPoint d = sub(helper.locationInDocumentSpace(), helper.initialLocationInDocumentSpace());
            for (const int c2 : kEdgeCorners[e]) setCorner(c2, add(corners_[c2]->initialLocationInDocumentSpace(), d));
        }
        updateAll();
        return;
    }
    updateProperties();
    updateGuidelines();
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
