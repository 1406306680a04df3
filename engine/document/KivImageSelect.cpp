/*
 * Carries out the selection commands on a document's mask. The mask is not held here: methods
 * fetch it from the document, which is held weakly, and do without it when either is missing. A
 * transformation begins with startTransforming, follows the handles through
 * setTransformablePerspectiveTransform, is written by applyTransformingWithUndoTitle and is closed
 * by endTransforming. The one-step turns and flips drive the shared selection tools and commit
 * through the same apply step, with specialTransforming_ telling whether there is something to
 * commit.
 */
#include "engine/document/KivImageSelect.h"

#include "engine/document/KivCanvas.h"
#include "engine/document/KivImage3.h"
#include "engine/document/KivLayer3.h"
#include "engine/document/KivPerspectiveTrans.h"
#include "engine/document/KivSelectable.h"
#include "engine/document/KivSelectionTools.h"
#include "engine/graph/KivProcessingManager.h"
#include "engine/properties/NSUndoManagerDetails.h"
#include "engine/storage/KivStorage2.h"
#include "engine/storage/KivTiledBuffer.h"
#include "foundation/CocoaErrors.h"
#include "platform/MainTimer.h"
#include "platform/UndoManager.h"

#include <QDir>

#include <numbers>

namespace {
const QString kSelectableName = QStringLiteral("Selectable");
const QString kSelectionFolder = QStringLiteral("Selection");
}  // namespace

// --- Creation and persistence ------------------------------------------------------------------

std::shared_ptr<KivImageSelect> KivImageSelect::initWithDictionary(const QVariantMap& dictionary,
                                                                   const std::shared_ptr<KivImage3>& image) {
    // The element is built directly, not through makeWithImage, so commonInit does not run and no
    // empty mask is made just to be replaced by the one from the dictionary.
    auto select = std::make_shared<KivImageSelect>();
    select->setImage(image);
    if (!image) return select;
    auto mask = KivSelectable::initWithDictionary(dictionary, image);
    // The old mask is cleaned up while the document still holds it, before the new one takes its
    // place.
    if (const auto& previous = image->selectable()) previous->cleanup();
    image->setSelectable(mask);
    mask->setName(kSelectableName);
    mask->selectFromSelf();
    return select;
}

void KivImageSelect::commonInit() {
    // The mask must exist before any command runs, because commands skip their work without one.
    addSelectableIfNecessary();
    KivImageElement::commonInit();
}

void KivImageSelect::cleanup() {
    // A rebuild of the outline that is still waiting must not run after cleanup.
    if (transformAntsTimer_) transformAntsTimer_->invalidate();
    transformAntsTimer_.reset();
}

void KivImageSelect::addSelectableIfNecessary() {
    const auto document = image();
    // An existing mask is left as it is, so repeated calls change nothing.
    if (!document || document->selectable()) return;
    auto mask = KivSelectable::initWithImage(document);
    document->setSelectable(mask);
    mask->setName(kSelectableName);
    // Without an active raster layer the mask keeps the geometry that initWithImage gave it.
    if (const auto layer = document->layerTypeActiveLayer()) {
        mask->setRectInDocumentSpace(layer->rectInDocumentSpace());
        mask->setOffsetToDocumentTopLeftCornerInDocumentSpace(layer->offsetToDocumentTopLeftCornerInDocumentSpace());
    }
    document->invalidateGraph();
}

std::shared_ptr<KivSelectable> KivImageSelect::selectable() const {
    const auto document = image();
    return document ? document->selectable() : nullptr;
}

QVariantMap KivImageSelect::dictionaryValue() const {
    const auto mask = selectable();
    return mask ? mask->dictionaryValue() : QVariantMap();
}

bool KivImageSelect::writeToURL(const QUrl& url, const QUrl* originalContentsURL, Error* error) {
    // Having nothing to write counts as success: no folder is made and the error slot stays
    // untouched.
    if (!hasSelection()) return true;
    const auto mask = selectable();
    const QString folder = QDir(url.toLocalFile()).filePath(kSelectionFolder);
    if (!QDir().mkpath(folder) && error)
        *error = Error(NSCocoaErrorDomain, NSFileWriteUnknownError,
                       {{QStringLiteral("NSFilePath"), folder},
                        {QStringLiteral("NSLocalizedDescription"),
                         QStringLiteral("The folder \"%1\" could not be created.").arg(kSelectionFolder)}});
    // The mask is asked to write in any case: its own failure reports through the same slot.
    const QUrl file = QUrl::fromLocalFile(QDir(folder).filePath(mask->identifier() + QStringLiteral(".bmp.lz4")));
    return mask->writeToURL(file, originalContentsURL, error);
}

