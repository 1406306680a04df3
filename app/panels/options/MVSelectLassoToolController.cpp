/*
 * Builds a row of combine mode segments, two switches and a blur slider, each added under a string
 * key, with the free space left after them by the closing stretch.
 */
#include "app/panels/options/MVSelectLassoToolController.h"

#include "app/panels/options/MVToolOptionsStrip.h"

QWidget* MVSelectLassoToolController::loadView() {
    MVToolOptionsStrip strip(new QWidget());
    strip.addSegments(QStringLiteral("combineMode"));
    strip.addSwitch(QStringLiteral("closedLine"), QStringLiteral("Closed Line"));
    strip.addSwitch(QStringLiteral("hardEdges"), QStringLiteral("Hard Edges"));
    strip.addSlider(QStringLiteral("blurRadius"), QStringLiteral("Blur"));
    strip.addStretch();
    return strip.view();
}
