/*
 * Builds the option row for the pattern fill tool. The preset and library buttons share the
 * "pattern" key, and the sliders and the switch are added under string keys. Cancel and Done
 * differ: they are added to the view after the stretch and name member functions of the tool.
 */
#include "app/panels/options/MVPatternFillToolController.h"

#include "app/panels/options/MVToolOptionsStrip.h"
#include "app/panels/options/MVToolbarPatternButton.h"
#include "engine/tools/KivPatternFillTool.h"

QWidget* MVPatternFillToolController::loadView() {
    MVToolOptionsStrip strip(new QWidget());
    strip.addPresetButton(new MVToolbarPatternButton(strip.view()), QStringLiteral("pattern"));
    strip.addLibraryButton(QStringLiteral("pattern"));
    strip.addSlider(QStringLiteral("opacity"), QStringLiteral("Opacity"));
    strip.addSlider(QStringLiteral("scale"), QStringLiteral("Scale"));
    strip.addSwitch(QStringLiteral("lockTransparency"), QStringLiteral("Lock Transparency"));
    strip.addStretch();
    addCommandButton(strip.view(), QStringLiteral("Cancel"), &KivPatternFillTool::cancel);
    addCommandButton(strip.view(), QStringLiteral("Done"), &KivPatternFillTool::done);
    return strip.view();
}
