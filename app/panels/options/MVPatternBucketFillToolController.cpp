/*
 * Builds the option row for the pattern bucket: a preset button and a library button for
 * "pattern", then the sliders and the sample segments in call order. The strip is a local helper;
 * the widget it fills is what loadView hands back.
 */
#include "app/panels/options/MVPatternBucketFillToolController.h"

#include "app/panels/options/MVToolOptionsStrip.h"
#include "app/panels/options/MVToolbarPatternButton.h"

QWidget* MVPatternBucketFillToolController::loadView() {
    MVToolOptionsStrip strip(new QWidget());
    strip.addPresetButton(new MVToolbarPatternButton(strip.view()), QStringLiteral("pattern"));
    strip.addLibraryButton(QStringLiteral("pattern"));
    strip.addSlider(QStringLiteral("opacity"), QStringLiteral("Opacity"));
    strip.addSlider(QStringLiteral("tolerance"), QStringLiteral("Tolerance"));
    strip.addSegments(QStringLiteral("sample"));
    strip.addSlider(QStringLiteral("scale"), QStringLiteral("Scale"));
    strip.addStretch();
    return strip.view();
}
