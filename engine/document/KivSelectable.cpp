/*
 * Keeps a document's selection mask and runs the commands that change it. A shape command records
 * undo, locks a RAM copy through preSelect, lets the shape processor write it, and ends in
 * postSelect, which rebuilds the outline, puts the copy back and announces the change. Radius
 * commands go through the modify processor and finalizeChange instead. The outline is refreshed
 * lazily: needAntsRender_ marks it stale, and the queries rebuild it before they answer. storage_
 * holds the locked copy and storedStorage_ the selection kept for Reselect, so the order of
 * locking, storing and clearing matters.
 */
#include "engine/document/KivSelectable.h"

#include "engine/document/KivCanvas.h"
#include "engine/document/KivImage3.h"
#include "engine/document/KivImageSelect.h"
#include "engine/selection/KivSelectionModifyProcessor.h"
#include "engine/selection/KivSelectionRenderer.h"
#include "engine/selection/KivSelectionShapeProcessor.h"
#include "engine/graph/KivMaskMonoInvertedOperation.h"
#include "engine/graph/KivMaskMonoOperation.h"
#include "engine/graph/KivNode3.h"
#include "engine/graph/KivRedMaskMonoOperation.h"
#include "engine/properties/NSUndoManagerDetails.h"
#include "engine/storage/KivMipmapBuffer.h"
#include "engine/storage/KivPixelFormat.h"
#include "engine/storage/KivStorage2.h"
#include "engine/storage/KivTiledBuffer.h"
#include "platform/MainScreen.h"
#include "platform/NotificationCenter.h"
#include "platform/UndoManager.h"

#include <cstring>

const QString KivSelectable::Selection2ChangedNotification = QStringLiteral("KivSelection2Changed");

namespace {
CGRect documentRectOf(const std::shared_ptr<KivMergerImage>& image) {
    const CGSize size = image ? image->size() : CGSizeMake(0, 0);
    return CGRectMake(0, 0, size.width, size.height);
}

// Unwraps the undo data that undoRedoSelData packs as a QVariantMap. An empty value or another
// type gives an empty map instead of throwing.
QVariantMap mapOf(const std::any& value) {
    const auto* map = std::any_cast<QVariantMap>(&value);
    return map ? *map : QVariantMap();
}
}  // namespace

// --- Creation and end of life ---------------------------------------------------------------

std::shared_ptr<KivSelectable> KivSelectable::initWithImage(const std::shared_ptr<KivMergerImage>& image) {
    auto mask = std::make_shared<KivSelectable>();
    mask->initWithContentMipmapBuffer(
        image, mask->contentMipmapBufferWithRect(documentRectOf(image), Color::clearColor(),
                                                 KivPixelFormat::OneComponent8));
    return mask;
}

std::shared_ptr<KivSelectable> KivSelectable::initWithDictionary(const QVariantMap& dictionary,
                                                                 const std::shared_ptr<KivMergerImage>& image) {
    auto mask = makeWithDictionary<KivSelectable>(dictionary, image);
    if (!mask->contentBuffer()) {
        // The pixels are read with the document's files; until then the mask lies
        // over the document at its stored place, empty.
        CGRect rect = documentRectOf(image);
        // A key missing from the dictionary reads as 0. With x 10 and y 20 in an 800x600 document
        // the empty mask covers (10, 20, 800, 600).
        rect.origin = CGPointMake(dictionary.value(QStringLiteral("x")).toDouble(),
                                  dictionary.value(QStringLiteral("y")).toDouble());
        mask->createContentNode(
            mask->contentMipmapBufferWithRect(rect, Color::clearColor(), KivPixelFormat::OneComponent8));
    }
    return mask;
}

