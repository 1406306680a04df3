/*
 * Fills a strip with a gradient button, a library button and controls keyed by property name,
 * closed by a stretch. The strip has to exist first, because the gradient button is constructed
 * with its view. The preset and library buttons share the key "gradient".
 */
#include "app/panels/options/MVGradientFillToolController.h"

#include "app/panels/options/MVToolOptionsStrip.h"
#include "app/panels/options/MVToolbarGradientButton.h"

QWidget* MVGradientFillToolController::loadView() {
    MVToolOptionsStrip strip(new QWidget());
    strip.addPresetButton(new MVToolbarGradientButton(strip.view()), QStringLiteral("gradient"));
    strip.addLibraryButton(QStringLiteral("gradient"));
    strip.addSlider(QStringLiteral("opacity"), QStringLiteral("Opacity"), 110);
    strip.addSegments(QStringLiteral("shape"));
    strip.addSegments(QStringLiteral("repeat"));
    strip.addSwitch(QStringLiteral("invert"), QStringLiteral("Invert"));
    strip.addSwitch(QStringLiteral("lockTransparency"), QStringLiteral("Lock Transparency"));
    strip.addStretch();
    return strip.view();
}
