/*
 * Sets the wet paint drawable to smudge-only before each parameter update and takes the flow from
 * a newly chosen brush. The rest of the stroke handling is left to the freehand tool.
 */
#include "engine/tools/KivSmudgeTool.h"

#include "engine/tools/KivStrokeToolDrawable.h"
#include "engine/tools/KivToolOptions.h"

#include "engine/brush/KivBrushInterface.h"
#include "engine/brush/KivBrushKeys.h"
#include "engine/brush/KivWetPaintDrawable.h"
#include "engine/properties/KivProperties.h"

const KivToolClass& KivSmudgeTool::itemClass() {
    static const KivToolClass c(
        QStringLiteral("KivSmudgeTool"),
        [] { return std::static_pointer_cast<KivPresetItem>(KivPresetItem::make<KivSmudgeTool>()); },
        &KivFreehandTool::itemClass(), static_cast<qint64>(KivToolType::Smudge), QStringLiteral("smudge"));
    return c;
}

// False without a brush, for a brush that is not a KivBrushInterface, or for one without
// properties.
bool KivSmudgeTool::forceSinglePixelSpacing() const {
    const auto tipped = std::dynamic_pointer_cast<KivBrushInterface>(brush());
    const auto properties = tipped ? tipped->brushProperties() : nullptr;
    return properties && properties->boolForKey(KivBrushKey::smudgeWithoutSpacing);
}

void KivSmudgeTool::setBrush(const std::shared_ptr<KivPresetItem>& brush) {
    // Runs before the base class stores the brush; clearing the brush with null leaves flow and
    // opacity alone.
    if (brush) autosetFlowAndOpacityFromBrush(*brush);
    KivFreehandTool::setBrush(brush);
}

void KivSmudgeTool::buildProperties() {
    KivFreehandTool::buildProperties();
    KivAddToolOptions(*properties(), {{"flow", "Flow", KivToolOption::Percent, 0.01f, 1, 1, 0.01f}});
}

void KivSmudgeTool::updateParametersOfDrawable(KivToolDrawable& drawable) {
    // Any other kind of drawable gives null here and gets just the freehand parameters.
    if (auto* wet = dynamic_cast<KivWetPaintDrawable*>(KivStrokeToolDrawable::strokeDrawableOf(drawable)))
        wet->setSmudgeOnly(true);
    KivFreehandTool::updateParametersOfDrawable(drawable);
}
