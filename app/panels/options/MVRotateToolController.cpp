/*
 * Builds a row with a single action button, pushed to the far end by the stretch before it.
 */
#include "app/panels/options/MVRotateToolController.h"

#include "app/panels/options/MVToolOptionsStrip.h"

QWidget* MVRotateToolController::loadView() {
    MVToolOptionsStrip strip(new QWidget());
    strip.addStretch();
    strip.addAction(QStringLiteral("resetRotation"), QStringLiteral("Reset Rotation"));
    return strip.view();
}
