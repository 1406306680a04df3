/*
 * Sets up and applies the resampling of a whole document. Interpolation, resolution and a switch
 * for proportional scaling join the size properties of the base. process passes size,
 * interpolation and resolution to the document and does not read the switch.
 */
#include "app/panels/features/KivResizeImageFeature.h"

#include "app/panels/features/KivFeatureProperty.h"
#include "engine/document/KivImage3.h"
#include "engine/properties/KivPresetManager.h"
#include "engine/properties/KivProperties.h"
#include "engine/properties/KivProperty.h"

void KivResizeImageFeature::buildProperties() {
    KivResizeFeature::buildProperties();
    const auto whole = &KivFeatureProperty::make;
    auto interpolation = whole(QStringLiteral("Interpolation"), 1, 5, 2);
    interpolation->setDataObj(KivPresetManager::sharedInstance()->interpolationsContainer());
    properties()->addProperty(interpolation, QStringLiteral("interpolation"));
    addSizeProperties();
    const auto owner = document();
    // The default is the document's own resolution. 72 stands in when the image is no KivImage3 or
    // has no property set, so the set is not reached through a null pointer.
    const int resolution = owner && owner->properties() ? owner->properties()->integerForKey(QStringLiteral("resolution")) : 72;
    properties()->addProperty(whole(QStringLiteral("Resolution"), 1, 5000, static_cast<float>(resolution)),
                              QStringLiteral("resolution"));
    auto proportional = whole(QStringLiteral("Scale Proportionally"), 0, 1, 1);
    // The switch starts on and is marked as not to be saved, unlike the other settings built here.
    proportional->setSave(false);
    properties()->addProperty(proportional, QStringLiteral("scaleProportionally"));
}

void KivResizeImageFeature::process() {
    // The document refuses a size its storage cannot hold.
    if (const auto image = document())
        image->resizeTo(requestedSize(), properties()->integerForKey(QStringLiteral("interpolation")),
                        properties()->integerForKey(QStringLiteral("resolution")));
}
