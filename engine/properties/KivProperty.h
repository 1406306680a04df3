#pragma once

#include "engine/properties/KivUnit.h"

#include <QImage>
#include <QString>

#include <memory>

class KivCurvature;
class KivProperties;
class KivUnitProcessor;

// One adjustable parameter of an owner (a tool, a preset item, a layer, an
// effect, a filter, the document): a single-precision value with its range,
// default and previous value, a conversion factor between the stored and the
// shown number, an increment step, units with their decimal places, a slider
// curve and presentation hints for the control that shows it.
//
// Owners and controls edit values through the owning KivProperties, which adds
// unit handling, delegate callbacks and undo; the setters here clamp, keep the
// previous value and post the change notifications on the default centre.
class KivProperty : public std::enable_shared_from_this<KivProperty> {
public:
    // Posted with the property as object when its value changes.
    static const QString ValueChangedNotification;    // "KivPropertyValueChangedNotification"
    // Posted with the property as object when its maximum changes.
    static const QString MaximumValueChangedNotification;  // "KivPropertyMaximumValueChangedNotification"

    KivProperty();
    static std::shared_ptr<KivProperty> property();

    // Value and limits.
    float value() const { return value_; }
    void setValue(float value);
    void setValueQuiet(float value);
    float oldValue() const { return oldValue_; }
    void setOldValue(float value) { oldValue_ = value; }
    float defaultValue() const { return defaultValue_; }
    // Sets the value (clamped, with the notification) and makes it the default.
    void setDefaultValue(float value);
    bool defaultValueSet() const { return defaultValueSet_; }
    float clampValue(float value) const;
    // The limits in the stored scale; for unit type 2 converted from pixels to the display unit.
    float minimumValue() const;
    float maximumValue() const;
    void setMinimumValue(float value) { minimumValue_ = value; }
    void setMaximumValue(float value);
    void setMaximumValueQuiet(float value) { maximumValue_ = value; }

    float conversionFactor() const { return conversionFactor_; }
    void setConversionFactor(float factor) { conversionFactor_ = factor; }
    float valueAfterConversionFactor(float value) const { return value * conversionFactor_; }
    float valueBeforeConversionFactor(float value) const { return value / conversionFactor_; }

    // Stepping.
    bool canIncrement() const { return value_ < maximumValue(); }
    bool canDecrement() const { return value_ > minimumValue(); }
    float valueAfterIncrement() const;
    float valueAfterDecrement() const;
    void increment() { setValue(valueAfterIncrement()); }
    void decrement() { setValue(valueAfterDecrement()); }
    // One whole shown unit for a converting property whose next value comes in
    // another unit than pixels; the stored step otherwise.
    float incrementStep() const;
    void setIncrementStep(float step) { incrementStep_ = step; }
    // A random value on the grid of whole shown units.
    void randomize();

    // Display.
    // The value in the display unit, rounded to its decimals (without the factor).
    float displayValue() const;
    // The text a control shows for `value` (stored scale, default unit): the
    // number with the factor and the unit's decimals, then the abbreviation.
    QString displayValue(double value) const;
    QString formatValueForUnit(KivUnit unit) const;
    int decimalPlacesForUnit(KivUnit unit) const;
    float roundValue(float value, KivUnit forUnit) const;
    bool integerOnly() const { return integerOnlyForUnit(defaultUnit_); }
    bool integerOnlyForUnit(KivUnit unit) const;

    // Units.
    KivUnitType unitType() const;
    QString abbreviationForUnit(KivUnit unit) const;
    // The length unit named by the text, or the display unit when it names none.
    KivUnit unitForAbbreviation(const QString& abbreviation) const;
    // Converts through the owning set's resolution, truncated to whole pixels per inch.
    double convertValue(double value, KivUnit fromUnit, KivUnit toUnit) const;
    // Converts from the current unit to `unit`, rounds to its decimals and clamps.
    float convertValueToUnit(float value, KivUnit unit) const;
    float convertToDefaultUnit(float value) const { return convertValueToUnit(value, defaultUnit_); }
    float convertToPixelUnit(float value) const { return convertValueToUnit(value, KivUnitPixel); }
    float valueAfterConversionUnits(float value) const;

