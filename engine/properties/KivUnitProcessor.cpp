/*
 * Turns unit abbreviations into KivUnit values and back, and converts numbers between length
 * units. An instance holds nothing but its unit type; the other functions are static and work from
 * their arguments alone, without looking at that type. Parsing gives -1 for text it does not know,
 * and convertValue hands a number back unchanged for such a unit, so a failed parse ends in no
 * conversion.
 */
#include "engine/properties/KivUnitProcessor.h"

namespace {

// Relies on the length units being the consecutive enum values 0 to 4; percent, none, degree and
// the -1 of a failed parse fall outside.
bool isLength(KivUnit unit) { return unit >= KivUnitPixel && unit <= KivUnitPoint; }

// The conversion constants are single-precision numbers widened to double.
constexpr double kCentimetresPerInch = static_cast<double>(2.54f);
constexpr double kMillimetresPerInch = static_cast<double>(25.4f);
constexpr double kInchesPerCentimetre = static_cast<double>(0.394f);
constexpr double kInchesPerMillimetre = static_cast<double>(0.03936f);
constexpr double kPointsPerCentimetre = static_cast<double>(28.3f);
constexpr double kPointsPerMillimetre = static_cast<double>(2.835f);
constexpr double kCentimetresPerPoint = static_cast<double>(0.035f);
constexpr double kMillimetresPerPoint = 0.35;
constexpr double kPointsPerInch = 72.0;

}  // namespace

std::shared_ptr<KivUnitProcessor> KivUnitProcessor::initWithType(KivUnitType type) {
    auto processor = std::make_shared<KivUnitProcessor>();
    processor->commonInitWithType(type);
    return processor;
}

// A position in this list is also the KivUnit value: both parsers cast the index they find, so
// "mm" at index 3 becomes KivUnitMillimeter. The order must follow the enum.
QStringList KivUnitProcessor::changeableUnits() {
    return {QStringLiteral("px"), QStringLiteral("in"), QStringLiteral("cm"), QStringLiteral("mm"),
            QStringLiteral("pt")};
}

QString KivUnitProcessor::abbreviationForUnit(KivUnit unit) {
    switch (unit) {
    case KivUnitPixel: return QStringLiteral("px");
    case KivUnitInch: return QStringLiteral("in");
    case KivUnitCentimeter: return QStringLiteral("cm");
    case KivUnitMillimeter: return QStringLiteral("mm");
    case KivUnitPoint: return QStringLiteral("pt");
    case KivUnitPercent: return QStringLiteral("%");
    case KivUnitDegree: return QString(QChar(0x00B0));
    default: return QString();
    }
}

KivUnit KivUnitProcessor::typeForAbbreviation(const QString& abbreviation) {
    // Percent is not among the changeable units, so it needs its own test; the degree sign has
    // none and gives -1.
    if (abbreviation == QLatin1String("%")) return KivUnitPercent;
    const qsizetype index = changeableUnits().indexOf(abbreviation);
    return index < 0 ? KivUnit(-1) : KivUnit(index);
}

KivUnit KivUnitProcessor::unitForAbbreviation(const QString& abbreviation) {
    if (abbreviation.size() != 2) return KivUnit(-1);
    const qsizetype index = changeableUnits().indexOf(abbreviation);
    return index < 0 ? KivUnit(-1) : KivUnit(index);
}

// The suffix test is case-sensitive: "12 cm" passes, "12 CM" and "12%" do not.
bool KivUnitProcessor::isAbbreviation(const QString& text) {
    for (const QString& unit : changeableUnits())
        if (text.endsWith(unit)) return true;
    return false;
}

double KivUnitProcessor::convertValue(double x, KivUnit fromUnit, KivUnit toUnit, double r) {
    if (fromUnit == toUnit || !isLength(fromUnit) || !isLength(toUnit)) return x;
    // Products are taken left to right; the pairs are not exact inverses.
    switch (fromUnit) {
    case KivUnitPixel:
        switch (toUnit) {
        case KivUnitInch: return x / r;
        case KivUnitCentimeter: return x * kCentimetresPerInch / r;
        case KivUnitMillimeter: return x * kMillimetresPerInch / r;
        // Equal units have already returned, so points are the one case left: 150 px at 300 pixels
        // per inch give 150 * 72 / 300 = 36 pt.
        default: return x * kPointsPerInch / r;
        }
    case KivUnitInch:
        switch (toUnit) {
        case KivUnitPixel: return x * r;
        case KivUnitCentimeter: return x * kCentimetresPerInch;
        case KivUnitMillimeter: return x * kMillimetresPerInch;
        default: return x * kPointsPerInch;
        }
    case KivUnitCentimeter:
        switch (toUnit) {
        case KivUnitPixel: return x / (kCentimetresPerInch / r);
        // The factor is a rounded reciprocal: 10 cm become 3.94 in, which convert back to about
        // 10.008 cm, so repeated round trips drift.
        case KivUnitInch: return x * kInchesPerCentimetre;
        case KivUnitMillimeter: return x * 10.0;
        default: return x * kPointsPerCentimetre;
        }
    case KivUnitMillimeter:
        switch (toUnit) {
        case KivUnitPixel: return x / (kMillimetresPerInch / r);
        case KivUnitInch: return x * kInchesPerMillimetre;
        case KivUnitCentimeter: return x / 10.0;
        default: return x * kPointsPerMillimetre;
        }
    default:  // points
        switch (toUnit) {
        case KivUnitPixel: return x / (kPointsPerInch / r);
        case KivUnitInch: return x / kPointsPerInch;
        case KivUnitCentimeter: return x * kCentimetresPerPoint;
        default: return x * kMillimetresPerPoint;
        }
    }
}
