/*
 * Lays out the jitter page as six sections of rows, each row's key naming the brush property its
 * cell shows. The constructor starts from an empty table and only adds rows. Binding them, and
 * hiding sections by the key and numbers given in the header, is left to MVBrushPageController.
 */
#include "app/panels/presets/MVBrushJitterController.h"

#include "app/panels/presets/MVColorEditorRootController.h"
#include "app/panels/presets/MVColorPresetCell.h"

// NoRows picks the base constructor that adds nothing; the public one would put three other
// sections ahead of these and shift their numbers.
MVBrushJitterController::MVBrushJitterController(QWidget* parent) : MVBrushOthersController(NoRows{}, parent) {
    setObjectName(QStringLiteral("MVBrushJitterController"));
    using K = RowKind;
    // This switch must stay alone in section 0. The header hides sections 1 to 5 by number, so
    // adding or moving a section here means changing that list too.
    addRows({}, {{QStringLiteral("jitterEnabled"), QStringLiteral("Jitter"), K::Switch}});
    addRows(QStringLiteral("Scatter"), {{QStringLiteral("scatterX"), QStringLiteral("Scatter X")},
                                        {QStringLiteral("scatterY"), QStringLiteral("Scatter Y")}});
    addRows(QStringLiteral("Count"), {{QStringLiteral("jitterCount"), QStringLiteral("Count")},
                                      {QStringLiteral("jitterAngle"), QStringLiteral("Angle")}});
    addRows(QStringLiteral("Variation"), {{QStringLiteral("jitterOpacity"), QStringLiteral("Opacity")},
                                          {QStringLiteral("jitterFlow"), QStringLiteral("Flow")},
                                          {QStringLiteral("jitterSize"), QStringLiteral("Size")},
                                          {QStringLiteral("jitterSqueeze"), QStringLiteral("Squeeze")}});
    addRows(QStringLiteral("Flip"), {{QStringLiteral("jitterFlipX"), QStringLiteral("Flip X"), K::Switch},
                                     {QStringLiteral("jitterFlipY"), QStringLiteral("Flip Y"), K::Switch}});
    addRows(QStringLiteral("Color"), {{QStringLiteral("dynamicColor"), QStringLiteral("Color"), K::Color},
                                      {QStringLiteral("dynamicColorEachStroke"), QStringLiteral("Each Stroke"), K::Switch},
                                      {QStringLiteral("jitterWithColor"), QStringLiteral("With Color")},
                                      {QStringLiteral("jitterHue"), QStringLiteral("Hue")},
                                      {QStringLiteral("jitterSaturation"), QStringLiteral("Saturation")},
                                      {QStringLiteral("jitterLightness"), QStringLiteral("Lightness")}});
    // Finds the row by key, so it has to follow the addRows call that makes it. A different key or
    // row kind would leave swatch_ null.
    swatch_ = dynamic_cast<MVColorPresetCell*>(cellForKey(QStringLiteral("dynamicColor")));
}
