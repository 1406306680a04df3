/*
 * Puts the "sample" segments first and, past a stretch, a button titled "Add Color" that carries
 * the eyedropper tool's AddPresetItemAction.
 */
#include "app/panels/options/MVEyedropperToolController.h"

#include "app/panels/options/MVToolOptionsStrip.h"
#include "engine/tools/KivEyedropperTool.h"

QWidget* MVEyedropperToolController::loadView() {
    MVToolOptionsStrip strip(new QWidget());
    strip.addSegments(QStringLiteral("sample"));
    strip.addStretch();
    strip.addAction(KivEyedropperTool::AddPresetItemAction, QStringLiteral("Add Color"));
    return strip.view();
}
