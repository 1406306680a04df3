#pragma once

#include <QtGlobal>

// Units of a property's value. Only pixels to points are lengths that convert
// into each other; percent, none and degree are labels.
enum KivUnit : qint64 {
    KivUnitPixel = 0,
    KivUnitInch = 1,
    KivUnitCentimeter = 2,
    KivUnitMillimeter = 3,
    KivUnitPoint = 4,
    KivUnitPercent = 5,
    KivUnitNone = 6,
    KivUnitDegree = 7,
};

// How a property treats its units.
enum KivUnitType : qint64 {
    // Units are labels only: they choose an abbreviation and the decimal places.
    KivUnitTypeNoConversion = 0,
    // A length stored in its default unit (pixels) and converted through the
    // resolution for display and entry.
    KivUnitTypeLength = 1,
    // A length kept in the unit the user chose; the limits stay in pixels and
    // are reported in the display unit.
    KivUnitTypeLengthInChosenUnit = 2,
};
