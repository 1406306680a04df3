#pragma once

#include "app/controls/MVBoundControl.h"

#include <QWidget>

class QToolButton;

// Steps a number property by its own increment: a minus and a plus half.
// Each press moves the stepper's own value by one step within its bounds (a
// half at its bound is disabled), and the stepper then increments or
// decrements the property through its set, inside the control-gesture mark,
// so that the set applies the property's step and limits. It binds again every
// time it is configured and follows the property's value and range.
class MVStepper : public QWidget, public MVBoundControl {
public:
    explicit MVStepper(QWidget* parent = nullptr);

    void configureFromProperty(const std::shared_ptr<KivProperty>& property) override;
    using MVControlProtocol::configureFromProperty;

    double value() const { return value_; }
    double minimumValue() const { return minimum_; }
    double maximumValue() const { return maximum_; }
    double stepValue() const { return step_; }
    // The value the stepper showed before its last press.
    double currentValue() const { return currentValue_; }
    QToolButton* minusButton() const { return minus_; }
    QToolButton* plusButton() const { return plus_; }

    QSize sizeHint() const override { return {94, 29}; }

private:
    void readRange();
    void setValue(double value);
    void step(int direction);
    void valueChanged();

    QToolButton* minus_;
    QToolButton* plus_;
    double value_ = 0;
    double minimum_ = 0;
    double maximum_ = 100;
    double step_ = 1;
    double currentValue_ = 0;
};
