/*
 * Runs the live edit of one layer's effects and the commands that copy, paste, clear, rasterize
 * and switch effects. An edit keeps a detached copy of the effect set and turns undo registration
 * off. Applying turns it on again and records one step holding that copy, provided the layer still
 * exists; cancelling puts the copy back and records nothing. Commands that change effects apply an
 * open edit first, since their records would otherwise be made with registration off. Paste, clear
 * and the undo of an edit replace sets through setLayerEffects, which registers its own inverse.
 */
#include "engine/document/KivImage3.h"

#include "engine/document/KivEffectSet.h"
#include "engine/document/KivMerger.h"
#include "engine/graph/KivNode3.h"
#include "engine/properties/KivPresetManager.h"
#include "engine/properties/NSUndoManagerDetails.h"
#include "platform/NotificationCenter.h"
#include "platform/UndoManager.h"

namespace {
const QString kEditTitle = QStringLiteral("Edit Layers Effects");

std::shared_ptr<KivLayerEffectsPresetContainer> effectsLibrary() {
    const auto manager = KivPresetManager::sharedInstance();
    return manager ? manager->layerEffectsPresetContainer() : nullptr;
}

std::shared_ptr<KivEffectSet> effectSetOf(const KivMerger& layer) {
    return std::dynamic_pointer_cast<KivEffectSet>(layer.effects());
}

// Looks at the single effects, not at the layer's switch, which areEffectsEnabled tells. A layer
// that is switched off but has an effect turned on inside its set still counts here.
bool carriesEnabledEffect(const KivMerger& layer) { return layer.hasEffects() && layer.hasAnyEffectEnabled(); }
}  // namespace

void KivImage3::stopObservingUndoAndRedo() {
    for (const QString& name : {UndoManager::WillUndoChangeNotification, UndoManager::WillRedoChangeNotification})
        NotificationCenter::defaultCenter()->removeObserver(this, name, undoManager_.get());
}

bool KivImage3::canEditEffects() const {
    return activeLayer_ && activeLayer_->hasEffects() && selectedLayers().size() == 1;
}

// The edit works on the layer's own set, and the copy is what undo or cancel returns to. The
// switch state is stored separately, since it belongs to the layer and not to the set. The layer
// is held weakly, so an open edit does not keep it alive.
void KivImage3::startEditingLayerEffects() {
    if (isEditingLayerEffects() || !canEditEffects()) return;
    const auto layer = activeLayer_;
    const auto current = effectSetOf(*layer);
    if (!current) return;
    effectsEnabledBak_ = layer->areEffectsEnabled();
    layerEffectsBak_ = std::static_pointer_cast<KivEffectSet>(current->copy());
    layerEffectsBak_->detachFromMerger();
    layerEffectsEditLayer_ = layer;
    editState_.editingLayerEffects = true;
    // Must be matched by exactly one enableUndoRegistration, which both ways of ending the edit
    // call. The check for a running edit at the top keeps a second start from disabling it twice.
    undoManager_->disableUndoRegistration();
    // An undo asked for while the edit is open first applies it (and so takes
    // it back), instead of running with registration off and losing its redo.
    // A redo applies it too: the edit is then the newest step, which leaves
    // nothing to redo.
    for (const QString& name : {UndoManager::WillUndoChangeNotification, UndoManager::WillRedoChangeNotification})
        NotificationCenter::defaultCenter()->addObserver<KivImage3>(
            shared_from_this(), name, undoManager_.get(),
            [](KivImage3& image, const Notification&) { image.applyAndFinishEditingLayerEffects(); });
    current->updateDefaults();
    // Effects that were off are switched on for the edit so that its changes can be seen, and the
    // picture is redrawn for that. Both endings use the stored state to deal with this temporary
    // switch.
    if (effectsEnabledBak_) return;
    layer->enableEffectsQuiet();
    updateLayersTreeView();
    rebuildGraph();
    refreshCanvas();
}

