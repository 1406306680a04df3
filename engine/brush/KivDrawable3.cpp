/*
 * Joins a drawable to its layer's graph and, on commit, writes the merged result into the layer's
 * tiles. The layer's content and the drawable's meet at the merge node, passing through mask nodes
 * first where the document has a selection. blit() marks a commit as pending and posts the stroke
 * notification; doBlit() clears the mark and runs commit(), whether it is reached from blit(),
 * from finishPendingCommit() or directly. commit() draws the merged tiles through the shared graph
 * processor, hands them to the layer, releases them, and then either clears the drawable or has it
 * copy the layer again.
 */
#include "engine/brush/KivDrawable3.h"

#include "engine/brush/KivPartsCommit.h"
#include "engine/document/KivCanvas.h"
#include "engine/document/KivCanvasView.h"
#include "engine/document/KivImage3.h"
#include "engine/document/KivSelectable.h"
#include "engine/graph/KivGraphProcessor.h"
#include "engine/graph/KivMaskMonoInvertedOperation.h"
#include "engine/graph/KivMaskMonoOperation.h"
#include "engine/graph/KivMergeBatch.h"
#include "engine/graph/KivNode3.h"
#include "engine/graph/KivOperation2.h"
#include "engine/graph/KivParameterKey.h"
#include "engine/graph/KivPassthroughOperation.h"
#include "engine/graph/KivProcessingManager.h"
#include "engine/graph/KivStorage2Operations.h"
#include "engine/properties/KivProperties.h"
#include "engine/storage/KivIdentifier.h"
#include "engine/storage/KivMipmapBuffer.h"
#include "engine/storage/KivStorage2.h"
#include "engine/storage/KivTiledBuffer.h"
#include "platform/GLES.h"
#include "platform/NotificationCenter.h"

#include <algorithm>
#include <optional>
#include <typeinfo>

const QString KivDrawable3::StrokeDidDrawNotification = QStringLiteral("KivStrokeDidDraw");

namespace {
const QString kLockTransparency = QStringLiteral("lockTransparency");
// The stroke notification's two payloads, built once: every drawing call posts
// one, and a copy of either only shares it.
const QVariant kBlitYes = QVariant(QVariantMap{{QStringLiteral("blit"), true}});
const QVariant kBlitNo = QVariant(QVariantMap{{QStringLiteral("blit"), false}});

// Keeps the order in which tiles were first seen. A drawable tile that overlaps two layer tiles is
// met twice but listed, and so cleared, once.
void appendOnce(std::vector<std::shared_ptr<KivStorage2>>& list, const std::shared_ptr<KivStorage2>& storage) {
    if (std::find(list.begin(), list.end(), storage) == list.end()) list.push_back(storage);
}

// A node's output format as it was before the commit forced it.
struct OutputFormat {
    KivMerger::NodePtr node;
    // Flag and format are both kept: a node may already be forced to some other format, which
    // clearing the flag alone would not bring back.
    bool forced = false;
    int64_t format = 0;
};

// Has each node with no buffer of its own draw its scratches in `format`
// where it would draw them in another (that of the nearest buffer above it,
// the document's bytes), and answers what to put back.
std::vector<OutputFormat> forceOutputFormat(const std::vector<KivMerger::NodePtr>& nodes, int64_t format) {
    std::vector<OutputFormat> before;
    for (const auto& node : nodes) {
        // Null nodes are passed over, so a caller can name a mask node that was not made.
        if (!node || node->hasMipmapBuffer()) continue;
        const auto holder = node->thisOrParentNodeWithMipmapBuffer();
        // What the node would draw in now: its own forced format first, then that of the nearest
        // buffer above. With neither, the wanted format stands in, so the node is left alone.
        const int64_t drawn = node->forceOutputFormat() ? node->forcedOutputFormat()
                              : holder                  ? holder->mipmapBuffer()->format()
                                                        : format;
        if (drawn == format) continue;
        before.push_back({node, node->forceOutputFormat(), node->forcedOutputFormat()});
        node->setForcedOutputFormat(format);
        node->setForceOutputFormat(true);
    }
    return before;
}
}  // namespace

