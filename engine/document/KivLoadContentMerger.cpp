// A raster layer's content: its buffer and load node, the graph it hangs its
// drawable, transform, processor and filter on, and the drawable itself.
#include "engine/document/KivLoadContentMerger.h"

#include "engine/document/KivDrawableMerger.h"
#include "engine/document/KivEffects.h"
#include "engine/document/KivMergerImage.h"
#include "engine/graph/KivLoadBufferOperation.h"
#include "engine/graph/KivNode3.h"
#include "engine/graph/KivTiledBufferOperations.h"
#include "engine/properties/KivProperties.h"
#include "engine/storage/KivMipmapBuffer.h"
#include "engine/storage/KivPixelFormat.h"
#include "engine/storage/KivPixelTools.h"
#include "engine/storage/KivStorage2.h"
#include "engine/storage/KivTiledBuffer.h"

#include <utility>

// --- Creation ------------------------------------------------------------------------------------

std::shared_ptr<KivMipmapBuffer> KivLoadContentMerger::contentMipmapBufferWithRect(CGRect rect, const Color& color,
                                                                                   int64_t format) const {
    auto buffer = createContentMipmapBufferWithRect(rect, rect.origin, format);
    const auto level = buffer->bufferInLevel(1);
    level->updateTileDataIfNecessary();
    // A colour with alpha 0 skips the fill and leaves the tiles as the level made them.
    if (color.alpha() != 0) fillWithColor(*level, color);
    return buffer;
}

// The load node and buffer are put in place before initNew() makes the layer. createContentNode()
// leaves out the mipmap rectangle while there is no first mipmap node, so it is set here
// afterwards, and only then is the size fitted.
void KivLoadContentMerger::initWithContentMipmapBuffer(const std::shared_ptr<KivMergerImage>& image,
                                                       std::shared_ptr<KivMipmapBuffer> buffer) {
    createContentNode(std::move(buffer));
    initNew(image);
    updateMipmapBufferRect();
    updateSizeIfNecessary();
}

void KivLoadContentMerger::createContentNode(std::shared_ptr<KivMipmapBuffer> buffer) {
    // Only the old load node is cleaned up. The old buffer merely loses this layer's reference, so
    // a caller that replaces one and wants its tiles released at once must do that itself.
    if (loadNode_) loadNode_->cleanup();
    loadNode_ = KivNode3::createNode();
    loadNode_->setOperation(KivLoadBufferOperation::createOperation());
    contentBuffer_ = std::move(buffer);
    loadNode_->setMipmapBuffer(contentBuffer_);
    updateLoadNodeName();
    if (firstMipmapNode()) updateMipmapBufferRect();
}

// The old buffer comes back without cleanup because an undo step may still hold it; the caller
// decides its fate. A drawable's copy of the old pixels no longer matches, so it is marked stale
// here.
std::shared_ptr<KivMipmapBuffer> KivLoadContentMerger::replaceContentBuffer(std::shared_ptr<KivMipmapBuffer> buffer) {
    auto old = contentBuffer_;
    contentBuffer_ = std::move(buffer);
    if (loadNode_) loadNode_->setMipmapBuffer(contentBuffer_);
    contentChangedUnderDrawableCopy();
    return old;
}

void KivLoadContentMerger::contentChangedUnderDrawableCopy() {
    drawableCopyStale_ = true;
    // This object may itself be a drawable. Its layer then holds the flag that
    // copyChangedContentToDrawableIfNecessary() reads, so the mark is passed up to it; an
    // auxiliary drawable holds no layer copy and passes nothing on.
    if (const auto* drawable = dynamic_cast<const KivDrawableMerger*>(this); drawable && !drawable->isAuxDrawable())
        if (const auto owner = drawable->layer()) owner->markDrawableCopyStale();
}

void KivLoadContentMerger::changed() {
    contentChangedUnderDrawableCopy();
    KivContentMerger::changed();
}

KivLoadContentMerger::~KivLoadContentMerger() {
    // Named with its class because a destructor cannot reach an override in a derived class, whose
    // part is already gone. The flag keeps an earlier explicit cleanup from being repeated.
    if (!cleanedUp_) KivLoadContentMerger::cleanup();
}

