/*
 * Sets up and applies a change of the canvas size. The size properties and their reading come from
 * the base class; an anchor from 1 to 9, starting at 1, is added here, and process passes both to
 * the document.
 */
#include "app/panels/features/KivResizeCanvasFeature.h"

#include "app/panels/features/KivFeatureProperty.h"
#include "engine/document/KivImage3.h"
#include "engine/properties/KivPresetManager.h"
#include "engine/properties/KivProperties.h"
#include "engine/properties/KivProperty.h"

void KivResizeCanvasFeature::buildProperties() {
    KivResizeFeature::buildProperties();
    addSizeProperties();
    const auto anchor = KivFeatureProperty::make(QStringLiteral("Anchor"), 1, 9, 1);
    anchor->setDataObj(KivPresetManager::sharedInstance()->canvasAnchorsPresetContainer());
    properties()->addProperty(anchor, QStringLiteral("anchor"));
}

void KivResizeCanvasFeature::process() {
    // The document refuses a size its storage cannot hold.
    if (const auto image = document())
        image->resizeCanvasTo(requestedSize(), properties()->integerForKey(QStringLiteral("anchor")));
}
