/*
 * Keeps a pixel layer's content buffer, its four-node mipmap chain and its cached bounds in step.
 * The content node feeds level 1, and each level feeds the next; all four nodes share one buffer
 * covering the layer united with the document. A move changes the content rectangle, then the
 * mipmap rectangle, then marks the nodes dirty. Cached bounds are dropped on each such change and
 * recomputed when next asked for. Resizing, transforming, offsetting and cropping first trim the
 * layer, then hand over to the base class.
 */
#include "engine/document/KivContentMerger.h"

#include "engine/document/KivCanvas.h"
#include "engine/document/KivEffects.h"
#include "engine/document/KivMergerImage.h"
#include "engine/graph/KivMipmapOperation.h"
#include "engine/graph/KivNode3.h"
#include "engine/graph/KivTiledBufferOperations.h"
#include "engine/properties/KivProperties.h"
#include "engine/storage/KivMipmapBuffer.h"
#include "engine/storage/KivPixelTools.h"
#include "engine/storage/KivTiledBuffer.h"
#include "platform/UndoManager.h"

#include <cmath>

void KivContentMerger::buildProperties() {
    KivMerger::buildProperties();
    properties()->addProperty(makeProperty(QStringLiteral("Lock position"), 0, 1, 0), QStringLiteral("lockPosition"));
}

void KivContentMerger::commonInit() {
    KivMerger::commonInit();
    createMipmapNodes();
    // An infinite rectangle means "not computed yet", while a null one is a real answer: the layer
    // is empty.
    cachedContentBounds_ = CGRectInfinite;
}

// Runs during commonInit, when a kind may not have its content buffer yet. The rectangle then
// falls back to the document's, and the format is chosen by isSelectableType() instead of by the
// content's component count.
void KivContentMerger::createMipmapNodes() {
    auto buffer = KivMipmapBuffer::createMipmapBuffer();
    buffer->setRectInDocumentSpace(mipmapRect());
    const auto content = contentMipmapBuffer();
    const int64_t format =
        content ? (KivPixelTools::componentsPerPixel(content->format()) == 1 ? 1 : 5) : (isSelectableType() ? 1 : 5);
    buffer->setFormat(format);
    buffer->prepareMipmapsFromLevel(2, 4);
    for (int level = 1; level <= 4; ++level) {
        auto node = KivNode3::createNode();
        node->setGraphMipmapLevel(level);
        node->setMipmapBuffer(buffer);
        auto operation = KivMipmapOperation::createOperation();
        operation->setParameter(KivParameterValue(level), QStringLiteral("level"));
        node->setOperation(operation);
        // Level n sits at index n - 1, the mapping mipmapNodeForLevel() relies on.
        mipmapNodes_[static_cast<size_t>(level - 1)] = node;
    }
    updateMipmapNodesNames();
}

KivContentMerger::~KivContentMerger() {
    // Virtual calls no longer reach derived classes in a destructor, so the call names this
    // class's version outright. The flag makes it harmless after an explicit cleanup.
    if (!cleanedUp_) KivContentMerger::cleanup();
}

void KivContentMerger::cleanup() {
    if (cleanedUp_) return;
    cleanedUp_ = true;
    for (auto& node : mipmapNodes_) {
        if (!node) continue;
        if (const auto buffer = node->mipmapBuffer()) {
            buffer->cleanup();
            node->setMipmapBuffer(nullptr);
        }
        node->cleanup();
        // From here on firstMipmapNode() returns null, which is why the methods below test the
        // node before using its buffer.
        node.reset();
    }
    KivMerger::cleanup();
}

void KivContentMerger::setName(const QString& name) {
    KivMerger::setName(name);
    updateMipmapNodesNames();
}

void KivContentMerger::updateMipmapNodesNames() {
    // commonInit can get here before the layer has a name; setName() calls again once there is
    // one.
    if (!hasName()) return;
    for (int level = 1; level <= 4; ++level)
        if (const auto& node = mipmapNodes_[static_cast<size_t>(level - 1)])
            node->setName(QStringLiteral("%1 Mipmap %2").arg(name()).arg(level));
}

KivMerger::NodePtr KivContentMerger::mipmapNodeForLevel(int level) const {
    if (level < 1 || level > 4) return nullptr;
    return mipmapNodes_[static_cast<size_t>(level - 1)];
}

