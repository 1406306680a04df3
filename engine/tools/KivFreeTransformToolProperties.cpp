// The free transform tool's options: the numbers the panel edits, and the
// frame change a typed value makes.
#include "engine/tools/KivFreeTransformTool.h"

#include "engine/properties/KivProperties.h"
#include "engine/properties/KivProperty.h"
#include "engine/properties/KivUnitProcessor.h"
#include "engine/tools/KivFreeTransformToolSupport.h"
#include "engine/tools/KivImageHelper.h"
#include "engine/tools/KivToolOptions.h"

#include <algorithm>

namespace {

using namespace kivfreetransform;

// A typed number, not saved with the tool: its unit shown and stored, its
// decimals in pixels and in other units, its factor, range and step.
struct Field {
    KivUnitType unitType;
    KivUnit unit;
    int otherDecimals;
    // The range runs from -limit to limit. Limit, default and step are in the stored unit, and
    // factor turns the stored number into the shown one.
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
    // These numbers are measured from the current frame, so a saved value would mean nothing for
    // the next one.
    property->setSave(false);
    p.addProperty(property, QLatin1String(key));
}

// A number the panel edits in pixels.
void addLengthField(KivProperties& p, const char* key, const char* title, float defaultValue) {
    // The list is positional and must follow the order of the fields in Field. The factor of 1
    // stores and shows the same pixel number, within 99999 either way, and the last value hides
    // the slider.
    addField(p, key, title, {KivUnitTypeLength, KivUnitPixel, 4, 1, 99999, defaultValue, 1, false, true});
}

// An angle stored in radians and shown in degrees.
void addAngleField(KivProperties& p, const char* key, const char* title, float step, bool looping) {
    // The factor is degrees per radian, so the limit of pi shows as 180 degrees. The callers'
    // steps are in radians as well: 0.08726646 is 5 degrees and 0.017453292 is 1 degree.
    addField(p, key, title, {KivUnitTypeNoConversion, KivUnitDegree, 2, 57.29578f, 3.1415927f, 0, step, looping});
}

// Rows 0 to 3 are the corners and row 4 is the pivot. The row number is passed straight to
// pointLocationAtIndex and movePointAtIndex and also picks the title, so the order cannot be
// changed here alone.
const QString kPointKeys[5][2] = {{QStringLiteral("p1x"), QStringLiteral("p1y")},
                                  {QStringLiteral("p2x"), QStringLiteral("p2y")},
                                  {QStringLiteral("p3x"), QStringLiteral("p3y")},
                                  {QStringLiteral("p4x"), QStringLiteral("p4y")},
                                  {QStringLiteral("cx"), QStringLiteral("cy")}};

}  // namespace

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
    // scaleX and scaleY hold lengths in pixels, not factors. The default of 1 is replaced by the
    // frame's size in updatePropertiesDefaultValues.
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
    // Runs after everything has been added, so it also covers the options from KivAddToolOptions
    // and whatever the base class put in. Only showPivot and interpolation keep their own save
    // setting.
    for (const auto& [key, property] : p.allProperties())
        if (key != QStringLiteral("showPivot") && key != QStringLiteral("interpolation")) property->setSave(false);
}

void KivFreeTransformTool::updatePropertiesDefaultValues() {
    KivProperties& p = *properties();
    // The delegate is off while the tool writes its own numbers, so that they are not taken for
    // typed input and applied to the frame again.
    p.disableDelegate();
    for (int i = 0; i < 5; ++i) {
        const CGPoint point = pointLocationAtIndex(i);
        if (const auto x = p.propertyForKey(kPointKeys[i][0])) x->setDefaultValue(static_cast<float>(point.x));
        if (const auto y = p.propertyForKey(kPointKeys[i][1])) y->setDefaultValue(static_cast<float>(point.y));
    }
    // The defaults are plain differences of coordinates: top corners at x = 20 and x = 320 give
    // 300. They match the side lengths only for a frame that stands upright.
    if (const auto sx = p.propertyForKey(QStringLiteral("scaleX")))
        sx->setDefaultValue(static_cast<float>(corners_[TR]->locationInDocumentSpace().x - corners_[TL]->locationInDocumentSpace().x));
    if (const auto sy = p.propertyForKey(QStringLiteral("scaleY")))
        sy->setDefaultValue(static_cast<float>(corners_[BL]->locationInDocumentSpace().y - corners_[TL]->locationInDocumentSpace().y));
    p.enableDelegate();
}

