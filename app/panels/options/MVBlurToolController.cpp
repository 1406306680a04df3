/*
 * Adds a slider for "strength" to the paint panel's size bar before the bar is finished.
 */
#include "app/panels/options/MVBlurToolController.h"

QWidget* MVBlurToolController::loadView() {
    QWidget* view = makeSizeBar();
    addNamedSlider(view, QStringLiteral("Strength"), QStringLiteral("strength"));
    finishBar(view);
    return view;
}
