#include "engine/adjustments/KivAdjustmentEdit.h"

#include "engine/adjustments/KivAdjustment2.h"
#include "engine/adjustments/KivAutoContrastAdjustment.h"
#include "engine/adjustments/KivAutoLevelsAdjustment.h"
#include "engine/adjustments/KivAutoLightnessAdjustment.h"
#include "engine/adjustments/KivAutoSaturationAdjustment.h"
#include "engine/adjustments/KivBlackAndWhiteAdjustment.h"
#include "engine/adjustments/KivBriConAdjustment.h"
#include "engine/adjustments/KivColorBalanceAdjustment.h"
#include "engine/adjustments/KivColorToTransparencyAdjustment.h"
#include "engine/adjustments/KivCurvesAdjustment.h"
#include "engine/adjustments/KivExposureGammaAdjustment.h"
#include "engine/adjustments/KivHueSaturationAdjustment.h"
#include "engine/adjustments/KivInvertAdjustment.h"
#include "engine/adjustments/KivLevelsAdjustment.h"
#include "engine/adjustments/KivPosterizeAdjustment.h"
#include "engine/adjustments/KivShadowsHighlightsAdjustment.h"
#include "engine/adjustments/KivTemperatureTintAdjustment.h"
#include "engine/adjustments/KivThresholdAdjustment.h"
#include "engine/adjustments/KivVibranceAdjustment.h"
#include "engine/document/KivImage3.h"
#include "engine/document/KivLayer3.h"
#include "engine/document/KivMergerClass.h"
#include "engine/properties/KivPresetManager.h"
#include "engine/properties/KivProperties.h"
#include "engine/properties/KivRequests.h"
#include "engine/properties/NSUndoManagerDetails.h"
#include "engine/properties/KivToolsPresetContainer.h"
#include "platform/UndoManager.h"

#include <map>

namespace {

const QString kAdjustmentTool = QStringLiteral("KivAdjustmentTool");
const QString kQuickAdjustmentTool = QStringLiteral("KivQuickAdjustmentTool");

struct Makers {
    KivAdjustmentEdit::LayerMaker layer;
    KivAdjustmentEdit::QuickMaker quick;
};

std::map<QString, Makers>& makers() {
    static std::map<QString, Makers> all;
    return all;
}

template <class T>
Makers makersOf(bool asLayer) {
    Makers made;
    if (asLayer)
        made.layer = [](const std::shared_ptr<KivImage3>& image) {
            return std::static_pointer_cast<KivAdjustment2>(KivMerger::makeWithImage<T>(image));
        };
    made.quick = [](const std::shared_ptr<KivImage3>& image, const std::shared_ptr<KivLoadContentMerger>& layer) {
        return std::static_pointer_cast<KivAdjustment2>(KivAdjustment2::makeQuick<T>(image, layer));
    };
    return made;
}

std::shared_ptr<KivToolsPresetContainer> tools() { return KivPresetManager::sharedInstance()->existingToolsContainer(); }

}  // namespace

KivAdjustmentEdit& KivAdjustmentEdit::shared() {
    static KivAdjustmentEdit edit;
    return edit;
}

void KivAdjustmentEdit::registerAdjustment(const QString& className, LayerMaker layerMaker, QuickMaker quickMaker) {
    makers()[className] = Makers{std::move(layerMaker), std::move(quickMaker)};
}

bool KivAdjustmentEdit::hasAdjustment(const QString& className, bool asLayer) {
    const auto found = makers().find(className);
    return found != makers().end() && (asLayer ? bool(found->second.layer) : bool(found->second.quick));
}