void KivImage3::applyAndFinishEditingLayerEffects() {
    if (!isEditingLayerEffects()) return;
    const auto layer = layerEffectsEditLayer_.lock();
    // The edit is marked as closed and the observers are removed before any undo work, so a
    // further call returns at the first check. Registration must be on again before prepareToUndo,
    // or the step would be lost.
    editState_.editingLayerEffects = false;
    layerEffectsEditLayer_.reset();
    stopObservingUndoAndRedo();
    undoManager_->enableUndoRegistration();
    if (!layer) {
        layerEffectsBak_.reset();
        return;
    }
    if (const auto library = effectsLibrary()) library->useAsDefault(effectSetOf(*layer));
    // Takes back the temporary switch without a record, so that enableEffects below starts from
    // off and its record leads back there. Undo runs backwards: the old set returns first, then
    // the effects go off.
    if (!effectsEnabledBak_) layer->disableEffectsQuiet();
    prepareToUndo(*undoManager_);
    undoManager_->beginUndoGrouping();
    // Switched on through the layer's values, so the undo switches them off again.
    if (!effectsEnabledBak_) layer->enableEffects();
    // Moving the copy into the record also empties the member, so the next edit starts without a
    // leftover. The undo passes a title, which makes setLayerEffects register the redo.
    undoManager_->registerUndo([weak = weak_from_this(), layer, old = std::move(layerEffectsBak_)] {
        if (const auto image = weak.lock()) image->setLayerEffects(layer, old, kEditTitle);
    });
    undoManager_->endUndoGrouping();
    finalizeUndoWithTitle(*undoManager_, kEditTitle, shared_from_this(), std::nullopt);
}

void KivImage3::cancelEditingLayerEffects() {
    if (!isEditingLayerEffects()) return;
    const auto layer = layerEffectsEditLayer_.lock();
    editState_.editingLayerEffects = false;
    layerEffectsEditLayer_.reset();
    stopObservingUndoAndRedo();
    // Registration stays off until the old set and switch state are back, so a cancelled edit
    // leaves no undo step. If the layer is gone, there is nothing to restore, but the edit is
    // still closed.
    if (layer && layerEffectsBak_) {
        if (const auto current = layer->effects()) current->cleanup();
        layer->setEffects(layerEffectsBak_);
        if (!effectsEnabledBak_) layer->disableEffectsQuiet();
    }
    layerEffectsBak_.reset();
    undoManager_->enableUndoRegistration();
    updateLayersTreeView();
    rebuildGraph();
    refreshCanvas();
}

// Replaces the set of a layer and keeps the old one for undo. With a title the call registers
// itself with the old set, so undo and redo swap the two sets back and forth; without one the
// change leaves no record. A null set or a layer without effects changes nothing.
void KivImage3::setLayerEffects(const std::shared_ptr<KivMerger>& layer, const std::shared_ptr<KivEffectSet>& effects,
                                const std::optional<QString>& undoTitle) {
    if (!layer || !effects || !layer->hasEffects()) return;
    const auto old = effectSetOf(*layer);
    if (old) old->detachFromMerger();
    if (undoTitle) {
        prepareToUndo(*undoManager_);
        undoManager_->registerUndo([weak = weak_from_this(), layer, old, title = *undoTitle] {
            if (const auto image = weak.lock()) image->setLayerEffects(layer, old, title);
        });
        finalizeUndoWithTitle(*undoManager_, *undoTitle, shared_from_this(), std::nullopt);
    }
    layer->setEffects(effects);
    updateLayersTreeView();
    rebuildGraph();
    // Looked up after rebuildGraph so that the node belongs to the rebuilt graph, and marked
    // before the canvas is refreshed.
    if (const auto merge = layer->mergeNode()) merge->dirtyAll();
    refreshCanvas();
}

bool KivImage3::canCopyEffects() const { return activeLayer_ && carriesEnabledEffect(*activeLayer_); }

