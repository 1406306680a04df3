/*
 * Fills a page with three titled sections of rows, each tied to a brush property by its key. The
 * page itself names no enabling switch, so hiddenSections answers an empty list and its sections
 * stay in view.
 */
#include "app/panels/presets/MVBrushOthersController.h"

// A derived page that passes NoRows skips this constructor and begins with an empty table and no
// object name from here.
MVBrushOthersController::MVBrushOthersController(QWidget* parent) : MVBrushPageController(parent) {
    setObjectName(QStringLiteral("MVBrushOthersController"));
    using K = RowKind;
    // A row that names no kind is a slider, so the first four here are sliders and the last three
    // switches.
    addRows(QStringLiteral("Wet Paint"), {{QStringLiteral("wetness"), QStringLiteral("Wetness")},
                                          {QStringLiteral("paintAmount"), QStringLiteral("Paint Amount")},
                                          {QStringLiteral("paintLoadAmount"), QStringLiteral("Paint Load")},
                                          {QStringLiteral("paintDuration"), QStringLiteral("Paint Duration")},
                                          {QStringLiteral("velocityBasedWetness"), QStringLiteral("Velocity Based"), K::Switch},
                                          {QStringLiteral("paintAutoload"), QStringLiteral("Autoload"), K::Switch},
                                          {QStringLiteral("brushAutoclean"), QStringLiteral("Autoclean"), K::Switch}});
    addRows(QStringLiteral("Autoset"), {{QStringLiteral("autosetFlow"), QStringLiteral("Flow")},
                                        {QStringLiteral("autosetOpacity"), QStringLiteral("Opacity")},
                                        {QStringLiteral("autosetBlending"), QStringLiteral("Blending"), K::Option}});
    addRows(QStringLiteral("Smudging"),
            {{QStringLiteral("smudgeWithoutSpacing"), QStringLiteral("Smudge Without Spacing"), K::Switch}});
}
