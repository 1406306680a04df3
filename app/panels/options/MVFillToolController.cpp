/*
 * Lays out the opacity slider and the transparency switch, then a stretch that pushes Cancel and
 * Done to the far end. Those two are tied directly to the fill tool's cancel and done methods.
 */
#include "app/panels/options/MVFillToolController.h"

#include "app/panels/options/MVToolOptionsStrip.h"
#include "engine/tools/KivFillTool.h"

QWidget* MVFillToolController::loadView() {
    MVToolOptionsStrip strip(new QWidget());
    strip.addSlider(QStringLiteral("opacity"), QStringLiteral("Opacity"));
    strip.addSwitch(QStringLiteral("lockTransparency"), QStringLiteral("Lock Transparency"));
    strip.addStretch();
    addCommandButton(strip.view(), QStringLiteral("Cancel"), &KivFillTool::cancel);
    addCommandButton(strip.view(), QStringLiteral("Done"), &KivFillTool::done);
    return strip.view();
}
