/*
 * Registers its "opacity" slider through setOpacitySlider before the size bar is finished.
 */
#include "app/panels/options/MVCloneToolController.h"

QWidget* MVCloneToolController::loadView() {
    QWidget* view = makeSizeBar();
    setOpacitySlider(addNamedSlider(view, QStringLiteral("Opac"), QStringLiteral("opacity")));
    finishBar(view);
    return view;
}