void KivAdjustmentEdit::registerBuiltInAdjustments() {
    const Makers invert = makersOf<KivInvertAdjustment>(true);
    registerAdjustment(QStringLiteral("KivInvertAdjustment"), invert.layer, invert.quick);
    const Makers colorToTransparency = makersOf<KivColorToTransparencyAdjustment>(false);
    registerAdjustment(QStringLiteral("KivColorToTransparencyAdjustment"), nullptr, colorToTransparency.quick);
    KivMergerClass::registerClass<KivInvertAdjustment>(QStringLiteral("invert"));
    // Each with its layer form and the layer type it is stored under.
    const auto both = [](const QString& className, const Makers& makers) {
        registerAdjustment(className, makers.layer, makers.quick);
    };
    both(QStringLiteral("KivBriConAdjustment"), makersOf<KivBriConAdjustment>(true));
    KivMergerClass::registerClass<KivBriConAdjustment>(QStringLiteral("brightness-contrast"));
    both(QStringLiteral("KivHueSaturationAdjustment"), makersOf<KivHueSaturationAdjustment>(true));
    KivMergerClass::registerClass<KivHueSaturationAdjustment>(QStringLiteral("hue-saturation"));
    both(QStringLiteral("KivExposureGammaAdjustment"), makersOf<KivExposureGammaAdjustment>(true));
    KivMergerClass::registerClass<KivExposureGammaAdjustment>(QStringLiteral("exposure-gamma"));
    both(QStringLiteral("KivShadowsHighlightsAdjustment"), makersOf<KivShadowsHighlightsAdjustment>(true));
    KivMergerClass::registerClass<KivShadowsHighlightsAdjustment>(QStringLiteral("shadows-highlights"));
    both(QStringLiteral("KivPosterizeAdjustment"), makersOf<KivPosterizeAdjustment>(true));
    KivMergerClass::registerClass<KivPosterizeAdjustment>(QStringLiteral("posterize"));
    both(QStringLiteral("KivThresholdAdjustment"), makersOf<KivThresholdAdjustment>(true));
    KivMergerClass::registerClass<KivThresholdAdjustment>(QStringLiteral("threshold"));
    both(QStringLiteral("KivVibranceAdjustment"), makersOf<KivVibranceAdjustment>(true));
    KivMergerClass::registerClass<KivVibranceAdjustment>(QStringLiteral("vibrance"));
    both(QStringLiteral("KivTemperatureTintAdjustment"), makersOf<KivTemperatureTintAdjustment>(true));
    KivMergerClass::registerClass<KivTemperatureTintAdjustment>(QStringLiteral("temperature-tint"));
    both(QStringLiteral("KivBlackAndWhiteAdjustment"), makersOf<KivBlackAndWhiteAdjustment>(true));
    KivMergerClass::registerClass<KivBlackAndWhiteAdjustment>(QStringLiteral("black-and-white"));
    both(QStringLiteral("KivColorBalanceAdjustment"), makersOf<KivColorBalanceAdjustment>(true));
    KivMergerClass::registerClass<KivColorBalanceAdjustment>(QStringLiteral("color-balance"));
    both(QStringLiteral("KivCurvesAdjustment"), makersOf<KivCurvesAdjustment>(true));
    KivMergerClass::registerClass<KivCurvesAdjustment>(QStringLiteral("curves"));
    both(QStringLiteral("KivLevelsAdjustment"), makersOf<KivLevelsAdjustment>(true));
    KivMergerClass::registerClass<KivLevelsAdjustment>(QStringLiteral("levels"));
    // Quick only: applied at once from the menu.
    both(QStringLiteral("KivAutoContrastAdjustment"), makersOf<KivAutoContrastAdjustment>(false));
    both(QStringLiteral("KivAutoLevelsAdjustment"), makersOf<KivAutoLevelsAdjustment>(false));
    both(QStringLiteral("KivAutoLightnessAdjustment"), makersOf<KivAutoLightnessAdjustment>(false));
    both(QStringLiteral("KivAutoSaturationAdjustment"), makersOf<KivAutoSaturationAdjustment>(false));
}

// --- Undo and tools ----------------------------------------------------------------------------------

bool KivAdjustmentEdit::takeUndo(const std::shared_ptr<KivImage3>& image, bool stopGrouping) {
    if (!image || !image->undoManager() || isLayerAdjusting() || isQuickAdjusting()) return false;
    UndoManager& undo = *image->undoManager();
    groupingTaken_ = stopGrouping;
    if (stopGrouping) {
        groupedByEvent_ = undo.groupsByEvent();
        undo.setGroupsByEvent(false);
    }
    undo.disableUndoRegistration();
    registrationTaken_ = true;
    image_ = image;
    return true;
}

