/*
 * Builds the two quality settings of an export once, in the constructor, and reads the JPEG one
 * back for the encoder.
 */
#include "app/export/KivExportImage.h"

#include "engine/properties/KivProperties.h"
#include "engine/properties/KivProperty.h"
#include "engine/properties/KivUnitProcessor.h"

namespace {

const QString kJPEGQuality = QStringLiteral("JPEGQuality");
const QString kTiffQuality = QStringLiteral("TiffQuality");

std::shared_ptr<KivProperty> makeQuality(float conversionFactor, float increment) {
    auto property = KivProperty::property();
    property->setTitle(QStringLiteral("Quality"));
    property->setMinimumValue(0);
    property->setMaximumValueQuiet(1);
    property->setConversionFactor(conversionFactor);
    property->setIncrementStep(increment);
    property->setDefaultValue(1);
    return property;
}

}  // namespace

KivExportImage::KivExportImage() : properties_(KivProperties::properties()) {
    // Silent while the defaults go in, so filling the set is not announced as a change.
    properties_->disableDelegateAndNotifications();
    buildProperties();
    properties_->enableDelegateAndNotifications();
}

void KivExportImage::buildProperties() {
    // The value stays a fraction: with the factor 100, 0.85 is shown as 85 % and a step of 0.01 is
    // one percent.
    const auto jpeg = makeQuality(100, 0.01f);
    jpeg->setUnitProcessor(KivUnitProcessor::initWithType(KivUnitTypeNoConversion));
    jpeg->setDefaultUnit(KivUnitPercent);
    jpeg->setDisplayUnit(KivUnitPercent);
    jpeg->setDefaultValue(1);
    properties_->addProperty(jpeg, kJPEGQuality);
    // A step of 1 between 0 and 1 leaves just the two ends.
    properties_->addProperty(makeQuality(1, 1), kTiffQuality);
}

float KivExportImage::jpegQuality() const { return properties_->floatForKey(kJPEGQuality); }
