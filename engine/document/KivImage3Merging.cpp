// Merging layers into one raster layer, rasterizing a text layer, and the
// isolated render both rest on:
// the document's own display renders a chosen list of layers while every
// other layer is switched off, then every flag is put back without undo.

#include "engine/document/KivImage3.h"

#include "engine/document/KivContentMerger.h"
#include "engine/document/KivDisplay.h"
#include "engine/document/KivEffects.h"
#include "engine/document/KivGroupMerger.h"
#include "engine/document/KivLayer3.h"
#include "engine/document/KivRootLayers.h"
#include "engine/document/KivTextLayer.h"
#include "engine/graph/KivGraphProcessor.h"
#include "engine/graph/KivNode3.h"
#include "engine/graph/KivProcessingManager.h"
#include "engine/graph/KivTiledBufferOperations.h"
#include "engine/properties/KivProperties.h"
#include "engine/properties/KivPropertiesQuietScope.h"
#include "engine/properties/NSUndoManagerDetails.h"
#include "engine/storage/KivMipmapBuffer.h"
#include "engine/storage/KivPixelFormat.h"
#include "engine/storage/KivStorage2.h"
#include "engine/storage/KivTiledBuffer.h"
#include "platform/UndoManager.h"
#include "platform/UndoRegistrationOff.h"

#include <algorithm>
#include <set>

namespace {

using MergerList = KivImage3::MergerList;

const QString kEnabled = QStringLiteral("enabled");
const QString kOpacity = QStringLiteral("opacity");
const QString kMasking = QStringLiteral("masking");

bool contains(const MergerList& list, const KivMerger* merger) {
    return std::any_of(list.begin(), list.end(), [merger](const auto& m) { return m.get() == merger; });
}

// Quiet changes reach no delegate: the merger's parameters and merge nodes are
// marked out of date by hand, so the next pass composites with the new values.
void refreshRendering(KivMerger& merger) {
    merger.invalidateParameters();
    merger.dirtyMergeNodes();
}

// The merger's settings at their defaults (full opacity, shown, unmasked) but
// for the text's wrapping width, which shapes its pixels rather than how they
// are composited; answers the settings to put back.
QVariantMap resetForRenderingAlone(KivMerger& merger) {
    const QVariantMap saved = merger.properties()->dictionaryValue();
    merger.properties()->resetAllValuesToDefaultWithQuiet(true);
    if (saved.contains(KivTextLayer::TextWidthKey))
        (void)merger.properties()->updateValuesFromDictionary(
            {{KivTextLayer::TextWidthKey, saved.value(KivTextLayer::TextWidthKey)}}, false, QString(), true);
    refreshRendering(merger);
    return saved;
}

void setEnabled(KivMerger& merger, bool enabled) {
    if (merger.properties()->boolForKey(kEnabled) != enabled) merger.properties()->setBool(enabled, kEnabled);
}

void setMaskingQuietly(KivMerger& merger, int64_t masking) {
    const KivPropertiesQuietScope quiet(merger.properties(), true, true);
    merger.properties()->setInteger(masking, kMasking);
}

void unite(CGRect& bounds, const KivMerger& merger) {
    if (const auto* content = merger.isContentType() ? dynamic_cast<const KivContentMerger*>(&merger) : nullptr) {
        const CGRect rect = content->rectInDocumentSpace();
        if (!CGRectIsNull(rect)) bounds = CGRectUnion(bounds, rect);
    }
}

}  // namespace

// --- The isolated render ----------------------------------------------------------------------------

void KivImage3::storeAllMergersEnabledProperty() {
    for (const auto& merger : allMergers()) {
        if (!merger->hasEffects()) continue;
        merger->setEnabledBak(merger->isEnabled());
        merger->setEffectsEnabledBak(merger->areEffectsEnabled());
        merger->setBlendingBak(merger->blending());
        merger->setOpacityBak(merger->properties()->floatForKey(kOpacity));
    }
}

void KivImage3::restoreAllMergersEnabledProperty() {
    const UndoRegistrationOff off(undoManager_.get());
    for (const auto& merger : allMergers()) {
        if (!merger->hasEffects()) continue;
        setEnabled(*merger, merger->enabledBak());
        merger->setOpacityQuiet(merger->opacityBak());
        if (merger->effects()) {
            if (merger->effectsEnabledBak())
                merger->enableEffectsQuiet();
            else
                merger->disableEffectsQuiet();
            merger->setBlendingQuiet(merger->blendingBak());
        }
        refreshRendering(*merger);
    }
    invalidateGraph();
}