void KivAdjustmentEdit::giveUndoBack() {
    const auto image = image_.lock();
    if (!image || !image->undoManager()) return;
    if (std::exchange(registrationTaken_, false)) image->undoManager()->enableUndoRegistration();
    if (std::exchange(groupingTaken_, false)) image->undoManager()->setGroupsByEvent(groupedByEvent_);
}

void KivAdjustmentEdit::switchTo(const QString& toolClass) {
    // With no tool active (a command that put tools aside) there is none to switch from or back to.
    const auto container = tools();
    switchedTool_ = container && container->activeTool();
    if (switchedTool_) container->setActiveToolWithClassNameIfPresent(toolClass);
}

void KivAdjustmentEdit::switchBack(bool activatePreviousTool) {
    if (activatePreviousTool && std::exchange(switchedTool_, false))
        if (const auto container = tools()) container->setActiveToolToPrevious();
    switchedTool_ = false;
}

// --- Adjustment layers ---------------------------------------------------------------------------------

bool KivAdjustmentEdit::canAddAdjustmentLayer(const KivImage3& image) const { return image.activeLayer() != nullptr; }

std::shared_ptr<KivAdjustment2> KivAdjustmentEdit::addAdjustmentLayer(const std::shared_ptr<KivImage3>& image,
                                                                       const QString& className) {
    if (!image || !image->undoManager() || !canAddAdjustmentLayer(*image) || isLayerAdjusting() || isQuickAdjusting())
        return nullptr;
    const auto found = makers().find(className);
    if (found == makers().end() || !found->second.layer) return nullptr;
    const auto adjustment = found->second.layer(image);
    if (!adjustment) return nullptr;
    adjustment->setNameQuiet(adjustment->adjustmentName());
    UndoManager& undo = *image->undoManager();
    const bool grouping = undo.groupsByEvent();
    undo.setGroupsByEvent(false);
    image->addMerger(adjustment, QStringLiteral("Add ") + adjustment->adjustmentName());
    undo.setGroupsByEvent(grouping);
    if (adjustment->isEditable()) startEditingActiveAdjustmentLayer(image, true);
    return adjustment;
}

bool KivAdjustmentEdit::canEditAdjustmentLayer(const KivImage3& image) const {
    const auto adjustment = std::dynamic_pointer_cast<KivAdjustment2>(image.adjustmentTypeActiveLayer());
    return adjustment && adjustment->isEditable();
}

bool KivAdjustmentEdit::startEditingActiveAdjustmentLayer(const std::shared_ptr<KivImage3>& image, bool justAdded) {
    if (!image || !canEditAdjustmentLayer(*image)) {
        KivRequestShowAlert(QStringLiteral("Adjustment Layer"), QStringLiteral("Cannot start editing adjustment layer"));
        return false;
    }
    const auto adjustment = std::dynamic_pointer_cast<KivAdjustment2>(image->adjustmentTypeActiveLayer());
    if (!takeUndo(image, false)) return false;
    image->deleteDrawableIfExists();
    adjustment->prepareModalEditing();
    adjustment->properties()->prepareModalEditing();
    layerAdjustment_ = adjustment;
    justAdded_ = justAdded;
    image->editState().layerAdjusting = true;
    image->editState().layerAdjustingJustAdded = justAdded;
    switchTo(kAdjustmentTool);
    image->updateCanvasContent();
    return true;
}

void KivAdjustmentEdit::resetLayerAdjustment() {
    if (layerAdjustment_) layerAdjustment_->resetAdjustments();
}

