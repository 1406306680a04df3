/*
 * Runs the texture page, where one switch shows or hides the nine rows of section 1, and keeps
 * that switch and the brush's pattern in step both ways. Switching on without a pattern installs
 * one in enablingSwitchChanged; a pattern replaced or removed comes back through
 * presetItemChanged, which writes the switch.
 */
#include "app/panels/presets/MVBrushPatternController.h"

#include "app/panels/presets/MVGenericPresetCell.h"
#include "app/panels/presets/MVGenericPresetStandaloneController.h"
#include "engine/presets/KivBrushPresetItem.h"
#include "engine/presets/KivPatternPresetItem.h"
#include "engine/properties/KivProperties.h"

MVBrushPatternController::MVBrushPatternController(QWidget* parent) : MVBrushPageController(parent) {
    setObjectName(QStringLiteral("MVBrushPatternController"));
    using K = RowKind;
    addRows({}, {{QStringLiteral("patternEnabled"), QStringLiteral("Pattern"), K::Switch}});
    addRows(QStringLiteral("Texture"), {{QStringLiteral("pattern"), QStringLiteral("Pattern"), K::Pattern},
                                        {QStringLiteral("patternEachStroke"), QStringLiteral("Each Stroke"), K::Switch},
                                        {QStringLiteral("patternInvert"), QStringLiteral("Invert"), K::Switch},
                                        {QStringLiteral("patternScale"), QStringLiteral("Scale")},
                                        {QStringLiteral("patternBlending"), QStringLiteral("Blending"), K::Option},
                                        {QStringLiteral("patternOpacity"), QStringLiteral("Opacity")},
                                        {QStringLiteral("patternBrightness"), QStringLiteral("Brightness")},
                                        {QStringLiteral("patternContrast"), QStringLiteral("Contrast")},
                                        {QStringLiteral("wet"), QStringLiteral("Wet Edges"), K::Switch}});
    patternCell_ = dynamic_cast<MVGenericPresetCell*>(cellForKey(QStringLiteral("pattern")));
}

void MVBrushPatternController::enablingSwitchChanged(bool on) {
    if (on && brush() && !brush()->pattern()) {
        // The engine never sees a pattern switched on without its pattern.
        brush()->setPattern(KivPatternPresetItem::defaultPattern());
        // patternBlending and wet are not in this list, so the brush keeps the values it had for
        // them.
        const auto& properties = brush()->properties();
        properties->setBool(false, QStringLiteral("patternEachStroke"));
        properties->setBool(false, QStringLiteral("patternInvert"));
        properties->setFloat(1, QStringLiteral("patternScale"));
        properties->setFloat(0, QStringLiteral("patternBrightness"));
        properties->setFloat(0, QStringLiteral("patternContrast"));
        properties->setFloat(1, QStringLiteral("patternOpacity"));
    }
    // Comes last so that the cells are bound once the pattern and its settings are in place. The
    // base method is not called, so this line has to do its work.
    configure();
}

void MVBrushPatternController::presetItemChanged(const QVariantMap& change) {
    // Passing this test also means that brush() is set, which the next line relies on.
    if (!isObjectChangeOfBrush(change, QStringLiteral("pattern"))) return;
    // A null pattern writes false, another writes true. After false, the reload makes
    // hiddenSections answer {1} and the texture rows go.
    brush()->properties()->setBool(brush()->pattern() != nullptr, QStringLiteral("patternEnabled"));
    reloadData();
}
