/*
 * Lays out sliders for opacity and tolerance, then segment controls for "sample" and "edge", and
 * ends with a stretch that takes up the spare width.
 */
#include "app/panels/options/MVBucketFillToolController.h"

#include "app/panels/options/MVToolOptionsStrip.h"

QWidget* MVBucketFillToolController::loadView() {
    MVToolOptionsStrip strip(new QWidget());
    strip.addSlider(QStringLiteral("opacity"), QStringLiteral("Opacity"));
    strip.addSlider(QStringLiteral("tolerance"), QStringLiteral("Tolerance"));
    strip.addSegments(QStringLiteral("sample"));
    strip.addSegments(QStringLiteral("edge"));
    strip.addStretch();
    return strip.view();
}