void KivSelectable::commonInit() {
    combineMode_ = KivSelectionCombineModeNew;
    viewMode_ = KivSelectionViewModeMarchingAnts;
    // shared_from_this needs an owning shared_ptr, so this setup cannot move into the constructor.
    // The renderer and both processors are made before the base initialisation runs.
    const auto self = std::static_pointer_cast<KivSelectable>(shared_from_this());
    selectionRenderer_ = KivSelectionRenderer::initWithSelection(self);
    selectionShapeProcessor_ = KivSelectionShapeProcessor::initWithSelection(self);
    selectionModifyProcessor_ = KivSelectionModifyProcessor::initWithSelection(self);
    KivLoadContentMerger::commonInit();
    viewNode_ = KivNode3::createNode();
    viewNode_->setOperation(KivMaskMonoOperation::createOperation());
    viewNode_->setName(QStringLiteral("Select View"));
}

KivSelectable::~KivSelectable() {
    // The qualified call reflects that virtual dispatch no longer reaches a subclass from a
    // destructor. The flag skips this when cleanup has already run.
    if (!selectableCleanedUp_) KivSelectable::cleanup();
}

void KivSelectable::cleanup() {
    if (!selectableCleanedUp_) {
        selectableCleanedUp_ = true;
        // The locked copy is dropped directly rather than through unlock, so pending writes are
        // not put back into the tiles during teardown.
        if (storage_) storage_->cleanup();
        storage_.reset();
        removeStoredSelection();
        if (viewNode_) viewNode_->cleanup();
        viewNode_.reset();
    }
    KivLoadContentMerger::cleanup();
}

QString KivSelectable::description() const {
    const CGRect rect = rectInDocumentSpace();
    return name() + QStringLiteral(" Selection") +
           QStringLiteral(" rect: {{%1, %2}, {%3, %4}}")
               .arg(rect.origin.x)
               .arg(rect.origin.y)
               .arg(rect.size.width)
               .arg(rect.size.height);
}

std::shared_ptr<KivImageSelect> KivSelectable::imageSelect() const {
    const auto document = std::dynamic_pointer_cast<KivImage3>(image());
    return document ? document->select() : nullptr;
}

// --- Graph ---------------------------------------------------------------------------------------

void KivSelectable::connectNodes() {
    if (nodesConnected()) return;
    // With nothing selected the mask stays out of the graph, and the composite keeps feeding the
    // display directly even in the quick-mask view modes.
    if (!isAnythingSelected()) return;
    // The range test relies on the quick-mask, outside-only and inside-only modes having
    // consecutive values, 2 to 4. A mode added between them would be wired as inside-only by the
    // last branch below.
    if (viewMode_ >= KivSelectionViewModeQuickMask && viewMode_ <= KivSelectionViewModeInsideOnly && viewNode_) {
        const auto document = image();
        const auto display = document ? document->displayNode() : nullptr;
        // The composite is whatever currently feeds the display, so the tree must be joined to the
        // display first. Without a child there is nothing to splice into and the view node stays
        // unwired.
        const auto composite = display ? display->firstChild() : nullptr;
        if (composite) {
            if (viewMode_ == KivSelectionViewModeQuickMask)
                viewNode_->setOperation(KivRedMaskMonoOperation::createOperation());
            else if (viewMode_ == KivSelectionViewModeOutsideOnly)
                viewNode_->setOperation(KivMaskMonoInvertedOperation::createOperation());
            else
                viewNode_->setOperation(KivMaskMonoOperation::createOperation());
            // Composite and mask both become inputs of the view node, the composite first. The
            // view node then joins the display, and only after that is the composite's direct link
            // cut, leaving the path composite, view node, display.
            composite->connectToParentNode(viewNode_);
            if (const auto mask = firstMipmapNode()) mask->connectToParentNode(viewNode_);
            viewNode_->connectToParentNode(display);
            composite->disconnectFromParentNode(display);
        }
    }
    KivLoadContentMerger::connectNodes();
}

void KivSelectable::disconnectNodes() {
    // Taking the view node out here undoes the splice made by connectNodes; the base class handles
    // the mask's own nodes.
    if (viewNode_) viewNode_->disconnect();
    KivLoadContentMerger::disconnectNodes();
}