void KivDrawable3::initWithImage(const std::shared_ptr<KivMergerImage>& image,
                                 const std::shared_ptr<KivLoadContentMerger>& merger, int64_t format) {
    initWithLayer(image, merger, format);
}

KivDrawable3::~KivDrawable3() {
    // Named with its class, since a derived override can no longer run from here. The flag keeps a
    // cleanup already done from being repeated, and is set before the work so that a nested call
    // returns at once.
    if (!cleanedUp_) KivDrawable3::cleanup();
}

void KivDrawable3::cleanup() {
    if (cleanedUp_) return;
    cleanedUp_ = true;
    for (auto* node : {&selectableMergeNode_, &selectableWithoutMergeNode_})
        if (*node) {
            (*node)->cleanup();
            node->reset();
        }
    KivDrawableMerger::cleanup();
}

// There is no default answer: connectNodes() asks this once there is a selection mask, and
// commit() asks cleanAfterBlit(), so a drawable that gets that far has to override them.
bool KivDrawable3::selectionCutsCurrentContent() const { unimplemented("selectionCutsCurrentContent"); }

bool KivDrawable3::cleanAfterBlit() const { unimplemented("cleanAfterBlit"); }

KivOperationClassRef KivDrawable3::mergeNodeOperation() { unimplemented("mergeNodeOperation"); }

QString KivDrawable3::description() const {
    QString text = name() + QStringLiteral(" Drawable");
    const CGRect rect = rectInDocumentSpace();
    text += QStringLiteral(" rect: {{%1, %2}, {%3, %4}}")
                .arg(rect.origin.x)
                .arg(rect.origin.y)
                .arg(rect.size.width)
                .arg(rect.size.height);
    const auto self = const_cast<KivDrawable3*>(this);
    if (const auto node = self->contentNode(); node && node->operation())
        text += QStringLiteral(" oper:%1").arg(classNameOf(typeid(*node->operation())));
    return text;
}

std::shared_ptr<KivImage3> KivDrawable3::document() const {
    return std::dynamic_pointer_cast<KivImage3>(image());
}

// --- Graph ------------------------------------------------------------------------------------------

KivMerger::NodePtr KivDrawable3::selectionMaskNode() const {
    const auto shown = document();
    const auto mask = shown ? std::dynamic_pointer_cast<KivContentMerger>(shown->selectable()) : nullptr;
    if (!mask || CGRectIsNull(mask->contentBoundsInDocumentSpace())) return nullptr;
    return mask->firstMipmapNode();
}

// Made on first use and kept until disconnectNodes() or cleanup() drops it, so that connectNodes()
// and mergeInputNode2() work on the same node.
KivMerger::NodePtr KivDrawable3::selectableMergeNode() {
    if (!selectableMergeNode_) {
        selectableMergeNode_ = KivNode3::createNode();
        selectableMergeNode_->setOperation(KivMaskMonoOperation::createOperation());
        selectableMergeNode_->setName(QStringLiteral("Selectable Merge"));
    }
    return selectableMergeNode_;
}

KivMerger::NodePtr KivDrawable3::selectableWithoutMergeNode() {
    if (!selectableWithoutMergeNode_) {
        selectableWithoutMergeNode_ = KivNode3::createNode();
        selectableWithoutMergeNode_->setOperation(KivMaskMonoInvertedOperation::createOperation());
        selectableWithoutMergeNode_->setName(QStringLiteral("Selectable Without Merge"));
    }
    return selectableWithoutMergeNode_;
}

// The layer's side of the merge. Where the selection cuts the content, the inverted mask node
// stands between the layer's own node and the merge; connectNodes() feeds it.
KivMerger::NodePtr KivDrawable3::mergeInputNode1() {
    if (selectionMaskNode() && selectionCutsCurrentContent()) return selectableWithoutMergeNode();
    return KivDrawableMerger::mergeInputNode1();
}

