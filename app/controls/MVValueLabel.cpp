/*
 * Shows a bound property as rounded whole-number text. Binding refreshes the text once, and the
 * callback given to MVBoundControl in the constructor runs the same refresh later. A null property
 * leaves any earlier binding in place.
 */
#include "app/controls/MVValueLabel.h"

#include "engine/properties/KivProperty.h"

#include <cmath>

MVValueLabel::MVValueLabel(QWidget* parent) : MVLabel(parent), MVBoundControl([this] { updateText(); }) {}

void MVValueLabel::configureFromProperty(const std::shared_ptr<KivProperty>& property) {
    if (!property) return;
    binding_.bind(property);
    updateText();
}

void MVValueLabel::updateText() {
    const auto property = binding_.property();
    if (!property) return;
    // Single precision, as the value is kept; adding 0 turns a rounded -0 into 0.
    const float shown = std::round(property->value() * property->conversionFactor()) + 0.0f;
    setText(QString::asprintf("%.0f", static_cast<double>(shown)));
}