void KivSelectable::setViewMode(int32_t mode) {
    if (mode == viewMode_) return;
    viewMode_ = mode;
    const auto document = image();
    if (!document) return;
    // Only the mode is stored here. The view node gets its matching operation when connectNodes
    // next runs, so the graph is invalidated as well as the display dirtied.
    if (const auto display = document->displayNode()) display->dirtyAll();
    document->invalidateGraph();
}

// --- The write cycle -----------------------------------------------------------------------------

std::shared_ptr<KivTiledBuffer> KivSelectable::getTiledBuffer() const {
    // Locking, unlocking and the pixel count all go through this one level, so they work on the
    // same pixels.
    return contentBuffer() ? contentBuffer()->bufferInLevel(1) : nullptr;
}

CGSize KivSelectable::maskDocumentSize() const {
    const auto document = image();
    return document ? document->size() : CGSizeMake(0, 0);
}

std::shared_ptr<KivStorage2> KivSelectable::compositeRAMStorage(bool allLayers) {
    const auto document = std::dynamic_pointer_cast<KivImage3>(image());
    return document ? document->mergedRAMStorage(allLayers) : nullptr;
}

CGPoint KivSelectable::convertPointFromDocumentSpaceToOpenGL(CGPoint point) const {
    const auto document = std::dynamic_pointer_cast<KivImage3>(image());
    const auto canvas = document ? document->canvas() : nullptr;
    // Without a canvas the point comes back unconverted. The two methods below have fallbacks too:
    // the main screen's scale and a zero size.
    return canvas ? canvas->convertPointFromDocumentSpaceToOpenGL(point) : point;
}

double KivSelectable::canvasScaleFactor() const {
    const auto document = std::dynamic_pointer_cast<KivImage3>(image());
    const auto canvas = document ? document->canvas() : nullptr;
    return canvas ? canvas->scaleFactor() : MainScreen::scale();
}

CGSize KivSelectable::canvasOpenGLSize() const {
    const auto document = std::dynamic_pointer_cast<KivImage3>(image());
    const auto canvas = document ? document->canvas() : nullptr;
    return canvas ? canvas->openGLSize() : CGSizeMake(0, 0);
}

void KivSelectable::lockToRead() {
    // Releasing first means a copy still locked for writing is put back into the tiles before a
    // fresh one is read, so its changes are not lost.
    unlock();
    if (const auto tiles = getTiledBuffer()) storage_ = tiles->getRAMStorageWithRect(CGRectInfinite);
    lockedToWrite_ = false;
}

void KivSelectable::lockToWrite() {
    lockToRead();
    // Stays false when there were no tiles to copy, so lockedToWrite also tells whether a copy was
    // obtained.
    lockedToWrite_ = storage_ != nullptr;
}

void KivSelectable::unlock() {
    if (storage_) {
        // Only a copy locked for writing goes back to the tiles; one locked for reading is
        // discarded, along with anything written into it. Calling this with no lock held just
        // resets the flag.
        if (lockedToWrite_)
            if (const auto tiles = getTiledBuffer()) tiles->applyRAMStorage(*storage_, CGRectInfinite);
        storage_->cleanup();
        storage_.reset();
    }
    lockedToWrite_ = false;
}

void KivSelectable::clearLockedStorage() {
    // Clears whole rows including any padding, by bytes per row rather than width. The product is
    // formed in size_t so that large masks do not overflow 32 bits.
    if (storage_ && storage_->data8())
        std::memset(storage_->data8(), 0, size_t(storage_->height()) * size_t(storage_->bytesPerRow()));
}

void KivSelectable::changedAndAnnounced() {
    // The flag spares one rebuild: an outline just made from the command's copy is already
    // current, so the flag is used up here. On other paths the outline is marked stale and rebuilt
    // at the next query.
    if (outlineFromCopy_)
        outlineFromCopy_ = false;
    else
        updateMarchingAnts();
    // The outline state is settled before posting, so an observer that asks isAnythingSelected
    // gets an answer for the new mask.
    NotificationCenter::defaultCenter()->postNotificationName(Selection2ChangedNotification);
    changed();
}

