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

bool isFeatureTool(const std::shared_ptr<KivToolInterface>& tool) {
    return tool && tool->className() == kFeatureToolClassName;
}

}  // namespace

void KivImage3::startFeatureWithClass(const FeatureFactory& makeFeature) {
    startNilFeature();
    if (featurable_) featurable_->cleanup();
    featurable_ = makeFeature ? makeFeature(shared_from_this()) : nullptr;
    if (featurable_) featurable_->setNameQuiet(QStringLiteral("Featurable"));
    // Without a feature there is nothing to run: the caller ends the edit at once.
    editState_.featuring = featurable_ != nullptr;
}

void KivImage3::startNilFeature() {
    deleteDrawableIfExists();
    // Only a registered feature host takes over; without one the user's tool stays.
    if (const auto tools = KivPresetManager::sharedInstance()->existingToolsContainer())
        tools->setActiveToolWithClassNameIfPresent(kFeatureToolClassName);
    editState_.featuring = true;
}

void KivImage3::endFeature() {
    if (featurable_) {
        featurable_->cleanup();
        featurable_.reset();
    }
    editState_.featuring = false;
    const auto tools = KivPresetManager::sharedInstance()->existingToolsContainer();
    if (tools && isFeatureTool(tools->activeTool())) tools->setActiveToolToPrevious();
    else addDrawableIfActiveToolNeedsIt();
}

void KivImage3::startOperation() {
    // An open effects edit becomes its own step first.
    applyAndFinishEditingLayerEffects();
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
