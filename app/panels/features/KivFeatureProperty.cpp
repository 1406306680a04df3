/*
 * Fills a fresh property with the caller's title, limits and default; callers then add units,
 * option data or flags before putting it into a set.
 */
#include "app/panels/features/KivFeatureProperty.h"

#include "engine/properties/KivProperty.h"

std::shared_ptr<KivProperty> KivFeatureProperty::make(const QString& title, float minimum, float maximum,
                                                       float defaultValue) {
    auto property = KivProperty::property();
    property->setTitle(title);
    property->setMinimumValue(minimum);
    property->setMaximumValueQuiet(maximum);
    property->setConversionFactor(1);
    property->setIncrementStep(1);
    property->setDefaultValue(defaultValue);
    return property;
}
