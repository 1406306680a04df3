/*
 * Sets up the dodge tool's class record and settings, and passes the chosen tonal range to the
 * drawable that paints the stroke. The "mode" property is read again on every parameter update.
 */
#include "engine/tools/KivDodgeTool.h"

#include "engine/tools/KivStrokeToolDrawable.h"
#include "engine/tools/KivToolOptions.h"

#include "engine/brush/KivDodgeBurnDrawable.h"
#include "engine/properties/KivProperties.h"

const KivToolClass& KivDodgeTool::itemClass() {
    static const KivToolClass c(
        QStringLiteral("KivDodgeTool"),
        [] { return std::static_pointer_cast<KivPresetItem>(KivPresetItem::make<KivDodgeTool>()); },
        &KivFreehandTool::itemClass(), static_cast<qint64>(KivToolType::Dodge), QStringLiteral("dodge"));
    return c;
}

void KivDodgeTool::buildProperties() {
    KivFreehandTool::buildProperties();
    KivAddToolOptions(*properties(),
                      {{"flow", "Flow", KivToolOption::Percent, 0.01f, 1, 0.2f, 0.01f},
                       {"mode", "Range", KivToolOption::Choice, 1, 4, 2, 0, "toneRangesContainer"}});
}

void KivDodgeTool::updateParametersOfDrawable(KivToolDrawable& drawable) {
    const int range = properties()->integerForKey(QStringLiteral("mode"));
    auto* tonal = dynamic_cast<KivDodgeBurnDrawable*>(KivStrokeToolDrawable::strokeDrawableOf(drawable));
    // A drawable of another kind casts to null and is passed over; a range outside 1 to 4 leaves
    // the drawable's current mode as it was.
    if (tonal && range >= 1 && range <= 4) tonal->setAdjustMode(range);
    KivFreehandTool::updateParametersOfDrawable(drawable);
}