void KivSelectable::postSelect() {
    selectionRenderer_->setChangedRect(selectionShapeProcessor_->changedRect());
    selectionRenderer_->updateActiveRect(false);
    // The outline has to be built before unlock, which releases the copy. If no copy was obtained,
    // this is skipped and changedAndAnnounced marks the outline stale instead.
    if (storage_) renderMarchingAntsFromCopy(*storage_);
    unlock();
    if (const auto node = firstMipmapNode()) node->dirtyAll();
    if (const auto document = image()) {
        if (const auto display = document->displayNode()) display->dirtyAll();
        document->invalidateGraph();
    }
    changedAndAnnounced();
}

void KivSelectable::finalizeChange() {
    const CGRect rect = rectInDocumentSpace();
    // The changed area is the whole mask in its own coordinates, hence the zero origin: a mask at
    // (10, 20) sized 800x600 gives (0, 0, 800, 600).
    selectionRenderer_->setChangedRect(CGRectMake(0, 0, rect.size.width, rect.size.height));
    selectionRenderer_->updateActiveRect(false);
    if (const auto node = firstMipmapNode()) node->dirtyAll();
    changedAndAnnounced();
}

template <class Write>
void KivSelectable::writeMask(const QString& title, const Write& write) {
    // Undo is recorded first, while the tiles still hold the old mask. An empty title means no
    // undo step. The stored selection is dropped either way, so Reselect has nothing to bring back
    // after a shape command.
    if (!title.isEmpty()) addUndoWithTitle(title);
    removeStoredSelection();
    preSelect();
    write();
    postSelect();
}

template <class Modify>
void KivSelectable::modifyMask(const QString& title, const Modify& change) {
    // Unlike writeMask, this takes no lock around the change and leaves the stored selection in
    // place. The undo step still has to come before the processor touches the mask.
    addUndoWithTitle(title);
    change(*selectionModifyProcessor_);
    finalizeChange();
}

// --- Commands ------------------------------------------------------------------------------------

void KivSelectable::selectAll() {
    writeMask(QStringLiteral("Select All"), [this] { selectionShapeProcessor_->processAll(); });
}

void KivSelectable::invert() {
    writeMask(QStringLiteral("Invert Selection"), [this] { selectionShapeProcessor_->processInvert(); });
}

void KivSelectable::selectRectangle(CGRect rect) {
    // Shape commands take document coordinates, while the processor works in the mask's own space,
    // so the geometry is converted first. The two differ when the mask does not start at the
    // document's origin.
    writeMask(QStringLiteral("Select Rectangle"),
           [this, rect] { selectionShapeProcessor_->processRectangle(convertRectFromDocumentSpace(rect)); });
}

void KivSelectable::selectEllipse(CGRect rect, bool hardEdges) {
    writeMask(QStringLiteral("Select Ellipse"), [this, rect, hardEdges] {
        selectionShapeProcessor_->processEllipse(convertRectFromDocumentSpace(rect), hardEdges);
    });
}

namespace {
std::vector<CGPoint> converted(const KivLoadContentMerger& mask, const std::vector<CGPoint>& points) {
    std::vector<CGPoint> result;
    result.reserve(points.size());
    for (const CGPoint& point : points) result.push_back(mask.convertPointFromDocumentSpace(point));
    return result;
}
}  // namespace

void KivSelectable::selectLasso(const std::vector<CGPoint>& points, bool hardEdges, float blur) {
    writeMask(QStringLiteral("Lasso"), [&] {
        selectionShapeProcessor_->processPolygon(converted(*this, points), hardEdges, blur);
    });
}

// Takes the same path as selectLasso; only the undo title differs.
void KivSelectable::selectPolyLasso(const std::vector<CGPoint>& points, bool hardEdges, float blur) {
    writeMask(QStringLiteral("Polygon Lasso"), [&] {
        selectionShapeProcessor_->processPolygon(converted(*this, points), hardEdges, blur);
    });
}

