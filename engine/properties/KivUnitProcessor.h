#pragma once

#include "engine/properties/KivUnit.h"

#include <QString>
#include <QStringList>

#include <memory>

// The unit arithmetic of one property: abbreviations, parsing of an
// abbreviation and conversion between the five length units through a
// resolution in pixels per inch.
class KivUnitProcessor {
public:
    KivUnitProcessor() = default;
    static std::shared_ptr<KivUnitProcessor> initWithType(KivUnitType type);

    KivUnitType type() const { return type_; }
    void setType(KivUnitType type) { type_ = type; }

    // "px", "in", "cm", "mm", "pt", a new list on every call.
    static QStringList changeableUnits();
    // The abbreviation shown after a value: "%" for percent, the degree sign for
    // degrees, empty for none and for anything unknown.
    static QString abbreviationForUnit(KivUnit unit);
    // The unit of "px" ... "pt" or "%"; -1 for any other text.
    static KivUnit typeForAbbreviation(const QString& abbreviation);
    // The length unit whose abbreviation the text is exactly; -1 otherwise.
    static KivUnit unitForAbbreviation(const QString& abbreviation);
    // Whether the text ends with one of the length abbreviations.
    static bool isAbbreviation(const QString& text);

    // Converts between length units at `pixelPerInch`; any other pair, and a
    // pair of equal units, gives the value unchanged.
    static double convertValue(double value, KivUnit fromUnit, KivUnit toUnit, double pixelPerInch);

private:
    void commonInitWithType(KivUnitType type) { setType(type); }

    KivUnitType type_ = KivUnitTypeNoConversion;
};
