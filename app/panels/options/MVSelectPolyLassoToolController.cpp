/*
 * Builds the polygon lasso's row and keeps its three command buttons, so that updateControls can
 * enable them to match the polygon under way. The base class calls updateControls after binding,
 * on a tool's request and after the tool's own undo steps.
 */
#include "app/panels/options/MVSelectPolyLassoToolController.h"

#include "app/panels/options/MVToolOptionsStrip.h"
#include "engine/tools/KivSelectLassoTool.h"
#include "engine/tools/KivSelectPolyLassoTool.h"

QWidget* MVSelectPolyLassoToolController::loadView() {
    MVToolOptionsStrip strip(new QWidget());
    strip.addSegments(KivSelectTool::CombineModeKey);
    strip.addSwitch(KivSelectLassoTool::HardEdgesKey, QStringLiteral("Hard Edges"));
    strip.addSlider(KivSelectLassoTool::BlurRadiusKey, QStringLiteral("Blur"));
    strip.addStretch();
    QWidget* view = strip.view();
    cancelButton_ = addCommandButton(view, QStringLiteral("Cancel"), &KivSelectPolyLassoTool::cancel);
    removeLastPointButton_ =
        addCommandButton(view, QStringLiteral("Remove Last Point"), &KivSelectPolyLassoTool::removeLastPoint);
    doneButton_ = addCommandButton(view, QStringLiteral("Done"), &KivSelectPolyLassoTool::done);
    // Nothing can be cancelled or finished before the first updateControls.
    for (QPushButton* button : {cancelButton_.data(), removeLastPointButton_.data(), doneButton_.data()})
        button->setEnabled(false);
    return view;
}

void MVSelectPolyLassoToolController::updateControls() {
    // Another kind of tool, or none, casts to null; active is then false and the && keeps the null
    // pointer from being used.
    const auto lasso = std::dynamic_pointer_cast<KivSelectPolyLassoTool>(tool());
    const bool active = lasso && lasso->isActive();
    if (doneButton_) doneButton_->setEnabled(active && lasso->canDone());
    if (removeLastPointButton_) removeLastPointButton_->setEnabled(active && lasso->canUndo());
    if (cancelButton_) cancelButton_->setEnabled(active && lasso->canCancel());
}
