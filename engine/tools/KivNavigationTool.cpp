/*
 * Turns the samples, double taps and panel buttons of the view-moving tools into calls on the
 * active canvas. The canvas is looked up afresh for each one, so nothing here outlives a document
 * switch.
 */
#include "engine/tools/KivNavigationTool.h"

#include "engine/document/KivCanvas.h"
#include "engine/properties/KivProperties.h"
#include "engine/tools/KivToolDocument.h"

const KivToolClass& KivNavigationTool::itemClass() {
    // The null stands where concrete tools pass their maker: this class has pure virtuals and
    // cannot be built.
    static const KivToolClass c(QStringLiteral("KivNavigationTool"), nullptr, &KivTool::itemClass(), 0);
    return c;
}

void KivNavigationTool::relay(const std::shared_ptr<KivEvent>& event) {
    const auto canvas = KivToolDocument::activeCanvas();
    if (canvas && event) moveCanvas(*canvas, *event);
}

bool KivNavigationTool::doubleTapAction() {
    if (const auto canvas = KivToolDocument::activeCanvas()) doubleTapCanvas(*canvas);
    return true;
}

void KivNavigationTool::performAction(const QString& actionName) {
    // Names outside the tool's own list stop here, so "resetRotation" sent to the pan tool does
    // nothing.
    if (!actionNames().contains(actionName)) return;
    const auto canvas = KivToolDocument::activeCanvas();
    if (!canvas) return;
    if (actionName == QLatin1String("zoomTo100Percent")) {
        canvas->scaleTo(1.0f);
    } else if (actionName == QLatin1String("zoomToFit")) {
        canvas->scaleToFit();
    } else if (actionName == QLatin1String("zoomToPrintSize")) {
        canvas->scaleToPrintSize();
    } else if (actionName == QLatin1String("resetRotation")) {
        canvas->resetRotation();
    }
}

void KivNavigationTool::buildProperties() {
    // shared_from_this() needs a shared owner, so this cannot run from a constructor.
    const std::weak_ptr<KivActionTarget> target = std::dynamic_pointer_cast<KivActionTarget>(shared_from_this());
    for (const QString& action : actionNames()) properties()->addAction(action, target);
}