void KivContentMerger::dirtyAllMipmapNodes() {
    for (const auto& node : mipmapNodes_)
        if (node) node->dirtyAll();
}

// The infinite rectangle marks the mipmap nodes themselves all over; `shown` limits only what is
// passed on to their readers.
void KivContentMerger::dirtyAllMipmapNodesShownOnlyWithin(CGRect shown) {
    for (const auto& node : mipmapNodes_)
        if (node) node->dirtyRectShownOnlyWithin(CGRectInfinite, shown);
}

KivMerger::NodePtr KivContentMerger::mergeInputNode2() {
    return hasEffects() ? KivMerger::mergeInputNode2() : firstMipmapNode();
}

// Links content to level 1, 1 to 2, 2 to 3 and 3 to 4. The early return keeps a second call from
// linking the chain twice, and the base class makes its own connections last, once the chain
// stands.
void KivContentMerger::connectNodes() {
    if (nodesConnected()) return;
    NodePtr below = contentNode();
    for (const auto& node : mipmapNodes_) {
        if (below && node) below->connectToParentNode(node);
        below = node;
    }
    KivMerger::connectNodes();
}

void KivContentMerger::disconnectNodes() {
    if (const auto content = contentNode()) content->disconnect();
    for (const auto& node : mipmapNodes_)
        if (node) node->disconnect();
    KivMerger::disconnectNodes();
}

void KivContentMerger::prepare() {
    if (const auto node = firstMipmapNode())
        if (const auto buffer = node->mipmapBuffer()) buffer->preloadStorages();
}

// --- Geometry ------------------------------------------------------------------------------

CGRect KivContentMerger::documentRect() const {
    const auto document = image();
    const CGSize size = document ? document->size() : CGSizeMake(0, 0);
    return CGRectMake(0, 0, size.width, size.height);
}

CGRect KivContentMerger::rectInDocumentSpace() const {
    const auto buffer = contentMipmapBuffer();
    return buffer ? buffer->rectInDocumentSpace() : CGRectNull;
}

void KivContentMerger::setContentRectQuietly(CGRect rect) {
    if (const auto buffer = contentMipmapBuffer()) buffer->setRectInDocumentSpace(rect);
}

void KivContentMerger::setRectInDocumentSpace(CGRect rect) { moveContentRect(rect, CGRectInfinite); }

// Setting the rectangle the layer already has leaves no change mark and dirties nothing. Otherwise
// the content buffer must take the new rectangle before updateMipmapBufferRect(), which reads it
// back to size the mipmap buffer. That call also drops the bounds again, so any cached since
// changed() for the old place do not survive.
void KivContentMerger::moveContentRect(CGRect rect, CGRect shown) {
    const auto buffer = contentMipmapBuffer();
    if (!buffer || CGRectEqualToRect(buffer->rectInDocumentSpace(), rect)) return;
    changed();
    buffer->setRectInDocumentSpace(rect);
    updateMipmapBufferRect();
    if (CGRectIsInfinite(shown))
        dirtyAllMipmapNodes();
    else
        dirtyAllMipmapNodesShownOnlyWithin(shown);
}

CGPoint KivContentMerger::offsetToDocumentTopLeftCornerInDocumentSpace() const {
    const auto buffer = contentMipmapBuffer();
    return buffer ? buffer->offsetToDocumentTopLeftCornerInDocumentSpace() : CGPointMake(0, 0);
}

// Moves only the tile anchor, without a change mark or dirtying; callers follow it with a
// rectangle change, which does both.
void KivContentMerger::setOffsetToDocumentTopLeftCornerInDocumentSpace(CGPoint offset) {
    const auto buffer = contentMipmapBuffer();
    if (!buffer) return;
    const CGPoint present = buffer->offsetToDocumentTopLeftCornerInDocumentSpace();
    if (present.x == offset.x && present.y == offset.y) return;
    buffer->setOffsetToDocumentTopLeftCornerInDocumentSpace(offset);
}

