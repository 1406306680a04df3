// A raster layer's pixel commits and undo: tiles written back from storages,
// and the steps that keep tiles or whole content buffers to swap back.
#include "engine/document/KivLoadContentMerger.h"

#include "engine/document/KivDrawableMerger.h"
#include "engine/document/KivMergerImage.h"
#include "engine/graph/KivNode3.h"
#include "engine/graph/KivStorage2Operations.h"
#include "engine/properties/NSUndoManagerDetails.h"
#include "engine/storage/KivGPUContext.h"
#include "engine/storage/KivIdentifier.h"
#include "engine/storage/KivMipmapBuffer.h"
#include "engine/storage/KivPixelFormat.h"
#include "engine/storage/KivStorage2.h"
#include "engine/storage/KivStorageManager.h"
#include "engine/storage/KivTiledBuffer.h"
#include "platform/UndoManager.h"

#include <utility>
#include <vector>

namespace {
// A content buffer an undo step holds: cleaned up with the step unless the step
// ran and the buffer became the layer's.
struct HeldBuffer {
    explicit HeldBuffer(std::shared_ptr<KivMipmapBuffer> held) : buffer(std::move(held)) {}
    ~HeldBuffer() {
        if (!taken && buffer) buffer->cleanup();
    }
    // Hands the buffer over to the layer. Setting the flag makes the destructor leave the buffer
    // alone, since it is then live content and no longer the step's to clean up.
    std::shared_ptr<KivMipmapBuffer> take() {
        taken = true;
        return buffer;
    }
    std::shared_ptr<KivMipmapBuffer> buffer;
    bool taken = false;
};
}  // namespace

void KivLoadContentMerger::replaceContentBufferWithUndo(std::shared_ptr<KivMipmapBuffer> buffer) {
    if (!buffer) return;
    const auto old = replaceContentBuffer(std::move(buffer));
    updateMipmapBufferRect();
    dirtyAllMipmapNodes();
    if (loadNode_) loadNode_->dirtyAll();
    // Getting the same buffer back means there is nothing to undo, and cleaning it up would
    // destroy the tiles the layer is showing.
    if (!old || old == contentBuffer_) return;
    const auto document = image();
    const auto undoManager = document ? document->undoManager() : nullptr;
    if (!undoManager) {
        old->cleanup();
        return;
    }
    // Only undo holds the old tiles from now on: they may go to disk.
    for (const auto& tile : old->bufferInLevel(1)->allStorages()) tile->setForUndo(true);
    // The holder is shared because the undo closure can be copied: the copies then share one taken
    // flag, and the cleanup runs once, when the last copy goes.
    const auto held = std::make_shared<HeldBuffer>(old);
    undoManager->registerUndoWithTarget<KivMerger>(shared_from_this(), [held](KivMerger& merger) {
        static_cast<KivLoadContentMerger&>(merger).addFullUndoWithBuffer(held->take());
    });
    addEffectsValuesFullUndo();
}

namespace {
// Whether the source's bytes can stand for a whole tile of the destination's
// buffer as they are: both 8-bit RGBA, unpacked, a whole tile in size.
bool holdsSameBytes(const KivStorage2& source, const KivStorage2& destination, int32_t tileSize) {
    const CGSize whole = CGSizeMake(tileSize, tileSize);
    return source.format() == KivPixelFormat::RGBA8 && destination.format() == KivPixelFormat::RGBA8 &&
           !source.halfPacked() && !destination.halfPacked() && CGSizeEqualToSize(source.size(), whole) &&
           CGSizeEqualToSize(destination.size(), whole);
}

// Whether the source's half floats of a whole tile go into the destination's
// 8-bit tile.
bool narrowsIntoBytes(const KivStorage2& source, const KivStorage2& destination, int32_t tileSize) {
    const CGSize whole = CGSizeMake(tileSize, tileSize);
    return source.format() == KivPixelFormat::RGBAHalf && destination.format() == KivPixelFormat::RGBA8 &&
           !destination.halfPacked() && CGSizeEqualToSize(source.size(), whole) &&
           CGSizeEqualToSize(destination.size(), whole);
}
}  // namespace