// --- Queries -------------------------------------------------------------------------------------

bool KivImageSelect::hasSelection() const {
    const auto mask = selectable();
    // A mask alone is not a selection, since a new document element starts with an empty one.
    return mask && mask->isAnythingSelected();
}

bool KivImageSelect::isPixelSelectedAtLocation(CGPoint location) const {
    if (!hasSelection()) return false;
    const auto tiles = selectable()->getTiledBuffer();
    // The threshold falls between two byte values: 127/255 is about 0.498 and counts as
    // unselected, 128/255 is about 0.502 and counts as selected.
    return tiles && tiles->colorAtLocation(location).alpha() >= 0.5;
}

bool KivImageSelect::isMarchingAntsVisible() const {
    const auto mask = selectable();
    return mask && mask->viewMode() == KivSelectionViewModeMarchingAnts;
}

bool KivImageSelect::isQuickMaskVisible() const {
    const auto mask = selectable();
    return mask && mask->viewMode() == KivSelectionViewModeQuickMask;
}

bool KivImageSelect::isNoneVisible() const {
    const auto mask = selectable();
    return mask && mask->viewMode() == KivSelectionViewModeNone;
}

bool KivImageSelect::canReselect() const {
    // A stored selection is offered again just while nothing is selected.
    if (hasSelection()) return false;
    const auto mask = selectable();
    return mask && mask->hasStoredSelection();
}

bool KivImageSelect::canAlphaToSelection() const {
    const auto document = image();
    if (!document) return false;
    // One enabled layer among the selected ones is enough.
    for (const auto& layer : document->selectedLayers())
        if (layer->isEnabled()) return true;
    return false;
}

// --- Commands ------------------------------------------------------------------------------------

void KivImageSelect::selectAll() {
    const auto document = image();
    if (!document) return;
    document->updateSelectedLayerSizesIfNecessary();
    if (const auto mask = selectable()) mask->selectAll();
}

void KivImageSelect::deselect() {
    // Removing the handles stands outside the test, so they go even when nothing was selected.
    if (hasSelection()) selectable()->deselect();
    removeEditingHelpersIfNecessary();
}

void KivImageSelect::invert() {
    if (const auto mask = selectable()) mask->invert();
}

void KivImageSelect::reselect() {
    if (const auto mask = selectable()) mask->reselect();
}

void KivImageSelect::alphaToSelection(int64_t combineMode) { alphaOfCompositeToSelection(combineMode, false); }

void KivImageSelect::mergedAlphaToSelection(int64_t combineMode) { alphaOfCompositeToSelection(combineMode, true); }

// Both alpha commands end here: the layers are merged into a temporary storage, whose alpha the
// mask then combines with its own content. The modes are those of the header's shortcuts: 1 new, 2
// add, 3 subtract, 4 intersect.
void KivImageSelect::alphaOfCompositeToSelection(int64_t combineMode, bool wholeImage) {
    const auto document = image();
    const auto mask = selectable();
    if (!document || !mask) return;
    document->updateSelectedLayerSizesIfNecessary();
    const auto merged = document->mergedRAMStorage(wholeImage);
    // The mode stays for the next command that combines.
    mask->setCombineMode(combineMode);
    // Without a merged result the mask's pixels stay as they were, though the combine mode has
    // already changed.
    if (merged) {
        mask->selectFromRAMStorage(*merged);
        // The temporary storage is released once the mask has finished reading it.
        merged->cleanup();
    }
}

void KivImageSelect::expandWithRadius(int32_t radius) {
    if (const auto mask = selectable()) mask->expandWithRadius(radius);
}

void KivImageSelect::contractWithRadius(int32_t radius) {
    if (const auto mask = selectable()) mask->contractWithRadius(radius);
}

void KivImageSelect::smoothWithRadius(int32_t radius) {
    if (const auto mask = selectable()) mask->smoothWithRadius(radius);
}

void KivImageSelect::borderWithRadius(int32_t radius) {
    if (const auto mask = selectable()) mask->borderWithRadius(radius);
}

void KivImageSelect::blurWithRadius(int32_t radius) {
    if (const auto mask = selectable()) mask->blurWithRadius(radius);
}

