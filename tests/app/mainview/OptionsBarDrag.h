#pragma once

#include "app/controls/MVSlider.h"
#include "app/mainview/MVMainViewController.h"
#include "app/panels/options/MVOptionsController.h"
#include "app/panels/options/MVPaintToolController.h"
#include "engine/properties/KivProperty.h"

#include <QApplication>
#include <QMouseEvent>

#include <functional>

// The size slider of the active tool's panel in the options bar; null when the
// tool has no such panel.
inline MVSlider* brushSizeSlider(const MVMainViewController& mainView) {
    const MVOptionsController* options = mainView.optionsController();
    const auto panel =
        options ? std::dynamic_pointer_cast<MVPaintToolController>(options->toolController()) : nullptr;
    return panel ? panel->sizeSlider() : nullptr;
}

// Drags `slider`'s thumb to where it sets the tip to `pixels`, as the mouse
// would; `during` runs while the button is still down. False when the slider
// is missing, unbound or disabled.
inline bool dragSizeSlider(MVSlider* slider, int pixels, const std::function<void()>& during = {}) {
    const auto property = slider ? slider->MVBoundControl::property() : nullptr;
    if (!property || !slider->isEnabled()) return false;
    const double span = slider->maximumValue() - slider->minimumValue();
    const double position = property->getValueForCurvatureValue(pixels);
    const double to = MVSlider::ThumbWidth / 2.0 +
                      (position - slider->minimumValue()) / span * (slider->width() - MVSlider::ThumbWidth);
    const double from = slider->thumbRectForValue(slider->value()).center().x();
    const auto send = [slider](QEvent::Type type, double x, Qt::MouseButton button, Qt::MouseButtons buttons) {
        const QPointF at(x, slider->height() / 2.0);
        QMouseEvent event(type, at, slider->mapToGlobal(at), button, buttons, Qt::NoModifier);
        QApplication::sendEvent(slider, &event);
    };
    send(QEvent::MouseButtonPress, from, Qt::LeftButton, Qt::LeftButton);
    send(QEvent::MouseMove, (from + to) / 2, Qt::NoButton, Qt::LeftButton);
    send(QEvent::MouseMove, to, Qt::NoButton, Qt::LeftButton);
    if (during) during();
    send(QEvent::MouseButtonRelease, to, Qt::LeftButton, Qt::NoButton);
    return true;
}

// The same with the size slider of the options bar.
inline bool dragBrushSize(const MVMainViewController& mainView, int pixels, const std::function<void()>& during = {}) {
    return dragSizeSlider(brushSizeSlider(mainView), pixels, during);
}