void KivLoadContentMerger::cleanup() {
    if (cleanedUp_) return;
    // Set before anything is released, so a call that comes back here during the cleanup returns
    // at once.
    cleanedUp_ = true;
    if (contentBuffer_) {
        contentBuffer_->cleanup();
        if (loadNode_) loadNode_->setMipmapBuffer(nullptr);
        contentBuffer_.reset();
    }
    // Each attachment is disconnected before it is cleaned up, and the load node goes last, after
    // everything that may hang on it.
    if (drawable_) {
        drawable_->disconnectNodes();
        drawable_->cleanup();
        drawable_.reset();
    }
    if (transformable_) {
        transformable_->disconnectNodes();
        transformable_->cleanup();
        transformable_.reset();
    }
    // Its owner (the edit) cleans it up.
    if (contentProcessor_) {
        contentProcessor_->disconnectNodes();
        contentProcessor_.reset();
    }
    if (filterable_) {
        filterable_->disconnectNodes();
        filterable_->cleanup();
        filterable_.reset();
    }
    if (loadNode_) {
        loadNode_->cleanup();
        loadNode_.reset();
    }
    KivContentMerger::cleanup();
}

std::shared_ptr<KivMipmapBuffer> KivLoadContentMerger::copyContentBuffer(bool inRAM) const {
    // A layer without a buffer gives a null copy, which callers have to expect.
    if (!contentBuffer_) return nullptr;
    auto copy = KivMipmapBuffer::createMipmapBuffer();
    copy->setRectInDocumentSpace(contentBuffer_->rectInDocumentSpace());
    copy->setOffsetToDocumentTopLeftCornerInDocumentSpace(
        contentBuffer_->offsetToDocumentTopLeftCornerInDocumentSpace());
    copy->setFormat(contentBuffer_->format());
    copy->setColorForCreatedStorages(contentBuffer_->colorForCreatedStorages());
    copy->setName(contentBuffer_->name());
    // Format, rectangle and offset are set before level 1 is prepared, since the level is laid out
    // from them; the tiles are then added at their old locations.
    copy->prepareMipmapsFromLevel(1, 1);
    const auto into = copy->bufferInLevel(1);
    for (const auto& tile : contentBuffer_->bufferInLevel(1)->allStorages()) {
        // A plain tile given up to disk stays a colour either way.
        auto duplicate = inRAM && !(tile->isSwapped() && tile->plainColor()) ? KivStorage2::initWithRAMStorage(*tile)
                                                                              : KivStorage2::initWithStorage(*tile);
        // Copies that only undo holds may go to disk.
        duplicate->setForUndo(true);
        into->addStorage(duplicate, tile->location());
    }
    return copy;
}

// The copy is first made as a complete layer over copied pixels, then takes this layer's property
// values, name and effects. Tools attached to this layer, such as a drawable or a filter, are not
// carried over.
KivMerger::MergerPtr KivLoadContentMerger::copyWithImage(const std::shared_ptr<KivMergerImage>& image) const {
    const auto copy = std::static_pointer_cast<KivLoadContentMerger>(instantiate());
    copy->initWithContentMipmapBuffer(image, copyContentBuffer());
    copy->properties()->updateValuesFromProperties(*properties(), true);
    copy->setNameQuiet(name());
    if (effects()) {
        // The effects the copy got when it was made are cleaned up before the copied ones take
        // their place.
        if (copy->effects()) copy->effects()->cleanup();
        copy->setEffects(effects()->copyEffects());
    }
    return copy;
}

void KivLoadContentMerger::setName(const QString& name) {
    KivContentMerger::setName(name);
    updateLoadNodeName();
}

void KivLoadContentMerger::updateLoadNodeName() {
    // Does nothing until there are both a node and a name; createContentNode() and setName() both
    // call it, so whichever comes second sets the name.
    if (loadNode_ && hasName()) loadNode_->setName(QStringLiteral("%1 Load Content").arg(name()));
}

// --- Graph ------------------------------------------------------------------------------------------

KivMerger::NodePtr KivLoadContentMerger::realContentNode() {
    if (drawable_)
        if (const auto node = drawable_->mergeNode()) return node;
    if (transformable_)
        if (const auto node = transformable_->mergeNode()) return node;
    if (contentProcessor_)
        if (const auto node = contentProcessor_->mergeNode()) return node;
    if (filterable_)
        if (const auto node = filterable_->mergeNode()) return node;
    return firstMipmapNode();
}

void KivLoadContentMerger::connectNodes() {
    // A connected layer returns here, so an attachment added later is not connected by this call.
    // That is why the methods that attach one invalidate the document's graph.
    if (nodesConnected()) return;
    if (drawable_) drawable_->connectNodes();
    if (transformable_) transformable_->connectNodes();
    if (contentProcessor_) contentProcessor_->connectNodes();
    if (filterable_) filterable_->connectNodes();
    KivContentMerger::connectNodes();
}

