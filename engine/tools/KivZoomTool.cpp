/*
 * Passes drags to the canvas's magnification and offers three zoom levels as named actions, which
 * the public zoom methods trigger through performAction.
 */
#include "engine/tools/KivZoomTool.h"

#include "engine/document/KivCanvas.h"

const KivToolClass& KivZoomTool::itemClass() {
    static const KivToolClass c(
        QStringLiteral("KivZoomTool"),
        [] { return std::static_pointer_cast<KivPresetItem>(KivPresetItem::make<KivZoomTool>()); },
        &KivNavigationTool::itemClass(), static_cast<qint64>(KivToolType::Zoom), QStringLiteral("zoom"));
    return c;
}

// Each name is repeated in one of the zoom methods below, so renaming an action means changing
// both places.
QStringList KivZoomTool::actionNames() const {
    return {QStringLiteral("zoomTo100Percent"), QStringLiteral("zoomToFit"), QStringLiteral("zoomToPrintSize")};
}

void KivZoomTool::moveCanvas(KivCanvas& canvas, const KivEvent& event) { canvas.magnifyWithKivEvent(event); }

// A scale of 1.0 is 100 %.
void KivZoomTool::doubleTapCanvas(KivCanvas& canvas) { canvas.scaleTo(1.0f); }

void KivZoomTool::zoomTo100Percent() { performAction(QStringLiteral("zoomTo100Percent")); }

void KivZoomTool::zoomToFit() { performAction(QStringLiteral("zoomToFit")); }

void KivZoomTool::zoomToPrintSize() { performAction(QStringLiteral("zoomToPrintSize")); }
