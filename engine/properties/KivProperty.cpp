#include "engine/properties/KivProperty.h"

#include "engine/properties/KivCurvature.h"
#include "engine/properties/KivProperties.h"
#include "engine/properties/KivPropertiesDelegate.h"
#include "engine/properties/KivUnitProcessor.h"

#include "platform/NotificationCenter.h"

#include <cmath>
#include <cstdlib>

const QString KivProperty::ValueChangedNotification = QStringLiteral("KivPropertyValueChangedNotification");
const QString KivProperty::MaximumValueChangedNotification =
    QStringLiteral("KivPropertyMaximumValueChangedNotification");

namespace {

constexpr double kFallbackPixelPerInch = 72.0;

// 10 to the power of a number of decimals, as a whole number. The decimals are
// kept within what a 32-bit power of ten can hold.
int powerOfTen(int decimals) {
    int p = 1;
    for (int i = 0; i < decimals && i < 9; ++i) p *= 10;
    return p;
}

}  // namespace

KivProperty::KivProperty() {
    blockNotifications_ = true;
    setMinimumValue(0.0f);
    setMaximumValue(1.0f);
    conversionFactor_ = 100.0f;
    save_ = true;
    incrementStep_ = 0.01f;
    pxUnitDecimalPlaces_ = 0;
    otherUnitsDecimalPlaces_ = 2;
    curvature_ = KivCurvature::initWithType(KivCurvature::Linear, minimumValue(), maximumValue());
    unitProcessor_ = KivUnitProcessor::initWithType(KivUnitTypeNoConversion);
    defaultUnit_ = KivUnitNone;
    displayUnit_ = KivUnitNone;
    toolTipName_ = QStringLiteral("");
    blockNotifications_ = false;
}

std::shared_ptr<KivProperty> KivProperty::property() {
    return std::make_shared<KivProperty>();
}

// Value and limits ------------------------------------------------------------

void KivProperty::setValue(float value) {
    if (storeValue(value) && !blockNotifications_) postNotification(ValueChangedNotification);
}

void KivProperty::setValueQuiet(float value) {
    storeValue(value);
}

bool KivProperty::storeValue(float value) {
    const float clamped = clampValue(value);
    if (clamped == value_) return false;
    controlImage_ = QImage();
    oldValue_ = value_;
    value_ = clamped;
    return true;
}

void KivProperty::setDefaultValue(float value) {
    setValue(value);
    defaultValue_ = value_;
    defaultValueSet_ = true;
}

float KivProperty::clampedToLimits(float value, float min, float max) const {
    if (value < min) return min;
    if (value > max) return max;
    return value;
}

float KivProperty::clampValue(float value) const {
    return clampedToLimits(value, minimumValue(), maximumValue());
}

float KivProperty::minimumValue() const {
    if (unitType() == KivUnitTypeLengthInChosenUnit)
        return float(convertValue(minimumValue_, KivUnitPixel, displayUnit_));
    return minimumValue_;
}

float KivProperty::maximumValue() const {
    if (unitType() == KivUnitTypeLengthInChosenUnit)
        return float(convertValue(maximumValue_, KivUnitPixel, displayUnit_));
    return maximumValue_;
}

void KivProperty::setMaximumValue(float value) {
    if (value == maximumValue_) return;
    maximumValue_ = value;
    if (!blockNotifications_) postNotification(MaximumValueChangedNotification);
}

// Stepping ---------------------------------------------------------------------

float KivProperty::incrementStep() const {
    if (unitType() != KivUnitTypeNoConversion && currentUnit_ != KivUnitPixel) return 1.0f;
    return incrementStep_;
}

float KivProperty::valueAfterIncrement() const {
    const float b = unitType() == KivUnitTypeLength ? displayValue() : value_;
    const float s = incrementStep_;
    float d = s * std::ceil(b / s);
    if (std::fabs(d - b) < 0.0001f) d = d + s;  // a value on the grid moves a whole step
    if (unitType() == KivUnitTypeLength) d = convertToDefaultUnit(d);
    const float max = maximumValue();
    if (allowLooping_ && d > max - s) d = max + s;
    return clampValue(d);
}

float KivProperty::valueAfterDecrement() const {
    const float b = unitType() == KivUnitTypeLength ? displayValue() : value_;
    const float s = incrementStep_;
    float d = s * std::floor(b / s);
    if (std::fabs(d - b) < 0.0001f) d = d - s;
    if (unitType() == KivUnitTypeLength) d = convertToDefaultUnit(d);
    const float min = minimumValue();
    if (allowLooping_ && d < min + s) d = min - s;
    return clampValue(d);
}

void KivProperty::randomize() {
    const long r = ::random() % 1000000;
    const float min = minimumValue();
    const float max = maximumValue();
    float v = float(min + (max - min) * (double(r) / 1000000.0));
    v = std::round(conversionFactor_ * v) / conversionFactor_;
    setValue(v);
}

// Display ----------------------------------------------------------------------

int KivProperty::decimalPlacesForUnit(KivUnit unit) const {
    if (unitType() == KivUnitTypeNoConversion || unit == KivUnitPixel) return pxUnitDecimalPlaces_;
    return otherUnitsDecimalPlaces_;
}

