/*
 * Resolves the tools container again on every call instead of caching a tool, so a command acts on
 * whichever tool is active at that moment. Turns, mirrors and the interpolation reach the free
 * transform tool only while it is active, and otherwise do nothing or give a fixed answer.
 * Activation alone looks the tool up by type and sets it up before making it current. Committing a
 * transform goes through the active document's image instead of the tool.
 */
#include "engine/tools/KivSelectionToolsDispatcher.h"

#include "engine/document/KivImage3.h"
#include "engine/properties/KivPresetManager.h"
#include "engine/properties/KivProperties.h"
#include "engine/properties/KivToolsPresetContainer.h"
#include "engine/tools/KivFreeTransformTool.h"
#include "engine/tools/KivImageDocument.h"
#include "engine/tools/KivToolDocument.h"

namespace {
// Null without a shared manager or without a container in it, so each caller checks before use.
std::shared_ptr<KivToolsPresetContainer> toolsContainer() {
    const auto manager = KivPresetManager::sharedInstance();
    return manager ? manager->existingToolsContainer() : nullptr;
}
}  // namespace

std::shared_ptr<KivFreeTransformTool> KivSelectionToolsDispatcher::activeFreeTransformTool() {
    const auto container = toolsContainer();
    return container ? std::dynamic_pointer_cast<KivFreeTransformTool>(container->activeTool()) : nullptr;
}

// The two options are set before canActivate() and the switch, so both already see the new values.
bool KivSelectionToolsDispatcher::activateFreeTransform(bool selectionOnly, bool perspectiveAllowed) {
    const auto container = toolsContainer();
    if (!container) return false;
    const auto tool = std::dynamic_pointer_cast<KivFreeTransformTool>(
        container->toolByType(static_cast<qint64>(KivToolType::Transform)));
    if (!tool) return false;
    // When the tool is already active its options stay as they are, whatever the arguments say.
    if (container->activeTool() == tool) return true;
    tool->setTransformSelectionOnly(selectionOnly);
    tool->setPerspectiveTransformAllowed(perspectiveAllowed);
    tool->setActivateData({});
    if (!tool->canActivate()) return false;
    container->setActiveTool(tool);
    // Reads the active tool back, so the result tells whether the switch really took place.
    return container->activeTool() == tool;
}

bool KivSelectionToolsDispatcher::activateFreeTransformOnSelection(bool perspectiveAllowed) {
    return activateFreeTransform(true, perspectiveAllowed);
}

bool KivSelectionToolsDispatcher::activateFreeTransformOnLayers(bool perspectiveAllowed) {
    return activateFreeTransform(false, perspectiveAllowed);
}

bool KivSelectionToolsDispatcher::isFreeTransformToolActive() { return activeFreeTransformTool() != nullptr; }

// Answers 1 while the free transform tool is not active.
int64_t KivSelectionToolsDispatcher::freeTransformInterpolation() {
    const auto tool = activeFreeTransformTool();
    return tool ? tool->transformInterpolation() : 1;
}

void KivSelectionToolsDispatcher::setFreeTransformInterpolationQuiet(int64_t interpolation) {
    const auto tool = activeFreeTransformTool();
    if (!tool) return;
    KivProperties& properties = *tool->properties();
    // Silenced only around this one write; the enabling call below must always follow, or later
    // changes of the property would go unannounced.
    properties.disableDelegateAndNotifications();
    properties.setFloat(static_cast<float>(interpolation), QStringLiteral("interpolation"));
    properties.enableDelegateAndNotifications();
}

void KivSelectionToolsDispatcher::applyTransformingWithUndoTitle(const QString& title) {
    const auto document = std::dynamic_pointer_cast<KivImageDocument>(KivToolDocument::active());
    if (const auto image = document ? document->image() : nullptr) image->applyTransformingWithUndoTitle(title);
}

void KivSelectionToolsDispatcher::rotate(double radians) {
    if (const auto tool = activeFreeTransformTool()) tool->rotate(radians);
}

void KivSelectionToolsDispatcher::flipHorizontal() {
    if (const auto tool = activeFreeTransformTool()) tool->flipHorizontal();
}

void KivSelectionToolsDispatcher::flipVertical() {
    if (const auto tool = activeFreeTransformTool()) tool->flipVertical();
}

void KivSelectionToolsDispatcher::setActiveToolToPrevious() {
    if (const auto container = toolsContainer()) container->setActiveToolToPrevious();
}
