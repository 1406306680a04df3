/*
 * Lays out three zoom actions by name behind a leading stretch, which takes up the free space in
 * front of them.
 */
#include "app/panels/options/MVZoomToolController.h"

#include "app/panels/options/MVToolOptionsStrip.h"

QWidget* MVZoomToolController::loadView() {
    MVToolOptionsStrip strip(new QWidget());
    strip.addStretch();
    strip.addAction(QStringLiteral("zoomTo100Percent"), QStringLiteral("100 %"));
    strip.addAction(QStringLiteral("zoomToFit"), QStringLiteral("Fit"));
    strip.addAction(QStringLiteral("zoomToPrintSize"), QStringLiteral("Print Size"));
    return strip.view();
}