void KivSelectable::selectMagicWandAtPoint(CGPoint point, float tolerance, bool contiguous, int64_t edge,
                                           int64_t sample) {
    const auto document = std::dynamic_pointer_cast<KivImage3>(image());
    const auto layer = document ? document->activeLayer() : nullptr;
    writeMask(QStringLiteral("Magic Wand"), [&] {
        // The processor is told only whether there is an active layer, not which one it is. A null
        // document counts as having none.
        selectionShapeProcessor_->processMagicWand(convertPointFromDocumentSpace(point), layer != nullptr, tolerance,
                                                   contiguous, edge, sample);
    });
}

void KivSelectable::selectFromRAMStorage(KivStorage2& storage) {
    writeMask(QStringLiteral("Alpha To Selection"), [&] { selectionShapeProcessor_->processFromStorage(storage); });
}

void KivSelectable::sharpen() {
    writeMask(QStringLiteral("Sharpen Selection"), [this] { selectionShapeProcessor_->processSharpen(); });
}

void KivSelectable::moveWithDelta(CGPoint delta) {
    writeMask(QStringLiteral("Move Selection"), [this, delta] { selectionShapeProcessor_->processMoveWithDelta(delta); });
}

void KivSelectable::selectFromSelf() {
    // The empty write leaves the pixels alone, but the cycle around it still rebuilds the outline,
    // dirties the nodes and posts the change. It also drops the stored selection.
    writeMask(QString(), [] {});
}

void KivSelectable::selectWithCGImage(const QImage& image) {
    (void)image;
    writeMask(QString(), [] {});
}

void KivSelectable::deselect() {
    addUndoWithTitle(QStringLiteral("Deselect"));
    preSelect();
    // Must sit between preSelect and the clearing: before the lock there is no copy to store, and
    // after the clearing only zeros would be kept for Reselect. writeMask is not used here because
    // it would drop the stored selection.
    storeSelection();
    clearLockedStorage();
    selectionRenderer_->clear();
    postSelect();
}

void KivSelectable::deselectForUndoWithSelData(const QVariantMap& selData) {
    // Recording the full mask before it is emptied gives redo the pixels to bring back, together
    // with the editing handles passed in selData.
    addFullBufferUndoWithTitle(QStringLiteral("Deselect"), selData);
    preSelect();
    storeSelection();
    clearLockedStorage();
    selectionRenderer_->clear();
    postSelect();
    // The handles are removed last, after the emptied mask has been put back and announced.
    if (const auto select = imageSelect()) select->removeEditingHelpersIfNecessary();
}

void KivSelectable::reselect() {
    addUndoWithTitle(QStringLiteral("Reselect"));
    preSelect();
    // Overwrites the locked copy, so it has to run between preSelect and postSelect. If the sizes
    // differ nothing is copied, and the mask is written back as it was.
    restoreSelection();
    postSelect();
    // A stored selection serves one Reselect at most; it is dropped even when it could not be
    // restored.
    removeStoredSelection();
}

void KivSelectable::expandWithRadius(int32_t radius) {
    modifyMask(QStringLiteral("Expand Selection"),
           [radius](KivSelectionModifyProcessor& processor) { processor.expandWithRadius(radius); });
}

void KivSelectable::contractWithRadius(int32_t radius) {
    modifyMask(QStringLiteral("Contract Selection"),
           [radius](KivSelectionModifyProcessor& processor) { processor.contractWithRadius(radius); });
}

void KivSelectable::smoothWithRadius(int32_t radius) {
    modifyMask(QStringLiteral("Smooth Selection"),
           [radius](KivSelectionModifyProcessor& processor) { processor.smoothWithRadius(radius); });
}

void KivSelectable::borderWithRadius(int32_t radius) {
    modifyMask(QStringLiteral("Border Selection"),
           [radius](KivSelectionModifyProcessor& processor) { processor.borderWithRadius(radius); });
}

