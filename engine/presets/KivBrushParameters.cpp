/*
 * Turns a table of plain rows into the properties of a brush. Small helpers, one per kind of
 * parameter, fill in a row's factor, unit and step, and with() adds what a single row needs beyond
 * its kind. The table holds no property objects and refers to option lists by name.
 * declareBrushParameters builds it afresh on each call, walks it from top to bottom and adds one
 * property per row to the given set, so the order of the rows is the order of declaration.
 */
#include "engine/presets/KivBrushParameters.h"

#include "engine/properties/KivCurvature.h"
#include "engine/properties/KivPresetManager.h"
#include "engine/properties/KivProperties.h"
#include "engine/properties/KivProperty.h"
#include "engine/properties/KivUnitProcessor.h"

#include <optional>

namespace {

constexpr float kPi = 3.1415927f;
// 180/π: angles are held in radians and shown in degrees, so the upper limit kPi appears as 180.
constexpr float kDegreesPerRadian = 57.29578f;
// The step of an angle in radians, since steps are given in the unit of the held value: 5 /
// 57.29578 = 0.0872665.
constexpr float kFiveDegrees = 0.08726646f;

// One parameter's settings beyond the start values of a new property.
struct Parameter {
    // Refers to the caller's string and does not copy it. The string must outlive the row, so a
    // temporary passed to one of the helpers would leave a dangling reference in the finished
    // table.
    const QString& key;
    const char* title;
    // In held units, before the factor: a default of 0.25 with factor 100 is shown as 25 percent.
    float min, max, defaultValue;
    float factor;
    KivUnit unit;
    // Also in held units: 0.01 moves a percentage by one point, the 0.05 of "Flow 2" by five.
    float step;
    const char* disabledString = nullptr;         // shown at the minimum
    const char* optionList = nullptr;             // the preset manager's accessor name
    // The type number for KivCurvature::initWithType. It is optional so that a row without one
    // skips setCurvature, whatever numbers the types have.
    std::optional<qint64> curvature = std::nullopt;
    int decimalPlaces = 0;
    bool saved = true;
    const char* toolTip = nullptr;
    bool length = false;                          // a length that may be shown in other units
};

// The kinds of parameter: their factor, unit and step.
Parameter switchParameter(const QString& key, const char* title, float defaultValue = 0) {
    // The values here and in the other helpers are matched to Parameter's members by position. A
    // member inserted before `step` would shift them, so new members belong at the end with a
    // default.
    return {key, title, 0, 1, defaultValue, 1, KivUnitNone, 0.01f};
}

// The value is the number of an entry, counted from 1 in the rows below. `list` is just a name
// here; declareBrushParameters looks the container up.
Parameter option(const QString& key, const char* title, float min, float max, float defaultValue, const char* list) {
    Parameter p{key, title, min, max, defaultValue, 1, KivUnitNone, 0.01f};
    p.optionList = list;
    return p;
}

// Held as a fraction where 1 is 100 percent, so the range 0 to 10 of "Spacing" is shown as 0 to
// 1000 percent.
Parameter percent(const QString& key, const char* title, float min, float max, float defaultValue,
                  float step = 0.01f) {
    return {key, title, min, max, defaultValue, 100, KivUnitPercent, step};
}

// Whole numbers come from the step of 1 alone: the value stays a float and nothing here rounds it.
Parameter integer(const QString& key, const char* title, float min, float max, float defaultValue,
                  KivUnit unit = KivUnitNone) {
    return {key, title, min, max, defaultValue, 1, unit, 1};
}

// A half turn is the full range, shown as 0.00 to 180.00 degrees in steps of five.
Parameter angle(const QString& key, const char* title) {
    Parameter p{key, title, 0, kPi, 0, kDegreesPerRadian, KivUnitDegree, kFiveDegrees};
    p.decimalPlaces = 2;
    return p;
}

// Takes the row by value, changes that copy and hands it back, so a row with extra settings can
// still be written inside the initializer list. The change is a plain function pointer, so the
// lambdas passed in cannot capture anything.
Parameter with(Parameter p, void (*change)(Parameter&)) {
    change(p);
    return p;
}

// The comments in the list count the rows. A row inserted in the middle changes the declaration
// order and puts the numbers after it out of step; the total is also stated in the header.
std::vector<Parameter> parameters() {
    using namespace KivBrushKey;
    // Shared by the size, opacity, flow, scatter, pattern opacity and colour rows. The angle rows
    // have lists of their own; for finger input that also means a range to 8 instead of 6.
    constexpr const char* sizeStylus = "dynamicsSizeStylusContainer";
    constexpr const char* sizeFinger = "dynamicsSizeContainer";
    return {
        // 1 to 10: tip, spacing and drawing; autoset.
        with(option(stampType, "Stamp Type", 1, 3, 1, "stampTypesContainer"), [](Parameter& p) { p.saved = false; }),
        with(percent(spacing, "Spacing", 0, 10, 0.25f),
             [](Parameter& p) { p.disabledString = "1 Pixel", p.curvature = KivCurvature::Spacing; }),
        with(integer(smoothing, "Smoothing", 0, 100, 0), [](Parameter& p) { p.disabledString = "Disabled"; }),
        option(drawingMode, "Drawing Mode", 1, 5, 1, "drawingModesPresetContainer"),
        switchParameter(preferOpacitySlider, "Prefer Opacity Slider"),
        switchParameter(airbrush, "Airbrush"),
        with(percent(autosetFlow, "Autoset Flow", 0, 1, 0), [](Parameter& p) { p.disabledString = "Disabled"; }),
        with(percent(autosetOpacity, "Autoset Opacity", 0, 1, 0), [](Parameter& p) { p.disabledString = "Disabled"; }),
        with(option(autosetBlending, "Autoset Blending", 1, 31, 1, "brushAutosetBlendingsContainer"),
             [](Parameter& p) { p.toolTip = "Autoset Blending"; }),
        with(integer(maxSize, "Max Size", 1, 4000, 4000, KivUnitPixel),
             [](Parameter& p) { p.curvature = KivCurvature::BrushSize, p.length = true, p.toolTip = "Max Brush Size"; }),
        // 11 to 20: second tip.
        with(percent(auxSpacing, "Aux Spacing", 0, 10, 0.25f),
             [](Parameter& p) { p.disabledString = "1 Pixel", p.curvature = KivCurvature::Spacing; }),
        switchParameter(auxKeepSizeRatio, "Aux Keep Ratio", 1),
        Parameter{auxSizeRatio, "Aux Ratio", 0, 1000, 0, 10000, KivUnitNone, 0.01f},
        option(auxBlending, "Second Blending", 1, 30, 4, "auxStampBlendingsPresetContainer"),
        percent(auxFlow, "Flow 2", 0.01f, 1, 1, 0.05f),
        percent(auxScatterX, "Scatter X 2", 0, 10, 0),
        percent(auxScatterY, "Scatter Y 2", 0, 10, 0),
        integer(auxJitterCount, "Jitter Count 2", 1, 10, 1),
        angle(auxJitterAngle, "Jitter Angle 2"),
        switchParameter(auxStampEnabled, "Aux Stamp Enabled"),
        // 21 to 29: texture and wet edges.
        switchParameter(patternEnabled, "Pattern Enabled"),
        switchParameter(patternInvert, "Pattern Invert"),
        percent(patternScale, "Pattern Scale", 0.01f, 10, 1),
        option(patternBlending, "Pattern Blending", 1, 30, 4, "patternBlendingsPresetContainer"),
        percent(patternOpacity, "Pattern Opacity", 0, 1, 1),
        percent(patternBrightness, "Pattern Brightness", -1, 1, 0),
        percent(patternContrast, "Pattern Contrast", -1, 1, 0),
        switchParameter(wet, "Wet"),
        switchParameter(patternEachStroke, "Pattern Each Stroke"),
        // 30 to 45: jitter and colour variation.
        switchParameter(jitterEnabled, "Jitter Enabled"),
        percent(scatterX, "Scatter X", 0, 10, 0),
        percent(scatterY, "Scatter Y", 0, 10, 0),
        integer(jitterCount, "Jitter Count", 1, 10, 1),
        angle(jitterAngle, "Jitter Angle"),
        percent(jitterOpacity, "Jitter Opacity", 0, 1, 0),
        percent(jitterFlow, "Jitter Flow", 0, 1, 0),
        percent(jitterSize, "Jitter Size", 0, 1, 0),
        percent(jitterSqueeze, "Jitter Squeeze", 0, 1, 0),
        switchParameter(jitterFlipX, "Jitter Flip X"),
        switchParameter(jitterFlipY, "Jitter Flip Y"),
        switchParameter(dynamicColorEachStroke, "Color Each Stroke", 1),
        percent(jitterWithColor, "Jitter With Color", 0, 1, 0),
        percent(jitterHue, "Jitter Hue", 0, 1, 0),
        percent(jitterSaturation, "Jitter Saturation", 0, 1, 0),
        percent(jitterLightness, "Jitter Lightness", 0, 1, 0),
        // 46: preview colouring.
        with(switchParameter(showColoredPreview, "showColoredPreview"), [](Parameter& p) { p.saved = false; }),
        // 47 to 53: wet paint.
        percent(wetness, "Wetness", 0, 1, 0.2f),
        percent(paintAmount, "Paint Amount", 0, 1, 0.25f),
        switchParameter(velocityBasedWetness, "Velocity Based Wetness", 1),
        percent(paintLoadAmount, "Paint Load Amount", 0, 1, 0.25f),
        switchParameter(paintAutoload, "Autoload"),
        switchParameter(brushAutoclean, "Autoclean", 1),
        percent(paintDuration, "Paint Duration", 0, 1, 0.8f),
        // 54: smudging.
        switchParameter(smudgeWithoutSpacing, "Smudge Without Spacing"),
        // 55 to 78: dynamics.
        switchParameter(dynamicsEnabled, "Dynamics Enabled"),
        percent(dynamicsMinScale, "Min Scale", 0, 1, 0.1f),
        percent(dynamicsMinScatter, "Min Scatter", 0, 1, 0),
        percent(dynamicsMinPatternOpacity, "Min Pattern Opacity", 0, 1, 0.1f),
        percent(dynamicsStylusTiltEffect, "Size/Scatter Stylus Tilt Effect", 0, 20, 1),
        percent(dynamicsMinFlow, "Min Flow", 0, 1, 0.1f),
        percent(dynamicsMinOpacity, "Min Opacity", 0, 1, 1),
        option(dynamicsSizeStylus, "Dynamics Size Stylus", 1, 13, 1, sizeStylus),
        option(dynamicsOpacityStylus, "Dynamics Opacity Stylus", 1, 13, 1, sizeStylus),
        option(dynamicsFlowStylus, "Dynamics Flow Stylus", 1, 13, 1, sizeStylus),
        option(dynamicsAngleStylus, "Dynamics Angle Stylus", 1, 13, 1, "dynamicsAngleStylusContainer"),
        option(dynamicsScatterStylus, "Dynamics Scatter Stylus", 1, 13, 1, sizeStylus),
        option(dynamicsPatternOpacityStylus, "Dynamics Pattern Opacity Stylus", 1, 13, 1, sizeStylus),
        option(dynamicsColorStylus, "Dynamics Color Stylus", 1, 13, 1, sizeStylus),
        option(dynamicsSize, "Dynamics Size", 1, 6, 1, sizeFinger),
        option(dynamicsOpacity, "Dynamics Opacity", 1, 6, 1, sizeFinger),
        option(dynamicsFlow, "Dynamics Flow", 1, 6, 1, sizeFinger),
        option(dynamicsAngle, "Dynamics Angle", 1, 8, 1, "dynamicsAngleContainer"),
        option(dynamicsScatter, "Dynamics Scatter", 1, 6, 1, sizeFinger),
        option(dynamicsPatternOpacity, "Dynamics Pattern Opacity", 1, 6, 1, sizeFinger),
        option(dynamicsColor, "Dynamics Color", 1, 6, 1, sizeFinger),
        with(integer(dynamicsSizeFade, "Dynamics Size Fade", 0, 10000, 0, KivUnitPixel),
             [](Parameter& p) { p.disabledString = "Disabled"; }),
        with(integer(dynamicsOpacityFade, "Dynamics Opacity Fade", 0, 10000, 0, KivUnitPixel),
             [](Parameter& p) { p.disabledString = "Disabled"; }),
        with(integer(dynamicsFlowFade, "Dynamics Flow Fade", 0, 10000, 0, KivUnitPixel),
             [](Parameter& p) { p.disabledString = "Disabled"; }),
    };
}

}  // namespace

