/*
 * Adds the ellipse's own switch through the hook that the base's loadView calls before its closing
 * stretch.
 */
#include "app/panels/options/MVSelectEllipseToolController.h"

#include "app/panels/options/MVToolOptionsStrip.h"
#include "engine/tools/KivSelectEllipseTool.h"

void MVSelectEllipseToolController::addShapeOptions(MVToolOptionsStrip& strip) {
    strip.addSwitch(KivSelectEllipseTool::HardEdgesKey, QStringLiteral("Hard Edges"));
}
