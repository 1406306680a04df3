/*
 * Runs a change of the selection that is steered by one radius. Building puts "radius" into the
 * feature's property set; processing has the set remember its values, reads the radius back as an
 * integer and hands it, with the document's selection, to the changeSelection of the subclass.
 */
#include "app/panels/features/KivChangeSelectionFeature.h"

#include "app/panels/features/KivFeatureProperty.h"
#include "engine/document/KivImage3.h"
#include "engine/document/KivImageSelect.h"
#include "engine/properties/KivProperties.h"
#include "engine/properties/KivProperty.h"
#include "engine/properties/KivUnitProcessor.h"

namespace {

const QString kRadius = QStringLiteral("radius");

}  // namespace

void KivChangeSelectionFeature::buildProperties() {
    KivFeaturable::buildProperties();
    addRadiusProperty(200, 0);
}

void KivChangeSelectionFeature::addRadiusProperty(float maximum, int pixelDecimals) {
    const auto radius = KivFeatureProperty::make(QStringLiteral("Radius"), 1, maximum, 5);
    radius->setUnitProcessor(KivUnitProcessor::initWithType(KivUnitTypeLength));
    radius->setDefaultUnit(KivUnitPixel);
    radius->setDisplayUnit(KivUnitPixel);
    radius->setPxUnitDecimalPlaces(pixelDecimals);
    properties()->addProperty(radius, kRadius);
}

void KivChangeSelectionFeature::process() {
    properties()->rememberAllValues();
    const int32_t radius = properties()->integerForKey(kRadius);
    const auto document = std::dynamic_pointer_cast<KivImage3>(image());
    // An image that is no KivImage3, or a document without a selection object, leaves the command
    // without effect, though the values are already remembered.
    if (const auto select = document ? document->select() : nullptr) changeSelection(*select, radius);
}
