/*
 * Builds a row holding just the combine mode segments, followed by a stretch.
 */
#include "app/panels/options/MVSelectToolController.h"

#include "app/panels/options/MVToolOptionsStrip.h"

QWidget* MVSelectToolController::loadView() {
    MVToolOptionsStrip strip(new QWidget());
    strip.addSegments(QStringLiteral("combineMode"));
    strip.addStretch();
    return strip.view();
}