void KivImage3::copyEffects() {
    if (!canCopyEffects()) return;
    if (const auto library = effectsLibrary()) library->copyToClipboard(effectSetOf(*activeLayer_));
}

bool KivImage3::canPasteEffects() const {
    const auto library = effectsLibrary();
    return library && library->clipboardContainsItem() && !selectedLayers().empty();
}

void KivImage3::pasteEffects() {
    applyAndFinishEditingLayerEffects();
    if (!canPasteEffects()) return;
    const auto item = std::dynamic_pointer_cast<KivEffectSet>(effectsLibrary()->itemInClipboard());
    if (!item) return;
    for (const auto& layer : selectedLayers()) {
        if (!layer->hasEffects()) continue;
        // Each layer gets its own copy, since a shared set would carry later edits of one layer
        // over to the others.
        setLayerEffects(layer, std::static_pointer_cast<KivEffectSet>(item->copy()), QStringLiteral("Paste Effects"));
    }
}

bool KivImage3::canClearEffects() const {
    for (const auto& layer : selectedLayers())
        if (carriesEnabledEffect(*layer)) return true;
    return false;
}

void KivImage3::clearEffects() {
    applyAndFinishEditingLayerEffects();
    for (const auto& layer : selectedLayers()) {
        if (!carriesEnabledEffect(*layer)) continue;
        // Clearing swaps in a new set instead of emptying the old one, which undo still needs
        // unchanged.
        setLayerEffects(layer, KivEffectSet::initWithMerger(layer), QStringLiteral("Clear Effects"));
    }
}

bool KivImage3::canRasterizeEffects() const { return canClearEffects(); }

void KivImage3::rasterizeEffects() {
    applyAndFinishEditingLayerEffects();
    if (!undoManager_ || !canRasterizeEffects()) return;
    // Collected before the loop, because rasterizing a layer changes the very condition it is
    // chosen by. The shared undo group then takes the layers back together.
    MergerList baked;
    for (const auto& layer : selectedLayers())
        if (carriesEnabledEffect(*layer)) baked.push_back(layer);
    prepareToUndo(*undoManager_);
    undoManager_->beginUndoGrouping();
    for (const auto& layer : baked) rasterizeLayer(layer, true);
    undoManager_->endUndoGrouping();
    finalizeUndoWithTitle(*undoManager_, QStringLiteral("Rasterize Effects"), shared_from_this(), std::nullopt);
}

bool KivImage3::canEnableEffects() const {
    for (const auto& layer : selectedLayers())
        if (layer->hasEffects() && !layer->areEffectsEnabled()) return true;
    return false;
}

// Applying the open edit comes before the layers are picked, because it can change their state: a
// layer edited with its effects off comes out of it with them on and needs no switching.
void KivImage3::enableEffects() {
    applyAndFinishEditingLayerEffects();
    MergerList switched;
    for (const auto& layer : selectedLayers())
        if (layer->hasEffects() && !layer->areEffectsEnabled()) switched.push_back(layer);
    // Through the layers' values, as one step for all of them.
    multiSetLayerProperty(QStringLiteral("effectsEnabled"), 1, switched);
}

bool KivImage3::canDisableEffects() const {
    // Asks more than canEnableEffects does: the switch must be on and an effect within the set
    // turned on too, since otherwise switching off would change nothing visible.
    for (const auto& layer : selectedLayers())
        if (carriesEnabledEffect(*layer) && layer->areEffectsEnabled()) return true;
    return false;
}

void KivImage3::disableEffects() {
    applyAndFinishEditingLayerEffects();
    MergerList switched;
    for (const auto& layer : selectedLayers())
        if (carriesEnabledEffect(*layer) && layer->areEffectsEnabled()) switched.push_back(layer);
    multiSetLayerProperty(QStringLiteral("effectsEnabled"), 0, switched);
}
