/*
 * Defines the pencil's options and adapts them when a brush is chosen: setBrush first takes
 * settings from the brush, then leaves the brush itself to KivFreehandTool.
 */
#include "engine/tools/KivPencilTool.h"

#include "engine/tools/KivToolOptions.h"

#include "engine/properties/KivProperties.h"

const KivToolClass& KivPencilTool::itemClass() {
    static const KivToolClass c(
        QStringLiteral("KivPencilTool"),
        [] { return std::static_pointer_cast<KivPresetItem>(KivPresetItem::make<KivPencilTool>()); },
        &KivFreehandTool::itemClass(), static_cast<qint64>(KivToolType::Pencil), QStringLiteral("pencil"));
    return c;
}

void KivPencilTool::setBrush(const std::shared_ptr<KivPresetItem>& brush) {
    // The brush is dereferenced here, so null skips this step, yet it still reaches the parent's
    // setBrush.
    if (brush) autosetFlowAndOpacityFromBrush(*brush);
    KivFreehandTool::setBrush(brush);
}

void KivPencilTool::buildProperties() {
    KivFreehandTool::buildProperties();
    KivAddToolOptions(*properties(),
                      {{"opacity", "Opacity", KivToolOption::Percent, 0, 1, 1, 0.05f},
                       {"blending", "Blend Mode", KivToolOption::Choice, 1, 28, 1, 0, "layerBlendingsContainer"}});
}