// Sets aside what level 1 holds at the location of each given storage and returns the identifiers
// of those kept tiles. It has to run before doBlitStorages(), which overwrites the same locations.
// Without a content buffer the result is empty.
KivLoadContentMerger::IdentifierSet KivLoadContentMerger::copyStoragesAndGetIdentifiersWithStorages(
    const std::vector<std::shared_ptr<KivStorage2>>& storages) {
    IdentifierSet identifiers;
    if (!contentBuffer_) return identifiers;
    // Automatic tile creation is allowed for this loop so that a location with no tile yet can get
    // one; the former setting is put back at the end.
    const bool blocked = contentBuffer_->blockAutocreateStorages();
    contentBuffer_->setBlockAutocreateStorages(false);
    const auto level = contentBuffer_->bufferInLevel(1);
    const CGSize tileSize = CGSizeMake(level->tileSize(), level->tileSize());
    for (const auto& storage : storages) {
        const auto tile = level->storageAtLocation(storage->location(), true);
        if (!tile) continue;
        // Read before the kept tile is renamed below, since in the second branch that is the same
        // object and the new tile takes over its name.
        const QString name = tile->name();
        std::shared_ptr<KivStorage2> kept;
        // The storage is the layer's own tile, which stays in place, so the undo needs a separate
        // copy of its pixels.
        if (tile == storage) {
            kept = KivStorage2::initWithStorage(*tile);
        } else {
            // The tile is about to be cleared and written whole from the storage:
            // the undo keeps the tile itself and the layer takes a new one there.
            auto fresh = KivStorage2::initWithSize(tileSize, contentBuffer_->colorForCreatedStorages(), level->format());
            fresh->setName(name);
            level->addStorage(fresh, tile->location());
            // The replacement has taken this location, so the old tile is detached from the level
            // and is kept for the undo.
            tile->setTiledBuffer({});
            kept = tile;
        }
        kept->setForUndo(true);
        kept->setName(QStringLiteral("Undo %1").arg(name));
        identifiers.push_back(KivIdentifier::initWithIdentifier(kept->identifier(), true));
    }
    contentBuffer_->setBlockAutocreateStorages(blocked);
    return identifiers;
}

// Writes stored tiles into the layer and is its own inverse: the step it registers calls it again
// with the tiles set aside here, and that call registers the next step for redo. Identifiers whose
// storage is not found are passed over.
void KivLoadContentMerger::blitStorages(const IdentifierSet& identifiers, bool refresh) {
    std::vector<std::shared_ptr<KivStorage2>> storages;
    for (const auto& identifier : identifiers)
        if (const auto storage = KivStorageManager::sharedInstance().storageByIdentifier(identifier->identifier()))
            storages.push_back(storage);
    // Done before the write below, which would otherwise overwrite the pixels to keep; it also
    // puts fresh tiles in place for the new ones to go into.
    const IdentifierSet copies = copyStoragesAndGetIdentifiersWithStorages(storages);
    const auto document = image();
    if (const auto undoManager = document ? document->undoManager() : nullptr) {
        prepareToUndo(*undoManager);
        undoManager->registerUndoWithTarget<KivMerger>(shared_from_this(), [copies](KivMerger& merger) {
            static_cast<KivLoadContentMerger&>(merger).blitStorages(copies, true);
        });
        finalizeUndoWithTitle(*undoManager, blitReason(), document, std::nullopt);
    }
    doBlitStorages(storages, refresh);
    // The reason serves as the title of one step; clearing it keeps the next blit from inheriting
    // it.
    setBlitReason(QString());
}