void KivSelectable::blurWithRadius(int32_t radius) {
    modifyMask(QStringLiteral("Blur Selection"),
           [radius](KivSelectionModifyProcessor& processor) { processor.blurWithRadius(radius); });
}

// --- Stored selection ----------------------------------------------------------------------------

void KivSelectable::storeSelection() {
    // The previous stored selection goes even when no copy is locked, in which case nothing
    // replaces it.
    removeStoredSelection();
    if (!storage_) return;
    storedStorage_ = KivStorage2::initWithRAMStorage(*storage_);
    // The copy may be swapped out while it waits, which is why restoreSelection calls moveToRAM
    // before reading its bytes.
    storedStorage_->setSwapEvenWhenRam(true);
    storedStorage_->setName(QStringLiteral("Stored Selection"));
}

void KivSelectable::restoreSelection() {
    if (!storage_ || !storedStorage_ || storage_->width() != storedStorage_->width() ||
        storage_->height() != storedStorage_->height())
        return;
    storedStorage_->moveToRAM();
    if (!storedStorage_->data8() || !storage_->data8()) return;
    // Rows are copied one at a time because the two storages may pad them differently. With width
    // 100 at one byte per pixel, 100 bytes are copied per row even if one storage steps by 128
    // bytes and the other by 112.
    const auto rowBytes = static_cast<size_t>(storage_->width()) * static_cast<size_t>(storage_->bytesPerPixel());
    for (int32_t y = 0; y < storage_->height(); ++y)
        std::memcpy(storage_->data8() + static_cast<int64_t>(y) * storage_->bytesPerRow(),
                    storedStorage_->data8() + static_cast<int64_t>(y) * storedStorage_->bytesPerRow(), rowBytes);
}

void KivSelectable::removeStoredSelection() {
    if (storedStorage_) storedStorage_->cleanup();
    storedStorage_.reset();
}

bool KivSelectable::hasStoredSelection() const {
    if (!storedStorage_ || !contentBuffer()) return false;
    // Applies the size rule of restoreSelection in advance: an 800x600 stored selection no longer
    // counts once the mask is 400x300.
    const CGSize size = contentBuffer()->rectInDocumentSpace().size;
    return storedStorage_->width() == static_cast<int32_t>(size.width) &&
           storedStorage_->height() == static_cast<int32_t>(size.height);
}

// --- Queries -------------------------------------------------------------------------------------

void KivSelectable::renderIfNeed() {
    if (!needAntsRender_) return;
    // A locked copy in use stays with its command; the outline reads one of its own.
    const bool locked = storage_ != nullptr;
    if (locked) {
        selectionRenderer_->renderMarchingAnts();
    } else {
        // A read lock is enough here, and the unlock that follows discards the copy without
        // writing to the tiles.
        lockToRead();
        selectionRenderer_->renderMarchingAnts();
        unlock();
    }
    // Must be cleared before the next call, since updateAnythingSelected calls renderIfNeed again
    // and the two would otherwise recurse without end.
    needAntsRender_ = false;
    updateAnythingSelected();
}

void KivSelectable::renderMarchingAntsFromCopy(KivStorage2& copy) {
    // The copy holds pixels only, so the mask's document origin is passed along to place the
    // outline.
    selectionRenderer_->renderMarchingAntsFromStorage(copy, rectInDocumentSpace().origin);
    needAntsRender_ = false;
    anythingSelected_ = selectionRenderer_->isAnythingSelected();
    // Tells the next changedAndAnnounced not to mark this outline stale.
    outlineFromCopy_ = true;
}

void KivSelectable::updateAnythingSelected() {
    renderIfNeed();
    anythingSelected_ = selectionRenderer_->isAnythingSelected();
}

bool KivSelectable::isAnythingSelected() {
    // Not a plain getter: when the outline is stale this reads the mask and rebuilds it. The
    // answer follows the outline, so a mask with only faint values can report nothing selected.
    updateAnythingSelected();
    return anythingSelected_;
}

