#include "app/panels/options/MVPatternBucketFillToolController.h"

#include "app/panels/options/MVToolOptionsStrip.h"

QWidget* MVPatternBucketFillToolController::loadView() {
    MVToolOptionsStrip strip(new QWidget());
    strip.addSlider(QStringLiteral("opacity"), QStringLiteral("Opacity"));
    strip.addSlider(QStringLiteral("tolerance"), QStringLiteral("Tolerance"));
    strip.addSegments(QStringLiteral("sample"));
    strip.addSlider(QStringLiteral("scale"), QStringLiteral("Scale"));
    strip.addStretch();
    return strip.view();
}