// The drawable's side: its processed content, by way of the mask node where there is a selection.
KivMerger::NodePtr KivDrawable3::mergeInputNode2() {
    if (selectionMaskNode()) return selectableMergeNode();
    return processedMipmapNode();
}

void KivDrawable3::connectNodes() {
    if (nodesConnected()) return;
    if (const auto maskNode = selectionMaskNode()) {
        const auto shown = document();
        shown->selectable()->connectNodes();
        const auto merge = selectableMergeNode();
        if (const auto content = processedMipmapNode()) content->connectToParentNode(merge);
        maskNode->connectToParentNode(merge);
        if (selectionCutsCurrentContent()) {
            const auto without = selectableWithoutMergeNode();
            // The base's answer is asked for by name: the override in this class would return
            // `without` itself here, and the node would be connected to itself.
            if (const auto layerContent = KivDrawableMerger::mergeInputNode1())
                layerContent->connectToParentNode(without);
            maskNode->connectToParentNode(without);
        }
    }
    KivDrawableMerger::connectNodes();
}

void KivDrawable3::disconnectNodes() {
    if (const auto& aux = auxDrawable()) aux->disconnectNodes();
    if (const auto shown = document(); shown && shown->selectable()) shown->selectable()->disconnectNodes();
    // The mask nodes are dropped, not merely unlinked, so the next connectNodes() builds them
    // afresh, and only if there is a selection by then.
    for (auto* node : {&selectableMergeNode_, &selectableWithoutMergeNode_})
        if (*node) {
            (*node)->cleanup();
            node->reset();
        }
    KivDrawableMerger::disconnectNodes();
}

void KivDrawable3::updateOperationsParameters() {
    const auto owner = layer();
    // A missing layer, property set or key counts as unlocked. The value is set in either case, so
    // that unlocking reaches the operation too.
    const bool locked = owner && owner->properties() && owner->properties()->hasPropertyForKey(kLockTransparency) &&
                        owner->properties()->boolForKey(kLockTransparency);
    if (const auto node = mergeNode(); node && node->operation())
        node->operation()->setParameter(KivParameterValue(locked), KivParameterKey::lockAlpha);
    KivDrawableMerger::updateOperationsParameters();
}

void KivDrawable3::updateParametersIfNecessary() {
    // Done before the base call, so that the layer's invalid parameters count as this drawable's
    // own in the same update.
    if (const auto owner = layer(); owner && owner->parametersAreInvalid()) invalidateParameters();
    KivDrawableMerger::updateParametersIfNecessary();
}

// --- Commit -------------------------------------------------------------------------------------------

void KivDrawable3::postStrokeDidDraw(bool blit) const {
    const auto shown = document();
    if (!shown || !shown->notificationCenter()) return;
    shown->notificationCenter()->postNotification(
        Notification(StrokeDidDrawNotification, blit ? kBlitYes : kBlitNo));
}

void KivDrawable3::blit() {
    // Set before posting, because an observer may commit during the notification; the check after
    // it then finds nothing left to do.
    blitPending_ = true;
    postStrokeDidDraw(true);
    if (!blitPending_) return;
    // Only a canvas that displays the document commits after its display.
    const auto shown = document();
    // No document means no canvas, so the commit runs here at once. With a canvas view the mark
    // stays set until doBlit() or finishPendingCommit() is called.
    const auto canvas = shown ? shown->canvas() : nullptr;
    if (!canvas || !canvas->canvasView()) doBlit();
}

void KivDrawable3::finishPendingCommit() {
    if (blitPending_) doBlit();
}

void KivDrawable3::doBlit() {
    if (!blitPending_) return;
    // Cleared before the work, so that a call arriving during the commit does not start a second
    // one.
    blitPending_ = false;
    commit();
}