// Works in two passes. The first finds the tiles that can be replaced by ready-made RAM copies, so
// those are made in one batch; the second installs them or draws the others, deals with the
// drawable's copy and dirties the nodes over each tile.
void KivLoadContentMerger::doBlitStorages(const std::vector<std::shared_ptr<KivStorage2>>& storages, bool refresh) {
    if (!contentBuffer_) return;
    const auto document = image();
    const auto undoManager = document ? document->undoManager() : nullptr;
    const bool replaying = undoManager && (undoManager->isUndoing() || undoManager->isRedoing());
    const bool copyWasStale = drawableCopyStale_;
    const auto level = contentBuffer_->bufferInLevel(1);
    const bool blocked = contentBuffer_->blockAutocreateStorages();
    contentBuffer_->setBlockAutocreateStorages(false);
    // Plain 8-bit pixels of a whole tile are read back once into a tile kept in
    // RAM, without a texture made, cleared and drawn into first; on a software
    // renderer, so are half floats of a whole tile held in RAM (the merges of
    // the drawables that work in half floats), narrowed by the CPU as the copy
    // program narrows them. Those copies are made together, across the worker pool.
    const bool narrows = KivGPUContext::rendersOnTheCPU();
    // These lists run parallel to storages: a null slot means the tile goes another way, and
    // replaced remembers which tile the copy was prepared for.
    std::vector<std::shared_ptr<KivStorage2>> replaced(storages.size()), toCopy(storages.size()),
        toNarrow(storages.size());
    for (std::size_t i = 0; i < storages.size(); ++i) {
        const auto destination = level->storageAtLocation(storages[i]->location(), true);
        if (!destination || destination == storages[i]) continue;
        if (holdsSameBytes(*storages[i], *destination, level->tileSize()))
            toCopy[i] = storages[i];
        else if (narrows && narrowsIntoBytes(*storages[i], *destination, level->tileSize()))
            toNarrow[i] = storages[i];
        else
            continue;
        replaced[i] = destination;
    }
    std::vector<std::shared_ptr<KivStorage2>> copies = KivStorage2::initWithRAMStorages(toCopy);
    std::vector<std::shared_ptr<KivStorage2>> narrowed = ramByteCopiesOfHalves(toNarrow);
    // An index is in toCopy or in toNarrow but not in both, so filling the empty slots loses
    // nothing.
    for (std::size_t i = 0; i < copies.size(); ++i)
        if (!copies[i]) copies[i] = std::move(narrowed[i]);
    for (std::size_t i = 0; i < storages.size(); ++i) {
        const auto& storage = storages[i];
        const CGPoint location = storage->location();
        auto destination = level->storageAtLocation(location, true);
        if (!destination) continue;
        // Holds as long as the tile is the one seen in the first pass. If storages 0 and 1 share a
        // location, 0 installs its copy there, so for 1 the destination differs from replaced[1]
        // and its prepared copy is not used.
        const bool prepared = copies[i] && destination == replaced[i];
        if (destination != storage && (prepared || holdsSameBytes(*storage, *destination, level->tileSize()))) {
            // A tile another storage of the list replaced meanwhile is copied again.
            auto copy = prepared ? std::exchange(copies[i], nullptr) : KivStorage2::initWithRAMStorage(*storage);
            copy->setName(destination->name());
            // The new tile goes in before the old one is cleaned up, and destination then follows
            // it, so the rect read below comes from the live tile.
            level->addStorage(copy, location);
            destination->cleanup();
            destination = copy;
        } else if (destination != storage) {
            ::clear(*destination);
            (void)copyTo(*storage, *destination);
        }
        // During undo or redo the drawable's tile is rewritten here, or just cleared when it needs
        // no layer copy. For an ordinary commit the location is merely noted for later.
        if (replaying && drawable_) {
            drawable_->contentWillBeReset();
            const auto drawn = drawable_->contentBuffer() ? drawable_->contentBuffer()->bufferInLevel(1) : nullptr;
            if (const auto tile = drawn ? drawn->storageAtLocation(location, true) : nullptr) {
                if (drawableNeedsLayerCopy()) {
                    ::clear(*tile);
                    if (tile->halfPacked())
                        copyAndPackTo(*storage, *tile);
                    else
                        (void)copyTo(*storage, *tile);
                } else {
                    ::clear(*tile);
                }
            }
        } else if (drawableNeedsLayerCopy()) {
            drawableCopyStaleLocations_.push_back(location);
        }
        const CGRect rect = destination->rectInDocumentSpace();
        std::vector<NodePtr> nodes{loadNode_};
        if (drawable_) {
            nodes.push_back(drawable_->contentNode());
            if (const auto& aux = drawable_->auxDrawable()) nodes.push_back(aux->contentNode());
        }
        for (const auto& node : nodes) {
            if (!node) continue;
            if (refresh)
                node->dirtyRect(rect);
            else
                node->dirtyUpToMipmapNodeRect(rect);
        }
    }
    // Copies not moved out by std::exchange above were left unused and are released here.
    for (const auto& copy : copies)
        if (copy) copy->cleanup();
    contentBuffer_->setBlockAutocreateStorages(blocked);
    if (refresh && document) {
        if (isSelectableType()) document->invalidateGraph();
        document->updateCanvasContent();
    }
    changed();
    // The tiles written are all that changed under the drawable's copy: an undo
    // or redo copied them into it above, a commit's are copied after it.
    drawableCopyStale_ = copyWasStale;
    updateContentBounds();
    if (document) document->updateLayerThumbnails();
}

