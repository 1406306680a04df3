/*
 * Registers the keyboard unit property alone, without calling the base class's buildProperties.
 */
#include "engine/document/KivFeaturable.h"

#include "engine/properties/KivPresetItem.h"
#include "engine/properties/KivProperties.h"

void KivFeaturable::buildProperties() {
    properties()->addProperty(KivPresetItem::keyboardUnitProperty(), QStringLiteral("iosKeyboardUnit"));
}
