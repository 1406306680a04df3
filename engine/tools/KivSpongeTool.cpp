/*
 * Adds flow and mode settings to the freehand tool and hands the mode to the sponge drawable
 * whenever the parameters are updated, so a changed mode takes effect at the next update.
 */
#include "engine/tools/KivSpongeTool.h"

#include "engine/tools/KivStrokeToolDrawable.h"
#include "engine/tools/KivToolOptions.h"

#include "engine/brush/KivSpongeDrawable.h"
#include "engine/properties/KivProperties.h"

const KivToolClass& KivSpongeTool::itemClass() {
    static const KivToolClass c(
        QStringLiteral("KivSpongeTool"),
        [] { return std::static_pointer_cast<KivPresetItem>(KivPresetItem::make<KivSpongeTool>()); },
        &KivFreehandTool::itemClass(), static_cast<qint64>(KivToolType::Sponge), QStringLiteral("sponge"));
    return c;
}

void KivSpongeTool::buildProperties() {
    KivFreehandTool::buildProperties();
    // Flow runs from 0.01 to 1 and mode from 1 to 4, the same numbers the drawable receives.
    KivAddToolOptions(*properties(),
                      {{"flow", "Flow", KivToolOption::Percent, 0.01f, 1, 0.3f, 0.01f},
                       {"mode", "Mode", KivToolOption::Choice, 1, 4, 3, 0, "spongeModesContainer"}});
}

void KivSpongeTool::updateParametersOfDrawable(KivToolDrawable& drawable) {
    // Null for a drawable that is not a sponge, which then keeps to the freehand parameters.
    if (auto* sponge = dynamic_cast<KivSpongeDrawable*>(KivStrokeToolDrawable::strokeDrawableOf(drawable)))
        sponge->setSpongeMode(properties()->integerForKey(QStringLiteral("mode")));
    KivFreehandTool::updateParametersOfDrawable(drawable);
}
