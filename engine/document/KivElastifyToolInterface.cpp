/*
 * Finds the active tool through the preset manager and casts it, giving null without a container,
 * without an active tool or for another kind of tool.
 */
#include "engine/document/KivElastifyToolInterface.h"

#include "engine/properties/KivPresetManager.h"
#include "engine/properties/KivToolInterface.h"
#include "engine/properties/KivToolsPresetContainer.h"

std::shared_ptr<KivElastifyToolInterface> KivElastifyToolInterface::activeElastifyTool() {
    const auto container = KivPresetManager::sharedInstance()->existingToolsContainer();
    return container ? std::dynamic_pointer_cast<KivElastifyToolInterface>(container->activeTool()) : nullptr;
}
