/*
 * Moves a slider by real mouse events, so a test goes through the same handlers as a user. A value
 * is first turned into a pixel position, then a press, a move and a release are sent straight to
 * the widget.
 */
#pragma once

#include "app/controls/MVSlider.h"
#include "engine/properties/KivProperty.h"

#include <QApplication>
#include <QMouseEvent>

namespace sliderdrag {

// Drags the slider with the mouse from its property's value's place to `target`'s.
inline void slide(MVSlider* slider, const KivProperty& property, double target) {
    // The thumb's centre travels from half a thumb inside the left edge to half a thumb inside the
    // right, so a value halfway along the slider lands at width / 2.
    const auto x = [&](double value) {
        const double span = slider->maximumValue() - slider->minimumValue();
        return MVSlider::ThumbWidth / 2.0 + (property.getValueForCurvatureValue(value) - slider->minimumValue()) /
                                                span * (slider->width() - MVSlider::ThumbWidth);
    };
    const auto send = [slider](QEvent::Type type, double at, Qt::MouseButton button, Qt::MouseButtons buttons) {
        const QPointF point(at, slider->height() / 2.0);
        QMouseEvent event(type, point, slider->mapToGlobal(point), button, buttons, Qt::NoModifier);
        QApplication::sendEvent(slider, &event);
    };
    // The press must land on the thumb's present place, so the property has to hold the value the
    // slider shows.
    send(QEvent::MouseButtonPress, x(property.value()), Qt::LeftButton, Qt::LeftButton);
    send(QEvent::MouseMove, x(target), Qt::NoButton, Qt::LeftButton);
    send(QEvent::MouseButtonRelease, x(target), Qt::LeftButton, Qt::NoButton);
}

}  // namespace sliderdrag
