/*
 * Supplies the width, height and units properties of the resize features and reads the size back
 * from them. A subclass calls addSizeProperties while it builds its set, so the defaults are the
 * image's size at that moment, and requestedSize when it processes.
 */
#include "app/panels/features/KivResizeFeature.h"

#include "app/panels/features/KivFeatureProperty.h"
#include "engine/document/KivImage3.h"
#include "engine/properties/KivPresetManager.h"
#include "engine/properties/KivProperties.h"
#include "engine/properties/KivProperty.h"
#include "engine/properties/KivUnitProcessor.h"
#include "engine/storage/KivStorageManager.h"

#include <tuple>

CGSize KivResizeFeature::requestedSize() const {
    return CGSizeMake(properties()->integerPixelsForKey(QStringLiteral("width")),
                      properties()->integerPixelsForKey(QStringLiteral("height")));
}

std::shared_ptr<KivImage3> KivResizeFeature::document() const { return std::dynamic_pointer_cast<KivImage3>(image()); }

void KivResizeFeature::addSizeProperties() {
    const auto owner = image();
    // Without an image both lengths start at 1, the smallest value the properties allow.
    const CGSize size = owner ? owner->size() : CGSizeMake(1, 1);
    const auto side = static_cast<float>(KivStorageManager::sharedInstance().maxImageSize());
    for (const auto& [key, title, value] : {std::tuple{QStringLiteral("width"), QStringLiteral("Width"), size.width},
                                            std::tuple{QStringLiteral("height"), QStringLiteral("Height"), size.height}}) {
        // A storage limit of 0 or less is not used as a bound: 1e9 takes its place, since a
        // maximum below the minimum of 1 would leave no valid length.
        const auto length = KivFeatureProperty::make(title, 1, side > 0 ? side : 1e9f, static_cast<float>(value));
        length->setSliderHidden(true);
        length->setUnitProcessor(KivUnitProcessor::initWithType(KivUnitTypeLengthInChosenUnit));
        length->setDefaultUnit(KivUnitPixel);
        length->setDisplayUnit(KivUnitPixel);
        properties()->addProperty(length, key);
    }
    const auto units = KivFeatureProperty::make(QStringLiteral("Units"), 0, 4, 0);
    units->setDataObj(KivPresetManager::sharedInstance()->unitsContainer());
    properties()->addProperty(units, QStringLiteral("units"));
}