void KivImageSelect::sharpen() {
    if (const auto mask = selectable()) mask->sharpen();
}

// --- Transforming the selection ------------------------------------------------------------------

void KivImageSelect::transform() {
    if (const auto tools = KivSelectionTools::shared()) (void)tools->activateFreeTransformOnSelection(true);
}

// Angles are in radians, so a quarter turn is pi/2, positive to the right and negative to the
// left. The last argument picks a flip instead: 1 is horizontal, 2 is vertical, 0 means rotate.
void KivImageSelect::transformRotate90Right() { oneStepTransform(QStringLiteral("Rotate 90° Right"), std::numbers::pi / 2, 0); }
void KivImageSelect::transformRotate90Left() { oneStepTransform(QStringLiteral("Rotate 90° Left"), -std::numbers::pi / 2, 0); }
void KivImageSelect::transformRotate180() { oneStepTransform(QStringLiteral("Rotate 180°"), std::numbers::pi, 0); }
void KivImageSelect::transformFlipHorizontal() { oneStepTransform(QStringLiteral("Flip Horizontal"), 0, 1); }
void KivImageSelect::transformFlipVertical() { oneStepTransform(QStringLiteral("Flip Vertical"), 0, 2); }

// Opens the free transform tool if needed, makes one move with it and commits. If the user already
// has a transformation open, the move just changes its handles and the final call returns without
// committing.
void KivImageSelect::oneStepTransform(const QString& title, double radians, int flip) {
    startSpecialTransform();
    const auto tools = KivSelectionTools::shared();
    if (!tools || !tools->isFreeTransformToolActive()) {
        // With no active tool nothing was moved, so the flag is dropped and a later end call will
        // not commit.
        specialTransforming_ = false;
        return;
    }
    // The angle is read only when no flip is asked for.
    if (flip == 1) tools->flipHorizontal();
    else if (flip == 2) tools->flipVertical();
    else tools->rotate(radians);
    endSpecialTransformWithUndoTitle(title);
}

void KivImageSelect::startSpecialTransform() {
    if (transforming_) {
        // An open transformation takes the command as a turn of its handles.
        specialTransforming_ = false;
        return;
    }
    // The flag is set before the tool is activated, so code that runs during activation already
    // sees isSpecialTransforming() as true.
    specialTransforming_ = true;
    if (const auto tools = KivSelectionTools::shared()) (void)tools->activateFreeTransformOnSelection(false);
}

void KivImageSelect::endSpecialTransformWithUndoTitle(const QString& title) {
    // This is the path taken when the command went to an open transformation, which stays open.
    if (!specialTransforming_) return;
    applyTransformingWithUndoTitle(title);
    // The transform is applied before the tool changes, and the flag stays set through both steps.
    if (const auto tools = KivSelectionTools::shared()) tools->setActiveToolToPrevious();
    specialTransforming_ = false;
}

void KivImageSelect::startTransforming() {
    transforming_ = true;
    if (const auto mask = selectable()) {
        // The size stays locked until endTransforming unlocks it, so each start needs a matching
        // end.
        mask->setSizeLocked(true);
        mask->startTransformingWithClass<KivPerspectiveTrans>();
        // The handles start where the mask is.
        currentPerspectiveTransform_ = KivPerspectiveTransformIdentity;
        // The mask hands back its pending transform as a general type; the cast gives null if it
        // is of another class, and the matrix is then not passed on.
        if (const auto trans = std::dynamic_pointer_cast<KivPerspectiveTrans>(mask->transformable()))
            trans->setPerspectiveTransform(currentPerspectiveTransform_);
    }
    if (const auto document = image()) document->invalidateGraph();
}

void KivImageSelect::setTransformablePerspectiveTransform(const KivPerspectiveTransform& transform) {
    // The matrix is kept in three places, here, in the mask and in the pending transform, and they
    // must change together.
    currentPerspectiveTransform_ = transform;
    if (const auto mask = selectable()) {
        mask->setPerspectiveTransform(transform);
        if (const auto trans = std::dynamic_pointer_cast<KivPerspectiveTrans>(mask->transformable()))
            trans->setPerspectiveTransform(transform);
    }
    if (const auto document = image())
        if (const auto canvas = document->canvas()) canvas->layerModified();
    // Each move restarts the wait. With moves at 0, 0.05 and 0.09 seconds, the first two timers
    // are cancelled and the outline is rebuilt once, at about 0.19 seconds.
    if (transformAntsTimer_) transformAntsTimer_->invalidate();
    // The outline follows the handles on screen and is rebuilt from the pixels once they rest.
    transformAntsTimer_ = MainTimer::scheduledTimer(0.1, [weak = weak_from_this()] {
        if (const auto self = weak.lock()) self->updateMarchingAntsAction();
    });
}