void KivImage3::storeMaskingForMergers(const MergerList& mergers) {
    for (const auto& merger : mergers)
        merger->setMaskingBak(static_cast<int>(merger->properties()->integerForKey(kMasking)));
}

void KivImage3::resetMaskingForMergers(const MergerList& mergers) {
    const UndoRegistrationOff off(undoManager_.get());
    for (const auto& merger : mergers) {
        setMaskingQuietly(*merger, 1);
        refreshRendering(*merger);
    }
    invalidateGraph();
}

void KivImage3::restoreMaskingForMergers(const MergerList& mergers) {
    const UndoRegistrationOff off(undoManager_.get());
    for (const auto& merger : mergers) {
        setMaskingQuietly(*merger, merger->maskingBak());
        refreshRendering(*merger);
    }
    invalidateGraph();
}

CGRect KivImage3::enableForMergeWithMergers(const MergerList& mergers, bool forceEnable, bool forceDisablingEffects) {
    const UndoRegistrationOff off(undoManager_.get());
    for (const auto& merger : allMergers())
        if (merger->hasEffects()) setEnabled(*merger, false);
    CGRect bounds = CGRectMake(0, 0, size_.width, size_.height);
    std::set<const KivMerger*> groups;
    const auto switchOn = [&](KivMerger& merger) {
        setEnabled(merger, forceEnable || merger.enabledBak());
        if (forceDisablingEffects) merger.disableEffectsQuiet();
        unite(bounds, merger);
        refreshRendering(merger);
    };
    for (const auto& merger : mergers) {
        if (!merger->hasEffects()) continue;
        switchOn(*merger);
        if (!merger->isGroupMergerType()) continue;
        groups.insert(merger.get());
        for (const auto& descendant : std::static_pointer_cast<KivGroupMerger>(merger)->allDescendants()) {
            if (!descendant->hasEffects()) continue;
            if (descendant->isGroupMergerType()) groups.insert(descendant.get());
            switchOn(*descendant);
        }
    }
    // A group around a listed merger lets it through but adds nothing of its own.
    for (const auto& merger : mergers) {
        for (const auto& group : merger->allAscendants()) {
            setEnabled(*group, true);
            if (groups.count(group.get())) continue;
            group->setOpacityQuiet(1.0f);
            group->disableEffectsQuiet();
            group->setBlendingQuiet(1);
            refreshRendering(*group);
        }
    }
    invalidateGraph();
    return bounds;
}

std::shared_ptr<KivTiledBuffer> KivImage3::renderDisplayInRect(CGRect bounds) {
    if (!rootLayers_ || !rootLayers_->display()) return nullptr;
    rootLayers_->display()->setRectInDocumentSpace(bounds);
    invalidateGraph();
    updateGraphIfNecessary();
    const auto node = displayNode();
    const auto level = getGLBufferForLevel(1);
    if (!node || !level) return nullptr;
    node->dirtyAll();
    level->updateTileDataIfNecessary();
    KivGraphProcessor& processor = KivProcessingManager::sharedInstance().graphProcessor();
    for (const auto& tile : level->allStorages())
        if (const auto clean = processor.getCleanStorageWithNode(node, tile->location(), 1))
            KivGraphProcessor::auxUnlockOperationStorage(clean);
    return level;
}

std::shared_ptr<KivLayer3> KivImage3::renderLayerInRect(CGRect bounds) {
    const auto rendered = renderDisplayInRect(bounds);
    if (!rendered) return nullptr;
    const auto copy = initWithTiledBuffer(*rendered);
    auto content = KivMipmapBuffer::createMipmapBuffer();
    content->setRectInDocumentSpace(bounds);
    content->setOffsetToDocumentTopLeftCornerInDocumentSpace(
        rendered->mipmapBuffer() ? rendered->mipmapBuffer()->offsetToDocumentTopLeftCornerInDocumentSpace()
                                 : CGPointMake(0, 0));
    content->setFormat(KivPixelFormat::RGBA8);
    content->setColorForCreatedStorages(Color::clearColor());
    content->attachBuffer(copy, 1);
    return KivLayer3::initWithImage(shared_from_this(), content);
}

