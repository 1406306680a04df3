/*
 * Builds the rows for brush dynamics and leaves their binding and behaviour to the base classes.
 * Each row is a property key, a title and, where given, a kind. The first section holds the
 * enabling switch and the five after it hold the settings it governs, so the order of the
 * addRows() calls must match the section numbers listed in the header.
 */
#include "app/panels/presets/MVBrushDynamicsController.h"

// The NoRows constructor of the base is chosen because the numbers 1 to 5 in
// sectionsHiddenWhileDisabled() fit only if the switch row below becomes section 0.
MVBrushDynamicsController::MVBrushDynamicsController(QWidget* parent) : MVBrushOthersController(NoRows{}, parent) {
    setObjectName(QStringLiteral("MVBrushDynamicsController"));
    using K = RowKind;
    // Section 0 is not in the hidden list, so the switch stays reachable while dynamics are off.
    addRows({}, {{QStringLiteral("dynamicsEnabled"), QStringLiteral("Dynamics"), K::Switch}});
    addRows(QStringLiteral("Size"), {{QStringLiteral("dynamicsSize"), QStringLiteral("Size"), K::Option},
                                     {QStringLiteral("dynamicsSizeStylus"), QStringLiteral("Size Stylus"), K::Option},
                                     {QStringLiteral("dynamicsMinScale"), QStringLiteral("Min Scale")},
                                     {QStringLiteral("dynamicsSizeFade"), QStringLiteral("Fade")},
                                     {QStringLiteral("dynamicsStylusTiltEffect"), QStringLiteral("Tilt Effect")}});
    // Several sections have a row titled "Fade"; the key tells them apart, here
    // dynamicsOpacityFade.
    addRows(QStringLiteral("Opacity"), {{QStringLiteral("dynamicsOpacity"), QStringLiteral("Opacity"), K::Option},
                                        {QStringLiteral("dynamicsOpacityStylus"), QStringLiteral("Opacity Stylus"), K::Option},
                                        {QStringLiteral("dynamicsMinOpacity"), QStringLiteral("Min Opacity")},
                                        {QStringLiteral("dynamicsOpacityFade"), QStringLiteral("Fade")}});
    addRows(QStringLiteral("Flow"), {{QStringLiteral("dynamicsFlow"), QStringLiteral("Flow"), K::Option},
                                     {QStringLiteral("dynamicsFlowStylus"), QStringLiteral("Flow Stylus"), K::Option},
                                     {QStringLiteral("dynamicsMinFlow"), QStringLiteral("Min Flow")},
                                     {QStringLiteral("dynamicsFlowFade"), QStringLiteral("Fade")}});
    // Section 4 joins two properties: scatter has a minimum row, angle has none.
    addRows(QStringLiteral("Angle and Scatter"),
            {{QStringLiteral("dynamicsAngle"), QStringLiteral("Angle"), K::Option},
             {QStringLiteral("dynamicsAngleStylus"), QStringLiteral("Angle Stylus"), K::Option},
             {QStringLiteral("dynamicsScatter"), QStringLiteral("Scatter"), K::Option},
             {QStringLiteral("dynamicsScatterStylus"), QStringLiteral("Scatter Stylus"), K::Option},
             {QStringLiteral("dynamicsMinScatter"), QStringLiteral("Min Scatter")}});
    // Section 5 is the last one hidden with the switch off. A further section would stay visible
    // until 6 is added to sectionsHiddenWhileDisabled().
    addRows(QStringLiteral("Pattern and Color"),
            {{QStringLiteral("dynamicsPatternOpacity"), QStringLiteral("Pattern Opacity"), K::Option},
             {QStringLiteral("dynamicsPatternOpacityStylus"), QStringLiteral("Pattern Stylus"), K::Option},
             {QStringLiteral("dynamicsMinPatternOpacity"), QStringLiteral("Min Pattern Opacity")},
             {QStringLiteral("dynamicsColor"), QStringLiteral("Color"), K::Option},
             {QStringLiteral("dynamicsColorStylus"), QStringLiteral("Color Stylus"), K::Option}});
}
