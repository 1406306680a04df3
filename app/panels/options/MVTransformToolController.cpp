#include "app/panels/options/MVTransformToolController.h"

#include "engine/tools/KivTransformTool.h"

QWidget* MVTransformToolController::loadView() {
    QWidget* view = makeCommandRow();
    addCommandButton(view, QStringLiteral("Cancel"), &KivTransformTool::cancel);
    addCommandButton(view, QStringLiteral("Done"), &KivTransformTool::done);
    return view;
}