void KivLoadContentMerger::disconnectNodes() {
    if (loadNode_) loadNode_->disconnect();
    if (drawable_) drawable_->disconnectNodes();
    if (transformable_) transformable_->disconnectNodes();
    if (contentProcessor_) contentProcessor_->disconnectNodes();
    if (filterable_) filterable_->disconnectNodes();
    KivContentMerger::disconnectNodes();
}

void KivLoadContentMerger::setContentProcessor(std::shared_ptr<KivMerger> processor) {
    if (processor == contentProcessor_) return;
    // The old processor is disconnected but not cleaned up, as the edit owns it. Passing null only
    // detaches it.
    if (contentProcessor_) contentProcessor_->disconnectNodes();
    contentProcessor_ = std::move(processor);
    if (const auto document = image()) document->invalidateGraph();
}

void KivLoadContentMerger::updateParametersIfNecessary() {
    if (drawable_) {
        drawable_->updateParametersIfNecessary();
        // The auxiliary drawable is reached through the main one, so it is updated here
        // explicitly.
        if (const auto& aux = drawable_->auxDrawable()) aux->updateParametersIfNecessary();
    }
    if (transformable_) transformable_->updateParametersIfNecessary();
    if (contentProcessor_) contentProcessor_->updateParametersIfNecessary();
    if (filterable_) filterable_->updateParametersIfNecessary();
    KivContentMerger::updateParametersIfNecessary();
}

void KivLoadContentMerger::startTransformingWithClass(const TransformableClass& transformableClass) {
    KivContentMerger::startTransforming();
    if (transformable_) {
        transformable_->disconnectNodes();
        transformable_->cleanup();
    }
    // shared_from_this() needs the layer to be held by a shared_ptr already. The factory may
    // return null, which leaves the layer without a transformable.
    transformable_ = transformableClass(image(), std::static_pointer_cast<KivLoadContentMerger>(shared_from_this()));
    if (transformable_) transformable_->setName(QStringLiteral("Transformable"));
    if (const auto document = image()) document->invalidateGraph();
}

void KivLoadContentMerger::endTransforming() {
    KivContentMerger::endTransforming();
    if (transformable_) {
        transformable_->disconnectNodes();
        transformable_->cleanup();
        transformable_.reset();
    }
    // The graph is rebuilt without the transformable before the load node is dirtied, so the
    // redraw runs through the layer's own pixels.
    if (const auto document = image()) {
        document->invalidateGraph();
        document->updateGraphIfNecessary();
    }
    if (loadNode_) loadNode_->dirtyAll();
}

void KivLoadContentMerger::startFilteringWithFilter(std::shared_ptr<KivMerger> filterable) {
    // Handing in the filter already attached keeps it alive and only refreshes parameters and
    // graph; null drops the old one.
    if (filterable_ && filterable_ != filterable) {
        filterable_->disconnectNodes();
        filterable_->cleanup();
    }
    filterable_ = std::move(filterable);
    if (filterable_) filterable_->setName(QStringLiteral("Filterable"));
    invalidateParameters();
    if (const auto document = image()) document->invalidateGraph();
}

void KivLoadContentMerger::endFiltering() {
    // Without a filter nothing is rebuilt or redrawn, whereas endTransforming() refreshes the
    // graph even when no transformable is attached.
    if (!filterable_) return;
    filterable_->disconnectNodes();
    filterable_->cleanup();
    filterable_.reset();
    if (const auto document = image()) {
        document->invalidateGraph();
        document->updateGraphIfNecessary();
    }
    if (loadNode_) loadNode_->dirtyAll();
}

void KivLoadContentMerger::applyTransforming() {
    // The local pointer keeps the transformable alive for the whole call, even if applying it
    // makes the layer drop its own reference.
    if (const auto transformable = transformable_) transformable->applyTransforming();
}

void KivLoadContentMerger::replaceContentBufferAfterTransforming(std::shared_ptr<KivMipmapBuffer> buffer) {
    if (!buffer) return;
    // Handing back the buffer already in use must not release it, so cleanup happens only when the
    // old and new buffers differ.
    if (const auto old = replaceContentBuffer(std::move(buffer)); old && old != contentBuffer_) old->cleanup();
    updateMipmapBufferRect();
    dirtyAllMipmapNodes();
    if (loadNode_) loadNode_->dirtyAll();
}

void KivLoadContentMerger::prepare() {
    if (contentBuffer_) contentBuffer_->preloadStorages();
    KivContentMerger::prepare();
}

// --- Drawable ---------------------------------------------------------------------------------------

int64_t KivLoadContentMerger::drawableFormatForMode(int mode) {
    // Mode 5, for example, gets a 16-bit RGBA drawable with a one-component auxiliary, while mode
    // 8 gets RGBA8 for both.
    return mode == 4 || mode == 5 || mode == 6 ? KivPixelTools::bestRGBA16bitFormat() : KivPixelFormat::RGBA8;
}

