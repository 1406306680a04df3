/*
 * Presents the "flow" property as a strength: its slider is registered as the paint panel's
 * opacity slider, and the caption ignores the key it is given and uses "strength".
 */
#include "app/panels/options/MVDodgeBurnToolController.h"

QWidget* MVDodgeBurnToolController::loadView() {
    QWidget* view = makeSizeBar();
    setOpacitySlider(addNamedSlider(view, QStringLiteral("Strength"), QStringLiteral("flow")));
    finishBar(view);
    return view;
}

QString MVDodgeBurnToolController::secondSliderCaption(const QString&, float value) const {
    return opacityCaption(QStringLiteral("strength"), value);
}