float KivProperty::roundValue(float value, KivUnit unit) const {
    const int p = powerOfTen(decimalPlacesForUnit(unit));
    // The product is single precision, the division double precision.
    return float(double(std::round(float(p) * value)) / double(p));
}

bool KivProperty::integerOnlyForUnit(KivUnit unit) const {
    if (unitType() == KivUnitTypeNoConversion) return true;
    return unit == KivUnitPixel && pxUnitDecimalPlaces_ == 0;
}

float KivProperty::displayValue() const {
    float x = value_;
    if (unitType() == KivUnitTypeLength) x = float(convertValue(x, defaultUnit_, displayUnit_));
    return roundValue(x, displayUnit_);
}

QString KivProperty::formatValueForUnit(KivUnit unit) const {
    return QString::asprintf("%%.%if", std::max(0, decimalPlacesForUnit(unit)));
}

QString KivProperty::displayValue(double value) const {
    double x = value;
    if (unitType() == KivUnitTypeLength) x = convertValue(x, defaultUnit_, displayUnit_);
    float y = float(x) * conversionFactor_;
    y = roundValue(y, displayUnit_);
    const QString number = QString::asprintf(formatValueForUnit(displayUnit_).toLatin1().constData(), double(y));
    const QString separator = defaultUnit_ == KivUnitNone ? QString() : QStringLiteral(" ");
    return number + separator + abbreviationForUnit(displayUnit_);
}

// Units -------------------------------------------------------------------------

KivUnitType KivProperty::unitType() const {
    return unitProcessor_ ? unitProcessor_->type() : KivUnitTypeNoConversion;
}

void KivProperty::setUnitProcessor(std::shared_ptr<KivUnitProcessor> processor) {
    unitProcessor_ = std::move(processor);
}

QString KivProperty::abbreviationForUnit(KivUnit unit) const {
    return KivUnitProcessor::abbreviationForUnit(unit);
}

KivUnit KivProperty::unitForAbbreviation(const QString& abbreviation) const {
    const KivUnit unit = KivUnitProcessor::unitForAbbreviation(abbreviation);
    return unit == KivUnit(-1) ? displayUnit_ : unit;
}

double KivProperty::convertValue(double value, KivUnit fromUnit, KivUnit toUnit) const {
    const auto set = properties_.lock();
    const double ppi = std::trunc(set ? double(set->pixelPerInch()) : kFallbackPixelPerInch);
    return KivUnitProcessor::convertValue(value, fromUnit, toUnit, ppi);
}

float KivProperty::convertValueToUnit(float value, KivUnit unit) const {
    float c = float(convertValue(value, currentUnit_, unit));
    c = roundValue(c, unit);
    float min = minimumValue_;
    float max = maximumValue_;
    if (unitType() == KivUnitTypeLengthInChosenUnit) {
        min = float(convertValue(minimumValue(), currentUnit_, unit));
        max = float(convertValue(maximumValue(), currentUnit_, unit));
    }
    return clampedToLimits(c, min, max);
}

float KivProperty::valueAfterConversionUnits(float value) const {
    if (unitType() == KivUnitTypeLengthInChosenUnit) return float(convertValue(value, currentUnit_, displayUnit_));
    return convertToDefaultUnit(value);
}

// Slider curve -------------------------------------------------------------------

double KivProperty::getCurvatureValueForValue(double value) const {
    return curvature_ ? curvature_->getCurvatureValueForValue(value, minimumValue_, maximumValue_) : value;
}

double KivProperty::getValueForCurvatureValue(double value) const {
    return curvature_ ? curvature_->getValueForCurvatureValue(value, minimumValue_, maximumValue_) : value;
}

qint64 KivProperty::curvatureType() const {
    return curvature_ ? curvature_->curvatureType() : KivCurvature::Linear;
}

void KivProperty::setCurvature(std::shared_ptr<KivCurvature> curvature) {
    curvature_ = std::move(curvature);
}

// Other ---------------------------------------------------------------------------

QImage KivProperty::controlImage() {
    if (controlImage_.isNull()) {
        if (const auto set = properties_.lock())
            if (const auto delegate = set->delegate()) delegate->updateControlImages();
    }
    return controlImage_;
}

bool KivProperty::isEqual(const KivProperty& other) const {
    if (title_.isNull() || other.title_.isNull()) return false;
    return conversionFactor_ == other.conversionFactor_ && percentage_ == other.percentage_ &&
           minimumValue() == other.minimumValue() && maximumValue() == other.maximumValue() &&
           value_ == other.value_ && title_ == other.title_;
}

QString KivProperty::description() const {
    return QString::asprintf("<KivProperty: %p>: %s; value: %f; range: [%f,%f]", static_cast<const void*>(this),
                             title_.toUtf8().constData(), double(value_), double(minimumValue()),
                             double(maximumValue()));
}

void KivProperty::postNotification(const QString& name) {
    NotificationCenter::defaultCenter()->postNotificationName(name, this);
}