// Copies the present tiles under the rect, so it must be called before an edit writes to them.
// Undo passes the copies to blitStorages(), which puts them back and registers the opposite step.
void KivLoadContentMerger::addUndoInRect(CGRect rect, const QString& title) {
    IdentifierSet copies;
    if (contentBuffer_) {
        for (const auto& tile : contentBuffer_->bufferInLevel(1)->storagesInRect(rect)) {
            auto copy = KivStorage2::initWithStorage(*tile);
            copy->setForUndo(true);
            copy->setName(QStringLiteral("%1_u").arg(tile->name()));
            copies.push_back(KivIdentifier::initWithIdentifier(copy->identifier(), true));
        }
    }
    const auto document = image();
    const auto undoManager = document ? document->undoManager() : nullptr;
    if (!undoManager) return;
    prepareToUndo(*undoManager);
    undoManager->registerUndoWithTarget<KivMerger>(shared_from_this(), [copies](KivMerger& merger) {
        static_cast<KivLoadContentMerger&>(merger).blitStorages(copies, true);
    });
    finalizeUndoWithTitle(*undoManager, title, document, std::nullopt);
}

// Keeps a copy of the whole content buffer, so it belongs before the edit. Undo exchanges buffers
// through swapContentBufferUndoWithTitle() instead of writing tiles one by one; title and selData
// travel with the step.
void KivLoadContentMerger::addFullBufferUndoWithTitle(const QString& title, const std::any& selData) {
    const auto copy = copyContentBuffer(true);
    const auto document = image();
    const auto undoManager = document ? document->undoManager() : nullptr;
    if (!copy) return;
    if (!undoManager) {
        copy->cleanup();
        return;
    }
    prepareToUndo(*undoManager);
    const auto held = std::make_shared<HeldBuffer>(copy);
    undoManager->registerUndoWithTarget<KivMerger>(shared_from_this(), [title, held, selData](KivMerger& merger) {
        static_cast<KivLoadContentMerger&>(merger).swapContentBufferUndoWithTitle(title, held->take(), selData);
    });
    finalizeUndoWithTitle(*undoManager, title, document, std::nullopt);
}

void KivLoadContentMerger::updateCanvasAfterUndo() {
    const auto document = image();
    if (document) document->updateCanvasContent();
    // Comes before the thumbnails are updated, because KivMerger::changed() marks the cached one
    // invalid.
    changed();
    if (document) document->updateLayerThumbnails();
}