void KivImage3::endIsolatedRender() {
    if (rootLayers_ && rootLayers_->display())
        rootLayers_->display()->setRectInDocumentSpace(CGRectMake(0, 0, size_.width, size_.height));
    restoreAllMergersEnabledProperty();
}

// --- Offering the merges ----------------------------------------------------------------------------

bool KivImage3::canMergeDown() const {
    const auto active = activeLayer_;
    if (!active || active->isGroupMergerType() || !active->hasEffects() || !active->isEnabled()) return false;
    const auto group = active->groupMerger();
    const int index = active->indexInGroup();
    if (!group || index <= 0) return false;
    const auto below = group->mergerAtIndex(static_cast<std::size_t>(index - 1));
    if (!below || !below->isContentType() || !below->isEnabled()) return false;
    // A plain layer never merges onto a mask.
    return active->isMaskOrClippingMask() || !below->isMaskOrClippingMask();
}

bool KivImage3::canMergeSelected() const {
    const MergerList selected = selectedLayers();
    return selected.size() >= 2 &&
           std::any_of(selected.begin(), selected.end(), [](const auto& merger) { return merger->isEnabled(); });
}

bool KivImage3::canMergeVisible() const {
    return activeLayer_ && activeLayer_->hasEffects() && activeLayer_->isEnabled() && enabledMergers().size() >= 2 &&
           !reallyVisibleMergers().empty();
}

bool KivImage3::canMergeAll() const { return allMergers().size() > 1 && !reallyVisibleMergers().empty(); }

bool KivImage3::canMergeFlatten() const { return !allMergers().empty() && !reallyVisibleMergers().empty(); }

bool KivImage3::canMergeGroup() const {
    return activeLayer_ && activeLayer_->isGroupMergerType() && activeLayer_->hasEffects() && activeLayer_->isEnabled();
}

// --- The merges ---------------------------------------------------------------------------------------

void KivImage3::mergeDown() {
    if (!canMergeDown()) return;
    const auto active = activeLayer_;
    const auto below = active->groupMerger()->mergerAtIndex(static_cast<std::size_t>(active->indexInGroup() - 1));
    // A mask merged down onto its base carries the base's own settings.
    const bool keepBottomSettings = active->isMaskOrClippingMask() && !below->isMaskOrClippingMask();
    const MergerList pair{active, below};
    mergeMergers(pair, pair, QStringLiteral("Merge Down"), keepBottomSettings, std::nullopt);
}

void KivImage3::mergeSelected() {
    if (!canMergeSelected()) return;
    const MergerList selected = selectedLayers();
    mergeMergers(selected, selected, QStringLiteral("Merge Selected"), false, std::nullopt);
}

void KivImage3::mergeVisible() {
    if (!canMergeVisible()) return;
    const MergerList visible = reallyVisibleMergers();
    // A hidden layer inside a visible group would go with the group: it stays.
    MergerList kept;
    for (const auto& merger : allMergers()) {
        const auto group = merger->groupMerger();
        if (group && !contains(visible, merger.get()) && contains(visible, group.get())) kept.push_back(merger);
    }
    mergeMergers(visible, visible, QStringLiteral("Merge Visible"), false, std::nullopt, kept);
}

void KivImage3::mergeAll() {
    if (!canMergeAll()) return;
    mergeMergers(reallyVisibleMergers(), allMergers(), QStringLiteral("Merge All"), false, std::nullopt);
}

void KivImage3::mergeFlatten() {
    if (!canMergeFlatten()) return;
    mergeMergers(reallyVisibleMergers(), allMergers(), QStringLiteral("Flatten Image"), false, Color::whiteColor());
}

void KivImage3::mergeGroup() {
    if (!canMergeGroup()) return;
    const MergerList selected = selectedLayers();
    mergeMergers(selected, selected, QStringLiteral("Merge Group"), false, std::nullopt);
}

