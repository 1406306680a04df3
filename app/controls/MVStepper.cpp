/*
 * Turns presses on two buttons into single increments or decrements of the bound property. The
 * stepper keeps its own clamped value, which decides whether a press counts and which button is
 * enabled. The property receives just the direction, found by comparing that value with the last
 * one synchronised. Changes coming from the property reset both values, so the next press starts
 * from what the property holds.
 */
#include "app/controls/MVStepper.h"

#include "engine/properties/KivProperties.h"
#include "engine/properties/KivProperty.h"

#include <QHBoxLayout>
#include <QToolButton>

#include <algorithm>

MVStepper::MVStepper(QWidget* parent)
    : QWidget(parent),
      MVBoundControl(
          [this] {
              setValue(binding_.property()->value());
              currentValue_ = value_;
          },
          [this] { readRange(); }),
      minus_(new QToolButton(this)), plus_(new QToolButton(this)) {
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    minus_->setText(QStringLiteral("\u2212"));
    plus_->setText(QStringLiteral("+"));
    for (QToolButton* half : {minus_, plus_}) {
        half->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        half->setFixedHeight(29);
        layout->addWidget(half);
    }
    QObject::connect(minus_, &QToolButton::clicked, this, [this] { step(-1); });
    QObject::connect(plus_, &QToolButton::clicked, this, [this] { step(1); });
    setValue(0);
}

void MVStepper::configureFromProperty(const std::shared_ptr<KivProperty>& property) {
    if (!property) return;
    binding_.bind(property);
    readRange();
}

void MVStepper::readRange() {
    const auto property = binding_.property();
    if (!property) return;
    minimum_ = property->minimumValue();
    // std::clamp needs a lower bound no greater than the upper one, so a maximum below the minimum
    // is raised to it.
    maximum_ = std::max<double>(minimum_, property->maximumValue());
    step_ = property->incrementStep();
    setValue(property->value());
    currentValue_ = value_;
}

void MVStepper::setValue(double value) {
    value_ = std::clamp(value, minimum_, maximum_);
    minus_->setEnabled(value_ > minimum_);
    plus_->setEnabled(value_ < maximum_);
}

void MVStepper::step(int direction) {
    const double before = value_;
    setValue(value_ + direction * step_);
    // Compares after clamping: with a maximum of 10 and a step of 4, a press at 8 lands on 10 and
    // counts, while one at 10 changes nothing and writes nothing.
    if (value_ != before) valueChanged();
}

void MVStepper::valueChanged() {
    const double shown = value_;
    const double current = currentValue_;
    binding_.writeInControlGesture([shown, current](KivProperties& properties, const QString& key) {
        if (shown > current) properties.incrementForKey(key);
        else if (shown < current) properties.decrementForKey(key);
    });
    currentValue_ = value_;
}
