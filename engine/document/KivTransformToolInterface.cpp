/*
 * Looks up the active tool through the shared preset manager's existing container, giving null
 * when there is no container or the tool lacks this interface.
 */
#include "engine/document/KivTransformToolInterface.h"

#include "engine/properties/KivPresetManager.h"
#include "engine/properties/KivToolInterface.h"
#include "engine/properties/KivToolsPresetContainer.h"

std::shared_ptr<KivTransformToolInterface> KivTransformToolInterface::activeTransformTool() {
    const auto container = KivPresetManager::sharedInstance()->existingToolsContainer();
    return container ? std::dynamic_pointer_cast<KivTransformToolInterface>(container->activeTool()) : nullptr;
}
