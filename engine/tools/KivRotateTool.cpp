/*
 * Maps navigation gestures to canvas rotation: a drag turns the canvas and a double tap resets it
 * directly, while resetRotation() takes the route of a named action.
 */
#include "engine/tools/KivRotateTool.h"

#include "engine/document/KivCanvas.h"

const KivToolClass& KivRotateTool::itemClass() {
    static const KivToolClass c(
        QStringLiteral("KivRotateTool"),
        [] { return std::static_pointer_cast<KivPresetItem>(KivPresetItem::make<KivRotateTool>()); },
        &KivNavigationTool::itemClass(), static_cast<qint64>(KivToolType::Rotate), QStringLiteral("rotate"));
    return c;
}

QStringList KivRotateTool::actionNames() const { return {QStringLiteral("resetRotation")}; }

void KivRotateTool::moveCanvas(KivCanvas& canvas, const KivEvent& event) { canvas.rotateWithKivEvent(event); }

void KivRotateTool::doubleTapCanvas(KivCanvas& canvas) { canvas.resetRotation(); }

// The name matches the entry in actionNames, so both strings must change together.
void KivRotateTool::resetRotation() { performAction(QStringLiteral("resetRotation")); }