    KivUnit defaultUnit() const { return defaultUnit_; }
    void setDefaultUnit(KivUnit unit) { defaultUnit_ = unit; }
    KivUnit displayUnit() const { return displayUnit_; }
    void setDisplayUnit(KivUnit unit) { displayUnit_ = unit; }
    KivUnit currentUnit() const { return currentUnit_; }
    void setCurrentUnit(KivUnit unit) { currentUnit_ = unit; }
    int pxUnitDecimalPlaces() const { return pxUnitDecimalPlaces_; }
    void setPxUnitDecimalPlaces(int places) { pxUnitDecimalPlaces_ = places; }
    int otherUnitsDecimalPlaces() const { return otherUnitsDecimalPlaces_; }
    void setOtherUnitsDecimalPlaces(int places) { otherUnitsDecimalPlaces_ = places; }
    const std::shared_ptr<KivUnitProcessor>& unitProcessor() const { return unitProcessor_; }
    void setUnitProcessor(std::shared_ptr<KivUnitProcessor> processor);

    // Slider curve.
    double getCurvatureValueForValue(double value) const;
    double getValueForCurvatureValue(double value) const;
    qint64 curvatureType() const;
    const std::shared_ptr<KivCurvature>& curvature() const { return curvature_; }
    void setCurvature(std::shared_ptr<KivCurvature> curvature);

    // Membership.
    const QString& propertiesKey() const { return propertiesKey_; }
    void setPropertiesKey(const QString& key) { propertiesKey_ = key; }
    std::shared_ptr<KivProperties> properties() const { return properties_.lock(); }
    void setProperties(const std::weak_ptr<KivProperties>& properties) { properties_ = properties; }

    // Flags and presentation.
    const QString& title() const { return title_; }
    void setTitle(const QString& title) { title_ = title; }
    bool percentage() const { return percentage_; }
    void setPercentage(bool percentage) { percentage_ = percentage; }
    bool save() const { return save_; }
    void setSave(bool save) { save_ = save; }
    bool biDirectional() const { return biDirectional_; }
    void setBiDirectional(bool on) { biDirectional_ = on; }
    bool sliderHidden() const { return sliderHidden_; }
    void setSliderHidden(bool on) { sliderHidden_ = on; }
    bool allowLooping() const { return allowLooping_; }
    void setAllowLooping(bool on) { allowLooping_ = on; }
    bool valueNotRefreshedImmediately() const { return valueNotRefreshedImmediately_; }
    void setValueNotRefreshedImmediately(bool on) { valueNotRefreshedImmediately_ = on; }
    bool blockNotifications() const { return blockNotifications_; }
    void setBlockNotifications(bool on) { blockNotifications_ = on; }
    const QString& toolTipName() const { return toolTipName_; }
    void setToolTipName(const QString& name) { toolTipName_ = name; }
    const QString& disabledString() const { return disabledString_; }
    void setDisabledString(const QString& text) { disabledString_ = text; }
    std::shared_ptr<void> dataObj() const { return dataObj_.lock(); }
    void setDataObj(const std::weak_ptr<void>& object) { dataObj_ = object; }

    // The picture drawn in the control; when none is held the owning set's
    // delegate is asked to rebuild it first. A null image is none.
    QImage controlImage();
    void setControlImage(const QImage& image) { controlImage_ = image; }

    // Same class (or derived), equal factor, percentage flag, limits, value and
    // title; a property without a title equals nothing.
    bool isEqual(const KivProperty& other) const;
    QString description() const;

    virtual ~KivProperty() = default;

private:
    // Clamps and stores the value; false when that changed nothing.
    bool storeValue(float value);
    float clampedToLimits(float value, float min, float max) const;
    void postNotification(const QString& name);

    float value_ = 0.0f;
    float oldValue_ = 0.0f;
    float defaultValue_ = 0.0f;
    bool defaultValueSet_ = false;
    float minimumValue_ = 0.0f;
    float maximumValue_ = 1.0f;
    float conversionFactor_ = 100.0f;
    float incrementStep_ = 0.01f;
    bool percentage_ = false;
    bool save_ = true;
    QString title_;
    QString propertiesKey_;
    std::weak_ptr<KivProperties> properties_;
    KivUnit defaultUnit_ = KivUnitNone;
    KivUnit displayUnit_ = KivUnitNone;
    KivUnit currentUnit_ = KivUnitPixel;
    int pxUnitDecimalPlaces_ = 0;
    int otherUnitsDecimalPlaces_ = 2;
    std::shared_ptr<KivUnitProcessor> unitProcessor_;
    std::shared_ptr<KivCurvature> curvature_;
    bool biDirectional_ = false;
    bool sliderHidden_ = false;
    bool allowLooping_ = false;
    bool valueNotRefreshedImmediately_ = false;
    QImage controlImage_;
    QString toolTipName_;
    QString disabledString_;
    std::weak_ptr<void> dataObj_;
    bool blockNotifications_ = false;
};