void KivFreeTransformTool::updateProperties() {
    // Leaves before the delegate is turned off, so each path that disables it also enables it
    // again.
    if (!hasFrame()) return;
    KivProperties& p = *properties();
    p.disableDelegate();
    p.setFloat(static_cast<float>(currentRotateAngle()), QStringLiteral("rotateAngle"));
    p.setFloat(static_cast<float>(currentSkewAngle()), QStringLiteral("skewAngle"));
    p.setFloat(static_cast<float>(currentPerspectiveAngle()), QStringLiteral("perspectiveAngle"));
    // The fields show what is measured from the frame, whichever way it was changed, so a drag, a
    // command and a typed number end with the same values for the same frame.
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
    // A layer limited to affine transforms offers only modes 1 to 4. A current mode of 5 or 6 is
    // then out of range and falls back to 1, while a mode of 3 stays.
    mode->setMaximumValueQuiet(perspectiveTransformAllowed_ ? 6 : 4);
    if (!perspectiveTransformAllowed_ && p.integerForKey(QStringLiteral("mode")) > 4) {
        p.disableDelegate();
        p.setInteger(1, QStringLiteral("mode"));
        p.enableDelegate();
    }
}

void KivFreeTransformTool::propertyChanged(const std::optional<QString>& key) {
    if (hasFrame() && key) {
        // The setters add their shifts to the initial locations and project through the matrices,
        // so both are brought up to the current frame before a value is applied. Otherwise a
        // second typed value would start from the frame as it was before the first.
        updateHelpersInitialLocations();
        updateMatrices();
        pivotPointCentered_ = isPivotPointCentered();
        if (*key == QStringLiteral("showPivot")) showOrHideCenterHelper();
        else if (*key == QStringLiteral("interpolation")) updateAll();
        else {
            // A typed value that would put a corner at infinity or NaN leaves the frame as it was.
            const auto before = undoCurrentHelpersLocations();
            // False means that the key changed nothing in the frame, so there is nothing to check
            // or put back. The saved list holds the four corners first and the pivot at index 4.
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
    // The base class hears of the change in every case, even without a frame or a key, and only
    // after the frame has been updated.
    KivTransformTool::propertyChanged(key);
}

bool KivFreeTransformTool::applyTypedValue(const QString& key) {
    const KivProperties& p = *properties();
    // Move and scale need both axes. The one that was not typed is read from its property, which
    // holds the number updateProperties last measured.
    const auto value = [&p](const char* k) { return static_cast<double>(p.floatForKey(QLatin1String(k))); };
    if (key == QStringLiteral("rotateAngle")) setRotateAngle(value("rotateAngle"));
    else if (key == QStringLiteral("skewAngle")) setSkewAngle(value("skewAngle"));
    else if (key == QStringLiteral("perspectiveAngle")) {
        // A layer that takes only affine transforms ignores it, as it ignores a perspective drag.
        if (!perspectiveTransformAllowed_) {
            // Writes the measured angle back over the typed one, so the panel does not show a
            // number that the frame does not have.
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
            // Moving a single corner would take an affine-only frame out of its parallelogram, so
            // P1 to P4 are refused there. Row 4, the pivot, does not shape the frame and can still
            // be typed.
            if (i < 4 && !perspectiveTransformAllowed_) {
                updateProperties();
                return false;
            }
            movePointAtIndex(i, CGPointMake(p.floatForKey(kPointKeys[i][0]), p.floatForKey(kPointKeys[i][1])));
            return true;
        }
        // Keys that are only settings, such as mode or scaleRatio, end here and leave the frame
        // alone.
        return false;
    }
    return true;
}
