/*
 * Adds opacity, flow and blend mode to what the freehand tool offers, and takes flow and opacity
 * over from a newly set brush.
 */
#include "engine/tools/KivPaintTool.h"

#include "engine/tools/KivToolOptions.h"

#include "engine/properties/KivProperties.h"

const KivToolClass& KivPaintTool::itemClass() {
    static const KivToolClass c(
        QStringLiteral("KivPaintTool"),
        [] { return std::static_pointer_cast<KivPresetItem>(KivPresetItem::make<KivPaintTool>()); },
        &KivFreehandTool::itemClass(), static_cast<qint64>(KivToolType::Paint), QStringLiteral("paint"));
    return c;
}

void KivPaintTool::setBrush(const std::shared_ptr<KivPresetItem>& brush) {
    // A null brush leaves the tool's flow and opacity as they were, but still reaches the base
    // class.
    if (brush) autosetFlowAndOpacityFromBrush(*brush);
    KivFreehandTool::setBrush(brush);
}

void KivPaintTool::buildProperties() {
    // The base options go in first, so these three follow them.
    KivFreehandTool::buildProperties();
    KivAddToolOptions(*properties(),
                      {{"opacity", "Opacity", KivToolOption::Percent, 0.01f, 1, 1, 0.01f},
                       {"flow", "Flow", KivToolOption::Percent, 0.01f, 1, 1, 0.01f},
                       {"blending", "Blend Mode", KivToolOption::Choice, 1, 28, 1, 0, "layerBlendingsContainer"}});
}