// Rounds the distance moved, not the target, and shifts rectangle and anchor by the same amount so
// the tile grid keeps its place relative to the layer. With the layer at (10, 20), its anchor at
// (3, 4) and a requested origin of (12.5, 19.4), the offset is (3, -1), giving (13, 19) and (6,
// 3).
KivContentMerger::Placement KivContentMerger::placementAtOrigin(CGPoint origin) const {
    const CGRect rect = rectInDocumentSpace();
    const CGPoint anchor = offsetToDocumentTopLeftCornerInDocumentSpace();
    const double dx = std::round(origin.x - rect.origin.x);
    const double dy = std::round(origin.y - rect.origin.y);
    return {CGRectMake(rect.origin.x + dx, rect.origin.y + dy, rect.size.width, rect.size.height),
            CGPointMake(anchor.x + dx, anchor.y + dy)};
}

void KivContentMerger::setOrigin(CGPoint origin) {
    // Both new values are worked out before either setter runs, since the offset depends on the
    // old rectangle.
    const Placement moved = placementAtOrigin(origin);
    setOffsetToDocumentTopLeftCornerInDocumentSpace(moved.anchor);
    setRectInDocumentSpace(moved.rect);
}

void KivContentMerger::setOriginShownOnlyWithin(CGPoint origin, CGRect shown) {
    if (!contentMipmapBuffer()) return;
    const Placement moved = placementAtOrigin(origin);
    // The qualified call skips overrides, so a derived kind's extra work on an anchor change does
    // not run here.
    KivContentMerger::setOffsetToDocumentTopLeftCornerInDocumentSpace(moved.anchor);
    moveContentRect(moved.rect, shown);
}

// A layer at (-50, 0) sized 100 x 100 over a 200 x 100 document gives (-50, 0) sized 250 x 100.
CGRect KivContentMerger::mipmapRect() const {
    const CGRect rect = rectInDocumentSpace();
    return CGRectIsNull(rect) ? documentRect() : CGRectUnion(rect, documentRect());
}

void KivContentMerger::updateMipmapBufferRect() {
    if (const auto node = firstMipmapNode())
        if (const auto buffer = node->mipmapBuffer()) buffer->setRectInDocumentSpace(mipmapRect());
    invalidateContentBounds();
}

void KivContentMerger::updateTilesData() {
    if (const auto node = firstMipmapNode())
        if (const auto buffer = node->mipmapBuffer()) buffer->updateBuffersTileData();
}

// Blocks automatic storage creation in the mipmap nodes' shared buffer, not in the content buffer;
// unlockSize() lifts it. Calls do not nest: a single unlock ends the block however many locks came
// before.
void KivContentMerger::lockSize() {
    if (const auto node = firstMipmapNode())
        if (const auto buffer = node->mipmapBuffer()) buffer->setBlockAutocreateStorages(true);
}

void KivContentMerger::unlockSize() {
    if (const auto node = firstMipmapNode())
        if (const auto buffer = node->mipmapBuffer()) buffer->setBlockAutocreateStorages(false);
}

// --- Content ----------------------------------------------------------------------------------

CGRect KivContentMerger::contentBoundsInDocumentSpace() {
    if (CGRectIsInfinite(cachedContentBounds_)) {
        if (const auto buffer = contentMipmapBuffer())
            setBufferContentBounds(buffer->contentBoundsInDocumentSpace());
        else
            cachedContentBounds_ = CGRectIsEmpty(documentRect()) ? CGRectNull : documentRect();
    }
    return cachedContentBounds_;
}

// Keeps the uncut bounds beside the cut ones, so knownBufferContentBounds() can still report
// content outside the layer's rectangle. For bounds (0, 0, 256, 256) and a layer (10, 10, 100,
// 100), the cached result is the layer's rectangle.
void KivContentMerger::setBufferContentBounds(CGRect bounds) {
    const auto buffer = contentMipmapBuffer();
    if (!buffer) return;
    bufferContentBounds_ = bounds;
    // Tiles reach past the layer's rectangle; what lies beyond it is not the layer's.
    cachedContentBounds_ = CGRectIntersection(bounds, buffer->rectInDocumentSpace());
    // Turns every empty result into null, the one value callers test for an empty layer.
    if (CGRectIsEmpty(cachedContentBounds_)) cachedContentBounds_ = CGRectNull;
}

void KivContentMerger::updateContentBounds() {
    invalidateContentBounds();
    (void)contentBoundsInDocumentSpace();
}

void KivContentMerger::changed() {
    // Dropped before the base class reacts, so whatever it triggers cannot read stale bounds.
    invalidateContentBounds();
    KivMerger::changed();
}