void KivImage3::mergeMergers(const MergerList& mergers, const MergerList& mergersToDelete, const QString& undoTitle,
                             bool keepBottomSettings, const std::optional<Color>& opaqueColor,
                             const MergerList& mergersToKeep) {
    // An open effects edit becomes its own step first.
    applyAndFinishEditingLayerEffects();
    if (mergers.empty() || !rootLayers_) return;
    const bool allMasks = std::all_of(mergers.begin(), mergers.end(), [](const auto& m) { return m->isMask(); });
    const bool allClips =
        std::all_of(mergers.begin(), mergers.end(), [](const auto& m) { return m->isClippingMask(); });
    // Masks merged among themselves render as plain layers and the result is one again.
    const bool resetMasking = allMasks || allClips;
    if (resetMasking) {
        storeMaskingForMergers(mergers);
        resetMaskingForMergers(mergers);
    }
    const auto last = mergers.back();
    QVariantMap saved;
    if (keepBottomSettings) {
        saved = last->properties()->dictionaryValue();
        last->properties()->resetAllValuesToDefaultWithQuiet(true);
        refreshRendering(*last);
    }

    storeAllMergersEnabledProperty();
    const CGRect bounds = enableForMergeWithMergers(mergers, false, false);
    const std::shared_ptr<KivLayer3> layer = renderLayerInRect(bounds);
    if (layer) {
        if (opaqueColor)
            if (const auto pixels = layer->contentBuffer() ? layer->contentBuffer()->bufferInLevel(1) : nullptr)
                makeOpaqueWithColor(*pixels, *opaqueColor);
        layer->setNameQuiet(QStringLiteral("Layer Merged %1").arg(allLayersAndVectors().size() + 1));
        if (allMasks || allClips) setMaskingQuietly(*layer, allMasks ? 2 : 3);
    }
    endIsolatedRender();
    if (keepBottomSettings) {
        last->properties()->updateValuesFromDictionary(saved, false, QString(), true);
        refreshRendering(*last);
        if (layer) layer->properties()->updateValuesFromDictionary(saved, false, QString(), true);
    }
    if (resetMasking) restoreMaskingForMergers(mergers);
    if (!layer) {
        updateGraph();
        return;
    }

    prepareToUndo(*undoManager_);
    undoManager_->beginUndoGrouping();
    const auto group = last->groupMerger();
    const auto index = static_cast<std::size_t>(std::max(0, last->indexInGroup()));
    addMerger(layer, group, index);
    if (!mergersToKeep.empty()) (void)moveMergers(mergersToKeep, group, index);
    deleteMergers(mergersToDelete, false);
    activateMerger(layer);
    undoManager_->endUndoGrouping();
    finalizeUndoWithTitle(*undoManager_, undoTitle, shared_from_this(), std::nullopt);

    updateLayersTreeView();
    rebuildGraph();
    updateTilesVisibility();
    refreshCanvas();
}

// --- The masks of one layer ----------------------------------------------------------------------------

std::shared_ptr<KivStorage2> KivImage3::mergedRamStorageForMasksForMerger(const std::shared_ptr<KivMerger>& merger,
                                                                          bool* allDisabled, CGRect* bounds) {
    const auto group = merger ? merger->groupMerger() : nullptr;
    const MergerList masks = group ? group->maskMergersOverMerger(*merger) : MergerList();
    const bool noneEnabled = std::none_of(masks.begin(), masks.end(), [](const auto& m) { return m->isEnabled(); });
    if (allDisabled) *allDisabled = noneEnabled;
    storeMaskingForMergers(masks);
    storeAllMergersEnabledProperty();
    resetMaskingForMergers(masks);
    const CGRect rect = enableForMergeWithMergers(masks, noneEnabled, false);
    if (bounds) *bounds = rect;
    std::shared_ptr<KivStorage2> storage;
    if (const auto rendered = renderDisplayInRect(rect)) storage = rendered->getRAMStorageWithRect(rect);
    endIsolatedRender();
    restoreMaskingForMergers(masks);
    rebuildGraph();
    updateTilesVisibility();
    return storage;
}

