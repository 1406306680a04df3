#pragma once

#include "engine/properties/KivUnit.h"

#include <QString>

// What the numeric pad asks of the field it edits: every key goes here, the pad
// edits nothing itself. A delegate is also a QObject, so that the pad holds it
// weakly.
class MVNumericPadControllerDelegate {
public:
    virtual ~MVNumericPadControllerDelegate() = default;
    virtual void insertDigit(const QString& digits) = 0;
    virtual void deleteChar() = 0;
    virtual void changeSign() = 0;
    // The Reset key.
    virtual void clear() = 0;
    virtual void increment() = 0;
    virtual void decrement() = 0;
    // The pad's slider moved to `position` (before the property's curvature).
    virtual void sliderValueChanged(float position) = 0;
    // A unit was chosen in the pad's unit list.
    virtual void changeUnit(KivUnit unit) = 0;
    virtual void didOkButtonPressed() = 0;
};