void KivContentMerger::trim() {
    invalidateContentBounds();
    if (!canBeTrimmed()) return;
    CGRect bounds = contentBoundsInDocumentSpace();
    if (!CGRectIsNull(bounds)) bounds = CGRectIntersection(bounds, rectInDocumentSpace());
    // The document is always kept in the rectangle, so trimming only cuts away empty space outside
    // it. A layer (-300, 0, 600, 100) with content (-40, 10, 60, 20) in a 200 x 100 document
    // becomes (-40, 0, 240, 100). The quiet setter is used because the visible pixels stay the
    // same.
    setContentRectQuietly(CGRectIsNull(bounds) ? documentRect() : CGRectUnion(bounds, documentRect()));
    updateMipmapBufferRect();
    updateTilesData();
}

// A null `locations` copies every tile, whereas an empty list takes the by-location path with
// nothing to copy. The nodes are not marked dirty here; that is left to the caller.
void KivContentMerger::copyContentFromMerger(KivContentMerger& other, const std::vector<CGPoint>* locations) {
    const auto buffer = contentMipmapBuffer();
    const auto source = other.contentMipmapBuffer();
    if (!buffer || !source) return;
    const auto into = buffer->bufferInLevel(1);
    const auto from = source->bufferInLevel(1);
    if (into && from && locations)
        copyTilesAtLocationsFromTiledBuffer(*into, *from, *locations, packContentCopy(), keepsContentCopyInRAM());
    else if (into && from)
        copyTilesFromTiledBuffer(*into, *from, packContentCopy(), keepsContentCopyInRAM());
    invalidateContentBounds();
}

// --- Moving ------------------------------------------------------------------------------------

void KivContentMerger::startMoving() {
    initialOrigin_ = rectInDocumentSpace().origin;
    initialOriginBeforeMoving_ = origin();
    moving_ = true;
}

void KivContentMerger::endMoving() {
    moving_ = false;
    changed();
    const auto document = image();
    if (document) document->updateLayerThumbnails();
}

CGPoint KivContentMerger::moveDelta() const {
    const CGPoint now = rectInDocumentSpace().origin;
    return CGPointMake(std::round(now.x - initialOrigin_.x), std::round(now.y - initialOrigin_.y));
}

// --- Geometry edits ----------------------------------------------------------------------------

void KivContentMerger::resizeTo(CGSize size, int interpolation, float resolution) {
    trim();
    KivMerger::resizeTo(size, interpolation, resolution);
}

void KivContentMerger::transform(const KivPerspectiveTransform& transform, int interpolation) {
    trim();
    KivMerger::transform(transform, interpolation);
}

void KivContentMerger::offsetBy(CGPoint offset) {
    trim();
    KivMerger::offsetBy(offset);
}

void KivContentMerger::cropToRect(CGRect rect) {
    trim();
    KivMerger::cropToRect(rect);
}

void KivContentMerger::addFullUndo() {
    // These zero values are placeholders: outside an undo or redo, doFullUndoWithRect() only
    // records the present placement and ignores its arguments.
    doFullUndoWithRect(CGRectZero, CGPointMake(0, 0));
    addEffectsValuesFullUndo();
}

// Serves as both recorder and undo handler. Each run registers the placement it finds, and applies
// its arguments only while undoing or redoing. If A is recorded and the layer then moves to B,
// undo registers B and restores A, and redo registers A and restores B.
void KivContentMerger::doFullUndoWithRect(CGRect rect, CGPoint offset) {
    const auto document = image();
    const auto undoManager = document ? document->undoManager() : nullptr;
    const CGPoint presentOffset = offsetToDocumentTopLeftCornerInDocumentSpace();
    const CGRect presentRect = rectInDocumentSpace();
    if (undoManager) {
        undoManager->registerUndoWithTarget<KivMerger>(
            shared_from_this(), [presentRect, presentOffset](KivMerger& merger) {
                static_cast<KivContentMerger&>(merger).doFullUndoWithRect(presentRect, presentOffset);
            });
        undoManager->setActionName(QStringLiteral("Full undo text layer %1").arg(name()));
        if (undoManager->isUndoing() || undoManager->isRedoing()) {
            // The anchor goes first because its setter marks nothing; the rectangle change after
            // it then dirties the nodes with both values in place.
            setOffsetToDocumentTopLeftCornerInDocumentSpace(offset);
            setRectInDocumentSpace(rect);
        }
    }
    updateContentBounds();
}