void KivDrawable3::commit() {
    const auto owner = layer();
    const auto layerBuffer = owner ? owner->contentBuffer() : nullptr;
    if (!layerBuffer) return;
    const auto shown = image();
    // The merges below are drawn through the graph, so it is brought up to date first.
    if (shown) {
        shown->updateCanvasContent();
        shown->updateGraphIfNecessary();
    }
    auto& processor = KivProcessingManager::sharedInstance().graphProcessor();
    const auto content = contentNode();
    const auto drawableBuffer = content && content->mipmapBuffer() ? content->mipmapBuffer()->bufferInLevel(1)
                                                                    : layerBuffer->bufferInLevel(1);
    const auto merge = mergeNode();
    const auto level1 = firstMipmapNode();
    const auto grid = level1 ? level1->mipmapBuffer() : nullptr;

    std::vector<StoragePtr> layerTiles;
    // A list limits the commit to its tiles. An empty list differs from none at all: it goes
    // through no tile, where a missing one means the layer's whole level 1.
    if (mergerContentStoragesToBlit_) {
        layerTiles = *mergerContentStoragesToBlit_;
    } else {
        for (const auto& tile : layerBuffer->bufferInLevel(1)->allStorages()) layerTiles.push_back(tile);
    }
    const CGPoint offset = layerBuffer->offsetToDocumentTopLeftCornerInDocumentSpace();
    // A layer buffer set off from the document's corner has tiles that can straddle the merged
    // ones, so each of its tiles is put together from the pieces it overlaps. Any offset that is
    // not zero takes this route, be it (10, 0) or a whole tile.
    const bool retile = offset.x != 0 || offset.y != 0;
    std::shared_ptr<KivOperation2> retileOperation;
    if (retile) {
        retileOperation = KivPassthroughOperation::createOperation();
        retileOperation->setName(QStringLiteral("Retile Operation"));
        retileOperation->setParameter(KivParameterValue(1.0), KivParameterKey::inputAlpha);
        // Nearest takes a source pixel as it is, where linear filtering could blend neighbours
        // into the layer.
        retileOperation->setFiltering(GL_NEAREST);
    }

    // The merged tiles hold the layer's pixels wherever the stroke left them:
    // drawn in the layer's format, they carry them over bit for bit. A layer
    // of half floats merged into the document's bytes would come back rounded
    // to 8 bits over all its tiles. The nodes that carry the layer's pixels
    // into them draw so for the commit only: shown, they draw as before.
    const std::vector<OutputFormat> outputFormats =
        forceOutputFormat({merge, selectableWithoutMergeNode_}, layerBuffer->format());

    // Where every draw was noted, a tile is merged only where the stroke drew,
    // and the layer's tile takes only that part: elsewhere the clear drawable
    // merged over the layer leaves the layer's pixels as they are. Not where a
    // selection replaces the layer's pixels by the drawable's, nor where the
    // drawable holds a copy of the layer or its second content holds anything.
    const auto auxIsClear = [&] {
        // No second drawable, or one without a buffer, counts as clear. A tile with no plain
        // colour counts as painted, whatever its pixels hold, so doubt leads to merging whole
        // tiles.
        const auto& aux = auxDrawable();
        if (!aux || !aux->contentBuffer()) return true;
        const auto tiles = aux->contentBuffer()->bufferInLevel(1)->allStorages();
        return std::all_of(tiles.begin(), tiles.end(), [](const StoragePtr& tile) {
            return tile->plainColor() && tile->plainColor()->alpha() == 0.0;
        });
    };
    // Retiling rules parts out because its copies are drawn over their full size. auxIsClear()
    // stands last, so its walk over the tiles is made once everything else holds.
    const bool byParts = drawnParts_.known() && !retile && merge && grid && cleanAfterBlit() &&
                         mergerContentStoragesToBlit_ && !owner->drawableNeedsLayerCopy() &&
                         !(selectionCutsCurrentContent() && selectionMaskNode()) && auxIsClear();
    // In the route by parts, `sources`, `parts`, `partRows` and `identifiers` run in step, an
    // entry of each per merged tile. `tilesToClear` is apart: it holds the drawable's tiles.
    std::vector<StoragePtr> sources, tilesToClear;
    std::vector<CGRect> parts;
    std::vector<std::vector<CGRect>> partRows;
    KivLoadContentMerger::IdentifierSet identifiers;
    // The mode is an argument rather than read from byParts, since a refusal by the layer makes
    // this run a second time with whole tiles.
    const auto mergeTiles = [&](bool inParts) {
        // The merges of every tile run together, in one pass over the worker pool,
        // before the layer takes them.
        std::optional<KivMergeBatch> batch;
        // No batch when retiling: each merged tile is read by the retile operation as soon as it
        // is got, so its merge cannot be put off. Otherwise the batch ends with this lambda, ahead
        // of the blit.
        if (merge && !retile) batch.emplace(processor, merge->operation().get());
        for (const auto& tile : layerTiles) {
            const CGRect rect = tile->rectInDocumentSpace();
            StoragePtr copy;
            if (retile) {
                copy = KivStorage2::initWithStorage(*tile);
                // Listed once per layer tile, however many merged tiles are drawn into it below.
                sources.push_back(copy);
                identifiers.push_back(KivIdentifier::initWithIdentifier(copy->identifier(), false));
            }
            if (!merge || !grid) continue;
            for (const CGPoint location : grid->storageLocationsInRect(rect, 1)) {
                const CGRect untrimmed = grid->untrimmedTileRectAtLocation(location, 1);
                // Null has two meanings: in parts, no draw touched the tile; in whole mode it is a
                // filler in `parts` that is not read afterwards.
                const CGRect part = inParts ? drawnParts_.pixelsIn(untrimmed) : CGRectNull;
                // Nothing was drawn over this tile: it stays as it is.
                if (inParts && CGRectIsNull(part)) continue;
                std::vector<CGRect> rows = inParts ? drawnParts_.rowsIn(untrimmed) : std::vector<CGRect>{};
                const auto combined = inParts
                                          ? processor.getCleanStorageWithNodeInPixels(merge, location, 1, part, rows)
                                          : processor.getCleanStorageWithNode(merge, location, 1);
                if (!combined) continue;
                if (retile) {
                    copy->loadToVRAMForReadingAndWriting();
                    const CGRect from = combined->untrimmedRectInDocumentSpace();
                    const CGPoint to = copy->untrimmedRectInDocumentSpace().origin;
                    retileOperation->setInputStorage1(combined);
                    retileOperation->setOutputStorage(copy);
                    // Moves the merged tile into the copy's own coordinates. With the merged tile
                    // at (256, 0) and the copy at (266, 0), the input starts at (−10, 0): its
                    // first 10 columns lie outside the output rectangle, which starts at 0.
                    retileOperation->setInputRect(CGRectOffset(from, -to.x, -to.y));
                    retileOperation->setOutputRect(CGRectMake(0, 0, copy->size().width, copy->size().height));
                    retileOperation->process();
                    // Released as soon as it is copied, because `sources` holds the copies in this
                    // route and the release loop further down does not reach the merged tile.
                    KivGraphProcessor::auxUnlockOperationStorage(combined);
                } else if (std::find(sources.begin(), sources.end(), combined) == sources.end()) {
                    // Two layer tiles can lead to the same merged storage; it is listed once, so
                    // the layer is given it once.
                    sources.push_back(combined);
                    parts.push_back(part);
                    if (inParts) partRows.push_back(std::move(rows));
                    identifiers.push_back(KivIdentifier::initWithIdentifier(combined->identifier(), false));
                }
            }
        }
    };
    mergeTiles(byParts);
    // Put back as soon as the merges are drawn, so that nothing after this, display included,
    // draws in the layer's format by accident.
    for (const OutputFormat& before : outputFormats) {
        before.node->setForcedOutputFormat(before.format);
        before.node->setForceOutputFormat(before.forced);
    }
    // The operation lets go of the last merged tile and the last copy before those are released.
    if (retileOperation) {
        retileOperation->setInputStorage1(nullptr);
        retileOperation->setOutputStorage(nullptr);
    }
    // Looked up under each layer tile gone through, merged or not, as the two buffers need not
    // share a grid.
    for (const auto& tile : layerTiles)
        for (const auto& drawn : drawableBuffer->storagesInRect(tile->rectInDocumentSpace()))
            appendOnce(tilesToClear, drawn);

    if (!byParts || !blitStorageParts(*owner, sources, parts, partRows)) {
        if (byParts) {
            // The layer could not take the parts: the tiles are merged whole.
            for (const auto& source : sources) KivGraphProcessor::auxUnlockOperationStorage(source);
            // All four lists start again: entries left from the parts would otherwise be handed to
            // the layer beside the whole tiles.
            sources.clear();
            parts.clear();
            partRows.clear();
            identifiers.clear();
            // The formats were already put back after the first run, so this run forces them anew
            // and restores them itself.
            const std::vector<OutputFormat> again =
                forceOutputFormat({merge, selectableWithoutMergeNode_}, layerBuffer->format());
            mergeTiles(false);
            for (const OutputFormat& before : again) {
                before.node->setForcedOutputFormat(before.format);
                before.node->setForceOutputFormat(before.forced);
            }
        }
        // Names the retiled copies or the merged tiles, whichever mergeTiles() gathered. Not
        // reached where the layer took the parts.
        owner->blitStorages(identifiers, true);
    }

    // Held until the layer has taken the pixels. Copies made here are cleaned up; storages got
    // from the processor are unlocked instead.
    for (const auto& source : sources) {
        if (retile)
            source->cleanup();
        else
            KivGraphProcessor::auxUnlockOperationStorage(source);
    }
    if (cleanAfterBlit()) {
        // A drawable that holds a copy of the layer has pixels beyond the drawn rows, and one with
        // draws not noted has unknown rows: both are cleared whole.
        if (drawnParts_.known() && !owner->drawableNeedsLayerCopy()) {
            // Only the rows drawn hold paint: only they are zeroed.
            std::vector<std::vector<CGRect>> drawn;
            // `drawn` follows the order of `tilesToClear`: drawn[i] holds the rows to zero in tile
            // i.
            for (const auto& tile : tilesToClear) {
                const CGRect untrimmed = tile->untrimmedRectInDocumentSpace();
                // The rows are taken before the record is told that the tile is empty; the other
                // way round, the rows still to be zeroed could be lost.
                drawn.push_back(drawnParts_.rowsIn(untrimmed));
                drawnParts_.emptied(untrimmed);
            }
            clearStorageParts(tilesToClear, drawn);
        } else {
            ::clear(tilesToClear);
        }
        // The second drawable is cleared in whole tiles, and only along with the first: where
        // cleanAfterBlit() is false, cleanAuxAfterBlit() is not asked.
        if (const auto& aux = auxDrawable(); aux && cleanAuxAfterBlit() && aux->contentBuffer())
            for (const auto& tile : aux->contentBuffer()->bufferInLevel(1)->allStorages()) ::clear(*tile);
    } else {
        // The copy takes the layer again where the commit wrote it.
        owner->copyChangedContentToDrawableIfNecessary();
    }
    // Emptied rather than removed, so that the next commit starts from no tiles instead of falling
    // back to all of the layer's.
    if (mergerContentStoragesToBlit_) mergerContentStoragesToBlit_->clear();
    // Comes after the blit, so that the thumbnails are made from the layer's new pixels.
    if (shown) shown->updateLayerThumbnails();
    if (merge)
        if (const auto full = document()) merge->fixGraphMipmapForLevel(full->mipmapLevel(), true);
}
