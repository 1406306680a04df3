/*
 * Builds the row shared by the shape selections, with Swap next to the two aspect numbers it
 * concerns. Subclasses extend it through addShapeOptions instead of replacing loadView.
 */
#include "app/panels/options/MVSelectShapeToolController.h"

#include "app/panels/options/MVToolOptionsStrip.h"
#include "engine/tools/KivSelectShapeTool.h"

QWidget* MVSelectShapeToolController::loadView() {
    MVToolOptionsStrip strip(new QWidget());
    strip.addSegments(KivSelectTool::CombineModeKey);
    strip.addSegments(KivSelectShapeTool::AspectRatioKey);
    strip.addNumber(KivSelectShapeTool::AspectXKey, QString());
    strip.addNumber(KivSelectShapeTool::AspectYKey, QString());
    addCommandButton(strip.view(), QStringLiteral("Swap"), &KivSelectShapeTool::swapAspectRatio);
    strip.addSwitch(KivSelectShapeTool::FromCenterKey, QStringLiteral("From Center"));
    // Called before the stretch, so a subclass's controls stay beside From Center.
    addShapeOptions(strip);
    strip.addStretch();
    return strip.view();
}