void KivAdjustmentEdit::applyThenEndLayerAdjustment() {
    const auto adjustment = layerAdjustment_;
    if (!adjustment || !adjustment->hasPreview()) return;
    // A layer added by the same command keeps its first values inside its "Add" step.
    if (!justAdded_ && std::exchange(registrationTaken_, false))
        if (const auto image = image_.lock()) image->undoManager()->enableUndoRegistration();
    // The values and whatever the layer records with them make one step.
    const auto image = image_.lock();
    UndoManager* undo = image ? image->undoManager().get() : nullptr;
    const QString title = QStringLiteral("Edit Adjustment Layer");
    if (undo) {
        prepareToUndo(*undo);
        undo->beginUndoGrouping();
    }
    adjustment->properties()->applyModalEditingWithUndoTitle(title);
    if (undo) {
        undo->endUndoGrouping();
        finalizeUndoWithTitle(*undo, title, image, std::nullopt);
    }
    endLayerEdit(true);
}

void KivAdjustmentEdit::cancelLayerEdit(bool activatePreviousTool) {
    const auto adjustment = layerAdjustment_;
    if (!adjustment) return;
    adjustment->cancelModalEditing();
    adjustment->properties()->cancelModalEditing();
    endLayerEdit(activatePreviousTool);
}

void KivAdjustmentEdit::endLayerEdit(bool activatePreviousTool) {
    const auto adjustment = std::exchange(layerAdjustment_, nullptr);
    if (!adjustment) return;
    if (const auto image = image_.lock()) {
        image->editState().layerAdjusting = false;
        image->editState().layerAdjustingJustAdded = false;
        image->updateCanvasContent();
    }
    switchBack(activatePreviousTool);
    giveUndoBack();
    justAdded_ = false;
}

// --- Quick adjustments ---------------------------------------------------------------------------------

bool KivAdjustmentEdit::canQuickAdjust(const KivImage3& image) const {
    const auto layer = image.layerTypeActiveLayer();
    return layer && layer->isEnabled();
}

bool KivAdjustmentEdit::startQuickAdjustment(const std::shared_ptr<KivImage3>& image, const QString& className) {
    if (!image || !canQuickAdjust(*image) || isLayerAdjusting() || isQuickAdjusting()) return false;
    const auto found = makers().find(className);
    if (found == makers().end() || !found->second.quick) return false;
    const auto adjustment = found->second.quick(image, image->layerTypeActiveLayer());
    if (!adjustment || !takeUndo(image, true)) return false;
    image->deleteDrawableIfExists();
    adjustment->setNameQuiet(QStringLiteral("Quick Adjustment"));
    adjustment->invalidateParameters();
    quickAdjustment_ = adjustment;
    image->layerTypeActiveLayer()->setContentProcessor(adjustment);
    image->editState().quickAdjusting = true;
    switchTo(kQuickAdjustmentTool);
    if (adjustment->hasPreview()) {
        image->updateCanvasContent();
    } else {
        (void)applyQuickAdjustment();
        endQuickAdjustment();
    }
    return true;
}

void KivAdjustmentEdit::resetLayerQuickAdjustment() {
    if (quickAdjustment_) quickAdjustment_->resetAdjustments();
}

bool KivAdjustmentEdit::applyQuickAdjustment() {
    const auto adjustment = quickAdjustment_;
    if (!adjustment) return false;
    giveUndoBack();
    const bool applied = adjustment->applyQuickAdjustment();
    if (!applied)
        KivRequestShowAlert(adjustment->adjustmentName(), QStringLiteral("The adjustment could not be applied."));
    return applied;
}

void KivAdjustmentEdit::applyThenEndQuickAdjustment() {
    if (!quickAdjustment_) return;
    (void)applyQuickAdjustment();
    endQuickAdjustment();
}

void KivAdjustmentEdit::endQuick(bool activatePreviousTool) {
    const auto adjustment = std::exchange(quickAdjustment_, nullptr);
    if (!adjustment) return;
    if (const auto& layer = adjustment->merger()) layer->setContentProcessor(nullptr);
    if (const auto image = image_.lock()) {
        image->editState().quickAdjusting = false;
        image->updateGraphIfNecessary();
        if (const auto& layer = adjustment->merger()) layer->dirtyAllMipmapNodes();
        image->updateCanvasContent();
    }
    adjustment->cleanup();
    switchBack(activatePreviousTool);
    giveUndoBack();
}

void KivAdjustmentEdit::reset() {
    cancelLayerAdjusting();
    cancelQuickAdjustment();
    image_.reset();
}