// Puts the given buffer in place and registers itself with the displaced one, so undo and redo
// pass the same two buffers back and forth, each with the selData of its own side.
void KivLoadContentMerger::swapContentBufferUndoWithTitle(const QString& title,
                                                          const std::shared_ptr<KivMipmapBuffer>& buffer,
                                                          const std::any& selData) {
    updateSizeIfNecessary();
    const auto old = replaceContentBuffer(buffer);
    updateSizeIfNecessary();
    updateMipmapBufferRect();
    dirtyAllMipmapNodes();
    if (loadNode_) loadNode_->dirtyAll();
    // Read before updateFromUndoRedoWithSelData() applies the incoming data, since the opposite
    // step must bring back the state as it is now.
    const std::any current = undoRedoSelData();
    const auto document = image();
    const auto undoManager = document ? document->undoManager() : nullptr;
    if (undoManager && (undoManager->isUndoing() || undoManager->isRedoing())) {
        updateFromUndoRedoWithSelData(selData);
        copyContentToDrawableIfNecessary();
        if (drawable_) {
            if (const auto node = drawable_->contentNode()) node->dirtyAll();
            if (const auto& aux = drawable_->auxDrawable())
                if (const auto node = aux->contentNode()) node->dirtyAll();
        }
    }
    if (undoManager) {
        prepareToUndo(*undoManager);
        const auto held = std::make_shared<HeldBuffer>(old);
        undoManager->registerUndoWithTarget<KivMerger>(shared_from_this(), [title, held, current](KivMerger& merger) {
            static_cast<KivLoadContentMerger&>(merger).swapContentBufferUndoWithTitle(title, held->take(), current);
        });
        finalizeUndoWithTitle(*undoManager, title, document, std::nullopt);
    }
    if (isSelectableType() && document) {
        if (const auto display = document->displayNode()) display->dirtyAll();
        document->invalidateGraph();
    }
    contentDidChangeForUndo();
    updateCanvasAfterUndo();
}

// Takes its copy now, so it belongs before the change it protects. The buffer and the effect
// values are registered as two actions, and a copy with no undo manager to hold it is released.
void KivLoadContentMerger::addFullUndo() {
    const auto copy = copyContentBuffer();
    const auto document = image();
    if (const auto undoManager = document ? document->undoManager() : nullptr; undoManager && copy) {
        const auto held = std::make_shared<HeldBuffer>(copy);
        undoManager->registerUndoWithTarget<KivMerger>(shared_from_this(), [held](KivMerger& merger) {
            static_cast<KivLoadContentMerger&>(merger).addFullUndoWithBuffer(held->take());
        });
    } else if (copy) {
        copy->cleanup();
    }
    addEffectsValuesFullUndo();
}

// Undo and redo body for addFullUndo() and replaceContentBufferWithUndo(): swaps the buffer in and
// registers the displaced one for the way back. The effect values have their own action,
// updateEffectsPropertiesWith().
void KivLoadContentMerger::addFullUndoWithBuffer(const std::shared_ptr<KivMipmapBuffer>& buffer) {
    // The size lock is lifted for the swap and restored as the last step, so the layer leaves with
    // the lock state it came with.
    const bool locked = sizeLocked_;
    setSizeLocked(false);
    const auto old = replaceContentBuffer(buffer);
    // A buffer kept from an edit that locked the size comes back unlocked, as the layer is now.
    if (contentBuffer_) contentBuffer_->setBlockAutocreateStorages(false);
    updateMipmapBufferRect();
    dirtyAllMipmapNodes();
    if (loadNode_) loadNode_->dirtyAll();
    const auto document = image();
    if (const auto undoManager = document ? document->undoManager() : nullptr) {
        const auto held = std::make_shared<HeldBuffer>(old);
        undoManager->registerUndoWithTarget<KivMerger>(shared_from_this(), [held](KivMerger& merger) {
            static_cast<KivLoadContentMerger&>(merger).addFullUndoWithBuffer(held->take());
        });
    } else if (old) {
        old->cleanup();
    }
    if (isSelectableType() && document) document->invalidateGraph();
    contentDidChangeForUndo();
    copyContentToDrawableIfNecessary();
    if (drawableNeedsLayerCopy())
        if (const auto node = drawable_->contentNode()) node->dirtyAll();
    updateCanvasAfterUndo();
    updateContentBounds();
    setSizeLocked(locked);
}
