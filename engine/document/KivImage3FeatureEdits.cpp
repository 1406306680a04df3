// KivImage3: the feature edit and the operation bracket that image-wide work
// runs inside.

#include "engine/document/KivImage3.h"

#include "engine/document/KivFeaturable.h"
#include "engine/document/KivLayer3.h"
#include "engine/properties/KivPresetManager.h"
#include "engine/properties/KivToolInterface.h"
#include "engine/properties/KivToolsPresetContainer.h"

namespace {

const QString kFeatureToolClassName = QStringLiteral("KivFeatureTool");

std::shared_ptr<KivToolsPresetContainer> toolsContainer() {
    return std::dynamic_pointer_cast<KivToolsPresetContainer>(
        KivPresetManager::sharedInstance()->existingContainerWithName(QStringLiteral("toolsContainer")));
}

bool isFeatureTool(const std::shared_ptr<KivToolInterface>& tool) {
    return tool && tool->className() == kFeatureToolClassName;
}

}  // namespace

void KivImage3::startNilFeature() {
    deleteDrawableIfExists();
    // Only a registered feature host takes over; without one the user's tool stays.
    if (const auto tools = toolsContainer(); tools && tools->toolByClassName(kFeatureToolClassName))
        tools->setActiveToolWithClassName(kFeatureToolClassName);
    editState_.featuring = true;
}

void KivImage3::endFeature() {
    if (featurable_) {
        featurable_->cleanup();
        featurable_.reset();
    }
    editState_.featuring = false;
    const auto tools = toolsContainer();
    if (tools && isFeatureTool(tools->activeTool())) tools->setActiveToolToPrevious();
    else addDrawableIfActiveToolNeedsIt();
}

void KivImage3::startOperation() {
    deleteDrawableIfExists();
    updateGraphIfNecessary();
    editState_.operating = true;
}

void KivImage3::endOperation() {
    updateGraphIfNecessary();
    updateCanvasContent();
    editState_.operating = false;
    // The active tool paints again once the work is done; inside a feature the
    // feature's end gives the tool back.
    if (!editState_.featuring) addDrawableIfActiveToolNeedsIt();
}