int64_t KivLoadContentMerger::auxDrawableFormatForMode(int mode) {
    if (mode == 8 || mode == 9) return KivPixelFormat::RGBA8;
    if (mode == 3 || mode == 5) return KivPixelFormat::OneComponent8;
    // Zero means no auxiliary drawable; addDrawableWithMode() tests for it.
    return 0;
}

bool KivLoadContentMerger::drawableModeNeedsLayerCopy(int mode) { return mode == 6 || mode == 7 || mode == 9; }

void KivLoadContentMerger::addDrawableWithMode(int mode, const DrawableClass& drawableClass) {
    // An attached drawable is kept even when another mode is asked for, so deleteDrawable() has to
    // come first to change modes.
    if (mode == 1 || drawable_ || !drawableClass) return;
    const auto self = std::static_pointer_cast<KivLoadContentMerger>(shared_from_this());
    auto drawable = drawableClass(image(), self, drawableFormatForMode(mode));
    if (!drawable) return;
    drawable_ = drawable;
    drawable_->setNameQuiet(QStringLiteral("Drawable"));
    drawable_->setDrawableMode(mode);
    // The drawable takes the layer's rectangle and offset before its tiles are made, so both grids
    // line up and tiles can later be copied by location.
    drawable_->setRectInDocumentSpace(rectInDocumentSpace());
    drawable_->setOffsetToDocumentTopLeftCornerInDocumentSpace(offsetToDocumentTopLeftCornerInDocumentSpace());
    drawable_->updateTilesData();
    drawable_->prepare();
    if (const int64_t auxFormat = auxDrawableFormatForMode(mode)) {
        drawable_->addAuxDrawableWithFormat(auxFormat);
        if (const auto& aux = drawable_->auxDrawable()) aux->prepare();
    }
    // Needs the tiles made above, and comes before the graph update so that the drawable is filled
    // when the layer is first shown through it.
    copyContentToDrawableIfNecessary();
    if (const auto document = image()) {
        document->invalidateGraph();
        document->updateGraphIfNecessary();
    }
}

bool KivLoadContentMerger::drawableNeedsLayerCopy() const {
    return drawable_ && drawableModeNeedsLayerCopy(drawable_->drawableMode());
}

void KivLoadContentMerger::copyContentToDrawableIfNecessary() {
    if (!drawableNeedsLayerCopy()) return;
    drawable_->copyContentFromMerger(*this);
    // A whole copy covers every earlier change, so both the flag and the list of single tiles
    // start afresh.
    drawableCopyStale_ = false;
    drawableCopyStaleLocations_.clear();
}

void KivLoadContentMerger::copyChangedContentToDrawableIfNecessary() {
    if (!drawableNeedsLayerCopy()) return;
    // The flag outweighs the list: with two locations listed and the flag clear, two tiles are
    // copied; with it set, all are.
    if (drawableCopyStale_) {
        copyContentToDrawableIfNecessary();
        return;
    }
    drawable_->copyContentFromMerger(*this, &drawableCopyStaleLocations_);
    drawableCopyStaleLocations_.clear();
}

void KivLoadContentMerger::clearDrawableAndRefresh() {
    if (!drawable_) return;
    // The drawable is told before its pixels are replaced. The auxiliary is cleared in either
    // case, since only the main drawable holds a layer copy.
    drawable_->contentWillBeReset();
    if (drawableNeedsLayerCopy()) {
        copyContentToDrawableIfNecessary();
    } else {
        drawable_->clear();
    }
    if (const auto node = drawable_->contentNode()) node->dirtyAll();
    if (const auto& aux = drawable_->auxDrawable()) {
        aux->clear();
        if (const auto node = aux->contentNode()) node->dirtyAll();
    }
    if (const auto document = image()) document->refreshCanvas();
}

void KivLoadContentMerger::deleteDrawable() {
    if (!drawable_) return;
    // A stroke whose commit is still owed is not lost with its drawable.
    drawable_->finishPendingCommit();
    // Dirtied while the node is still linked, before disconnectNodes() cuts it off from the graph.
    if (const auto node = drawable_->contentNode()) node->dirtyAll();
    drawable_->disconnectNodes();
    drawable_->cleanup();
    drawable_.reset();
    // The listed tiles belonged to the copy that went with the drawable. The stale flag may stay
    // set: a new drawable that needs a layer copy starts with a whole one, which clears it.
    drawableCopyStaleLocations_.clear();
    if (const auto document = image()) document->invalidateGraph();
}