void KivImageSelect::updateMarchingAntsAction() {
    // The timer has fired, so it is dropped before the outline is rebuilt.
    transformAntsTimer_.reset();
    if (const auto mask = selectable()) mask->updateMarchingAnts();
}

// Writes the pending transform into the mask as one undo step. It does not leave the transforming
// state; endTransforming does that.
void KivImageSelect::applyTransformingWithUndoTitle(const QString& title) {
    const auto document = image();
    const auto undoManager = document ? document->undoManager() : nullptr;
    const auto mask = selectable();
    if (!undoManager || !mask) return;
    prepareToUndo(*undoManager);
    // The mask's own undo record and the titled final step go into one group, so a single undo
    // reverts both.
    undoManager->beginUndoGrouping();
    auto& manager = KivProcessingManager::sharedInstance();
    // Refreshing is paused while the mask is rewritten. The pause must be matched by
    // startRefreshing below, so an early return must not be added between them.
    manager.stopRefreshing();
    // The pending transform records the mask for undo before it writes it.
    if (!mask->transformable()) mask->addFullUndo();
    mask->applyTransforming();
    manager.startRefreshing();
    finalizeUndoWithTitle(*undoManager, title, document, std::nullopt);
    undoManager->endUndoGrouping();
}

void KivImageSelect::endTransforming() {
    if (const auto mask = selectable()) {
        mask->endTransforming();
        // This is the identity matrix, row by row, so the mask is no longer shown displaced.
        // currentPerspectiveTransform_ keeps its last value until the next startTransforming.
        mask->setPerspectiveTransform(KivPerspectiveTransform{1, 0, 0, 0, 1, 0, 0, 0, 1});
        mask->setSizeLocked(false);
    }
    // The flag is cleared even when the mask is gone, so one-step commands can open their own
    // transformation again.
    transforming_ = false;
}

// --- View modes ----------------------------------------------------------------------------------

void KivImageSelect::showMarchingAnts() {
    if (const auto mask = selectable()) mask->setViewMode(KivSelectionViewModeMarchingAnts);
}

void KivImageSelect::showQuickMask() {
    const auto mask = selectable();
    if (!mask) return;
    // This is a toggle: from marching ants or no display it goes to quick mask, and from quick
    // mask to marching ants.
    mask->setViewMode(mask->viewMode() == KivSelectionViewModeQuickMask ? KivSelectionViewModeMarchingAnts
                                                                         : KivSelectionViewModeQuickMask);
}

void KivImageSelect::showNone() {
    if (const auto mask = selectable()) mask->setViewMode(KivSelectionViewModeNone);
}

void KivImageSelect::storeQuickMask() {
    // The state is recorded before the switch, which would otherwise hide it.
    restoreQuickMask_ = isQuickMaskVisible();
    if (restoreQuickMask_) showMarchingAnts();
}

void KivImageSelect::restoreQuickMask() {
    // Because showQuickMask toggles, this relies on the ants that storeQuickMask left showing;
    // call it once for each store.
    if (restoreQuickMask_) showQuickMask();
}

// --- Editing handles -----------------------------------------------------------------------------

QVariantMap KivImageSelect::oldEditingHelpersDictionary() const {
    // The handles belong to the shared tools, not to this element; without tools the result is an
    // empty map.
    const auto tools = KivSelectionTools::shared();
    return tools ? tools->oldEditingHelpersDictionary() : QVariantMap();
}

QVariantMap KivImageSelect::editingHelpersDictionary() const {
    const auto tools = KivSelectionTools::shared();
    return tools ? tools->editingHelpersDictionary() : QVariantMap();
}

void KivImageSelect::setEditingHelpersFromDictionary(const QVariantMap& dictionary) {
    if (const auto tools = KivSelectionTools::shared()) tools->setEditingHelpersWihDictionary(dictionary);
}

void KivImageSelect::removeEditingHelpersIfNecessary() {
    if (const auto tools = KivSelectionTools::shared()) tools->removeEditingHelpersIfExist();
}
