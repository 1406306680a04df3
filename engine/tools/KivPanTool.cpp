/*
 * Supplies the pan tool's part of the shared navigation code: its button list and its canvas
 * calls.
 */
#include "engine/tools/KivPanTool.h"

#include "engine/document/KivCanvas.h"

const KivToolClass& KivPanTool::itemClass() {
    static const KivToolClass c(
        QStringLiteral("KivPanTool"),
        [] { return std::static_pointer_cast<KivPresetItem>(KivPresetItem::make<KivPanTool>()); },
        &KivNavigationTool::itemClass(), static_cast<qint64>(KivToolType::Pan), QStringLiteral("pan"));
    return c;
}

QStringList KivPanTool::actionNames() const {
    // This list both builds the panel and limits what performAction accepts, so a new button needs
    // its name here and a branch there.
    return {QStringLiteral("zoomTo100Percent"), QStringLiteral("zoomToFit"), QStringLiteral("zoomToPrintSize")};
}

void KivPanTool::moveCanvas(KivCanvas& canvas, const KivEvent& event) { canvas.offsetWithKivEvent(event); }

void KivPanTool::doubleTapCanvas(KivCanvas& canvas) { canvas.scaleToFit(); }

// Going through performAction keeps the name check and the test for an active canvas.
void KivPanTool::zoomTo100Percent() { performAction(QStringLiteral("zoomTo100Percent")); }

void KivPanTool::zoomToFit() { performAction(QStringLiteral("zoomToFit")); }

void KivPanTool::zoomToPrintSize() { performAction(QStringLiteral("zoomToPrintSize")); }