float KivSelectable::percentOfSelectedPixels() const {
    const auto tiles = getTiledBuffer();
    if (!tiles) return 0;
    const auto copy = tiles->getRAMStorageWithRect(CGRectInfinite);
    int64_t count = 0;
    const int64_t total = static_cast<int64_t>(copy->width()) * copy->height();
    if (copy->data8())
        for (int32_t y = 0; y < copy->height(); ++y) {
            const uint8_t* row = copy->data8() + static_cast<int64_t>(y) * copy->bytesPerRow();
            // Counts each pixel above zero as a whole one, however soft, unlike the outline's
            // threshold. In a 4x2 mask holding 255, 1 and six zeros, two of eight count and the
            // result is 0.25.
            for (int32_t x = 0; x < copy->width(); ++x) count += row[x] != 0 ? 1 : 0;
        }
    copy->cleanup();
    // An empty mask has no share at all rather than a division by zero.
    return total > 0 ? static_cast<float>(static_cast<double>(count) / static_cast<double>(total)) : 0.0f;
}

KivAntsPointList KivSelectable::getMarchingAntsForGroup(int32_t group) {
    renderIfNeed();
    KivAntsPointList list;
    bool recomputed = false;
    list.points = selectionRenderer_->getPoints(group, marchingAntsDeltaInScreenSpace_, &recomputed);
    // Counted after the points: a new delta changes how many there are.
    list.count = selectionRenderer_->getNumPoints(group);
    // The canvas prepares the list only when the renderer reports that it computed the points anew
    // for this call.
    if (recomputed) {
        const auto document = std::dynamic_pointer_cast<KivImage3>(image());
        if (const auto canvas = document ? document->canvas() : nullptr) canvas->prepareAntsForOpenGLDisplay(list);
    }
    return list;
}

// --- Undo ----------------------------------------------------------------------------------------

void KivSelectable::addUndoWithTitle(const QString& title) {
    const auto select = imageSelect();
    // With a selection present the step stores the full mask and the earlier editing handles. With
    // none there are no pixels worth copying, so undo simply deselects.
    if (isAnythingSelected()) {
        addFullBufferUndoWithTitle(title, select ? select->oldEditingHelpersDictionary() : QVariantMap());
        return;
    }
    const auto document = image();
    const auto undoManager = document ? document->undoManager() : nullptr;
    if (!undoManager) return;
    prepareToUndo(*undoManager);
    const QVariantMap handles = select ? select->editingHelpersDictionary() : QVariantMap();
    // The handles are captured by value, so the step keeps them as they were when recorded. The
    // cast holds because the registered target is this same object.
    undoManager->registerUndoWithTarget<KivMerger>(shared_from_this(), [handles](KivMerger& merger) {
        static_cast<KivSelectable&>(merger).deselectForUndoWithSelData(handles);
    });
    finalizeUndoWithTitle(*undoManager, title, document, std::nullopt);
}

std::any KivSelectable::undoRedoSelData() const {
    const auto select = imageSelect();
    return select ? select->editingHelpersDictionary() : QVariantMap();
}

void KivSelectable::updateFromUndoRedoWithSelData(const std::any& selData) {
    // The editing handles are put back before the base class applies its part of the step.
    if (const auto select = imageSelect()) select->setEditingHelpersFromDictionary(mapOf(selData));
    KivLoadContentMerger::updateFromUndoRedoWithSelData(selData);
}

void KivSelectable::contentDidChangeForUndo() {
    // Undo replaces the pixels without going through postSelect, so the outline update and the
    // notification are triggered from here.
    changedAndAnnounced();
}

void KivSelectable::setPerspectiveTransform(const KivPerspectiveTransform& transform) {
    // Only the outline takes the transform; the mask pixels stay unchanged and no change is
    // announced. Marking the outline stale makes the next query rebuild it.
    selectionRenderer_->setPerspectiveTransform(transform);
    updateMarchingAnts();
}
