/*
 * Registers the burn tool and passes its tonal range on to the dodge and burn drawable. The range
 * is shifted into the drawable's burn modes first, then the freehand base copies the common
 * settings.
 */
#include "engine/tools/KivBurnTool.h"

#include "engine/tools/KivStrokeToolDrawable.h"
#include "engine/tools/KivToolOptions.h"

#include "engine/brush/KivDodgeBurnDrawable.h"
#include "engine/properties/KivProperties.h"

const KivToolClass& KivBurnTool::itemClass() {
    static const KivToolClass c(
        QStringLiteral("KivBurnTool"),
        [] { return std::static_pointer_cast<KivPresetItem>(KivPresetItem::make<KivBurnTool>()); },
        &KivFreehandTool::itemClass(), static_cast<qint64>(KivToolType::Burn), QStringLiteral("burn"));
    return c;
}

void KivBurnTool::buildProperties() {
    KivFreehandTool::buildProperties();
    // The range choice runs from 1 to 4, the same limits updateParametersOfDrawable checks; change
    // the two together.
    KivAddToolOptions(*properties(),
                      {{"flow", "Flow", KivToolOption::Percent, 0.01f, 1, 0.5f, 0.01f},
                       {"mode", "Range", KivToolOption::Choice, 1, 4, 2, 0, "toneRangesContainer"}});
}

void KivBurnTool::updateParametersOfDrawable(KivToolDrawable& drawable) {
    const int range = properties()->integerForKey(QStringLiteral("mode"));
    auto* tonal = dynamic_cast<KivDodgeBurnDrawable*>(KivStrokeToolDrawable::strokeDrawableOf(drawable));
    // Range 1 becomes mode 5, 2 becomes 6 and 4 becomes 8. A value outside 1 to 4 leaves the
    // drawable's mode as it was.
    if (tonal && range >= 1 && range <= 4) tonal->setAdjustMode(range + 4);
    KivFreehandTool::updateParametersOfDrawable(drawable);
}