std::shared_ptr<KivStorage2> KivImage3::ramStorageOfMergerAlone(const std::shared_ptr<KivMerger>& merger,
                                                                CGRect* bounds) {
    if (bounds) *bounds = CGRectNull;
    if (!merger || !merger->properties() || !merger->groupMerger() || !rootLayers_) return nullptr;
    // As rasterizing renders a layer; everything is put back afterwards.
    const QVariantMap saved = resetForRenderingAlone(*merger);
    const MergerList alone{merger};
    storeAllMergersEnabledProperty();
    storeMaskingForMergers(alone);
    const CGRect rect = enableForMergeWithMergers(alone, true, true);
    resetMaskingForMergers(alone);
    merger->setBlendingQuiet(1);
    std::shared_ptr<KivStorage2> storage;
    if (const auto rendered = renderDisplayInRect(rect)) storage = rendered->getRAMStorageWithRect(rect);
    endIsolatedRender();
    restoreMaskingForMergers(alone);
    merger->properties()->updateValuesFromDictionary(saved, false, QString(), true);
    refreshRendering(*merger);
    rebuildGraph();
    updateTilesVisibility();
    if (storage && bounds) *bounds = rect;
    return storage;
}

CGRect KivImage3::mergedBoundsForMasksForMerger(const std::shared_ptr<KivMerger>& merger, bool* allDisabled) {
    const auto group = merger ? merger->groupMerger() : nullptr;
    const MergerList masks = group ? group->maskMergersOverMerger(*merger) : MergerList();
    const bool noneEnabled = std::none_of(masks.begin(), masks.end(), [](const auto& m) { return m->isEnabled(); });
    if (allDisabled) *allDisabled = noneEnabled;
    CGRect bounds = CGRectNull;
    for (const auto& mask : masks) {
        if (!noneEnabled && !mask->isEnabled()) continue;
        auto* content = mask->isContentType() ? dynamic_cast<KivContentMerger*>(mask.get()) : nullptr;
        if (!content) continue;
        bounds = CGRectUnion(bounds, mask->isTextType() ? content->rectInDocumentSpace()
                                                        : content->contentBoundsInDocumentSpace());
    }
    return bounds;
}

// --- Rasterizing ----------------------------------------------------------------------------------------

void KivImage3::rasterizeLayers() {
    const MergerList rasterizable = selectedRasterizableLayers();
    if (rasterizable.empty() || !undoManager_) return;
    prepareToUndo(*undoManager_);
    undoManager_->beginUndoGrouping();
    for (const auto& merger : rasterizable) rasterizeLayer(merger, false);
    undoManager_->endUndoGrouping();
    finalizeUndoWithTitle(*undoManager_, QStringLiteral("Rasterize"), shared_from_this(), std::nullopt);
}

void KivImage3::rasterizeLayer(const std::shared_ptr<KivMerger>& merger, bool rasterizeEffects) {
    if (!merger || !merger->properties() || !undoManager_ || !rootLayers_) return;
    const auto group = merger->groupMerger();
    if (!group) return;
    const auto index = static_cast<std::size_t>(std::max(0, merger->indexInGroup()));
    const bool wasActive = activeLayer_ == merger;
    // The merger renders at full opacity, shown and unmasked; its settings come back afterwards.
    const QVariantMap saved = resetForRenderingAlone(*merger);

    const MergerList alone{merger};
    storeAllMergersEnabledProperty();
    storeMaskingForMergers(alone);
    const CGRect bounds = enableForMergeWithMergers(alone, false, !rasterizeEffects);
    resetMaskingForMergers(alone);
    // Effects left out of the pixels leave the layer's blend mode out too.
    if (!rasterizeEffects) merger->setBlendingQuiet(1);
    const std::shared_ptr<KivLayer3> layer = renderLayerInRect(bounds);
    if (layer) {
        layer->setNameQuiet(merger->name());
        if (!rasterizeEffects && merger->effects()) {
            if (const auto own = layer->effects()) own->cleanup();
            layer->setEffects(merger->effects()->copyEffects());
        }
    }
    endIsolatedRender();
    restoreMaskingForMergers(alone);
    merger->properties()->updateValuesFromDictionary(saved, false, QString(), true);
    refreshRendering(*merger);
    if (!layer) {
        updateGraph();
        return;
    }
    layer->properties()->updateValuesFromDictionary(saved, false, QString(), true);

    prepareToUndo(*undoManager_);
    undoManager_->beginUndoGrouping();
    addMerger(layer, group, index);
    deleteMergers(alone, false);
    if (wasActive) activateMerger(layer);
    undoManager_->endUndoGrouping();
    finalizeUndoWithTitle(*undoManager_, QStringLiteral("Rasterize"), shared_from_this(), std::nullopt);

    updateLayersTreeView();
    rebuildGraph();
    updateTilesVisibility();
    refreshCanvas();
}