// Settings that a row leaves out are skipped, so the new property keeps its start value for them.
// The decimal places and the save flag are set for every row, from the defaults in Parameter if
// need be.
void declareBrushParameters(KivProperties& properties) {
    const auto manager = KivPresetManager::sharedInstance();
    for (const Parameter& row : parameters()) {
        auto p = KivProperty::property();
        // The table's texts are read as Latin-1, one byte per character, so a title with
        // characters in UTF-8 would come out garbled.
        p->setTitle(QLatin1String(row.title));
        p->setMinimumValue(row.min);
        p->setMaximumValue(row.max);
        p->setDefaultValue(row.defaultValue);
        p->setConversionFactor(row.factor);
        p->setIncrementStep(row.step);
        p->setDefaultUnit(row.unit);
        p->setDisplayUnit(row.unit);
        // Among the rows this applies to "Max Size" alone. The fade distances are in pixels too
        // but get no unit processor.
        if (row.length) p->setUnitProcessor(KivUnitProcessor::initWithType(KivUnitTypeLength));
        if (row.disabledString) p->setDisabledString(QLatin1String(row.disabledString));
        if (row.toolTip) p->setToolTipName(QLatin1String(row.toolTip));
        p->setPxUnitDecimalPlaces(row.decimalPlaces);
        p->setSave(row.saved);
        if (row.optionList) p->setDataObj(manager->containerWithName(QLatin1String(row.optionList)));
        // The curvature is built from the limits read back from the property, so this has to
        // follow setMinimumValue and setMaximumValue. For "Max Size" it spans 1 to 4000.
        if (row.curvature) p->setCurvature(KivCurvature::initWithType(*row.curvature, p->minimumValue(),
                                                                      p->maximumValue()));
        // Added last, so the set receives a property whose settings are complete.
        properties.addProperty(p, row.key);
    }
}
