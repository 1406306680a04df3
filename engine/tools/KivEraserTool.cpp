/*
 * Defines the eraser as a freehand tool with its own preset class and three options added to those
 * of its base. Choosing a brush sets flow and opacity from it before the base takes it.
 */
#include "engine/tools/KivEraserTool.h"

#include "engine/tools/KivToolOptions.h"

#include "engine/properties/KivProperties.h"

const KivToolClass& KivEraserTool::itemClass() {
    static const KivToolClass c(
        QStringLiteral("KivEraserTool"),
        [] { return std::static_pointer_cast<KivPresetItem>(KivPresetItem::make<KivEraserTool>()); },
        &KivFreehandTool::itemClass(), static_cast<qint64>(KivToolType::Eraser), QStringLiteral("eraser"));
    return c;
}

void KivEraserTool::setBrush(const std::shared_ptr<KivPresetItem>& brush) {
    // A null brush skips this step but still reaches the base.
    if (brush) autosetFlowAndOpacityFromBrush(*brush);
    KivFreehandTool::setBrush(brush);
}

bool KivEraserTool::hardEdge() const {
    const auto& own = properties();
    // Without properties the edge counts as soft.
    return own && own->boolForKey(QStringLiteral("hardEdges"));
}

void KivEraserTool::buildProperties() {
    // The base goes first, because properties() is dereferenced right after.
    KivFreehandTool::buildProperties();
    KivAddToolOptions(*properties(),
                      {{"opacity", "Opacity", KivToolOption::Percent, 0.01f, 1, 1, 0.05f, nullptr, false},
                       {"flow", "Flow", KivToolOption::Percent, 0.01f, 1, 1, 0.05f, nullptr, false},
                       {"hardEdges", "Hard Edges", KivToolOption::Choice, 0, 1, 0, 0, nullptr, false}});
}
