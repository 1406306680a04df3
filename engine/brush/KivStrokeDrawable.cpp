#include "engine/brush/KivStrokeDrawable.h"

#include "engine/brush/KivPaintStroke.h"
#include "engine/document/KivImage3.h"
#include "engine/document/KivMergerError.h"
#include "engine/document/KivSymmetryKeys.h"
#include "engine/graph/KivDrawFinalizeDoubleBrushOperation.h"
#include "engine/graph/KivDrawFinalizeOperation.h"
#include "engine/graph/KivNode3.h"
#include "engine/graph/KivOperation2.h"
#include "engine/graph/KivParameterKey.h"
#include "engine/graph/KivPassthroughOperation.h"
#include "engine/graph/KivStorage2Operations.h"
#include "engine/graph/KivTiledBufferOperations.h"
#include "engine/properties/KivProperties.h"
#include "engine/storage/KivGPUContext.h"
#include "engine/storage/KivMipmapBuffer.h"
#include "engine/storage/KivStorage2.h"
#include "engine/storage/KivTiledBuffer.h"
#include "foundation/KivPointList.h"
#include "platform/CGAffineTransform.h"
#include "platform/CRandom.h"
#include "platform/GLES.h"


#include <algorithm>
#include <bit>
#include <cmath>
#include <vector>

namespace {
using namespace KivSymmetryKeys;

bool contains(const std::vector<int64_t>& list, int64_t value) {
    return std::find(list.begin(), list.end(), value) != list.end();
}

CGRect wholeRect(const KivStorage2& storage) { return CGRectMake(0, 0, storage.size().width, storage.size().height); }

// CGRectIntersectsRect, asked for every tile of the layer and every dab of a
// call: for rectangles of finite corners and sizes not below zero (tiles, dab
// bounds) the overlap of the spans, found with the same sums, answers what
// the intersection's width and height being above zero answer; any other
// rectangle asks CGRect.
bool plain(const CGRect& r) {
    return std::isfinite(r.origin.x) && std::isfinite(r.origin.y) && r.size.width >= 0 && r.size.height >= 0 &&
           std::isfinite(r.size.width) && std::isfinite(r.size.height);
}

[[gnu::always_inline]] inline bool overlaps(const CGRect& a, const CGRect& b) {
    if (!plain(a) || !plain(b)) return CGRectIntersectsRect(a, b);
    return std::max(a.origin.x, b.origin.x) < std::min(a.origin.x + a.size.width, b.origin.x + b.size.width) &&
           std::max(a.origin.y, b.origin.y) < std::min(a.origin.y + a.size.height, b.origin.y + b.size.height);
}

// CGRectUnion, asked for every dab of a call: of a union so far that is null or
// plain and a plain rectangle (a dab's bounds), the same sums, without standardizing.
[[gnu::always_inline]] inline CGRect unionWith(const CGRect& all, const CGRect& r) {
    if (!plain(r)) return CGRectUnion(all, r);
    if (CGRectIsNull(all)) return r;
    if (!plain(all)) return CGRectUnion(all, r);
    const double minX = std::min(all.origin.x, r.origin.x), minY = std::min(all.origin.y, r.origin.y);
    const double maxX = std::max(all.origin.x + all.size.width, r.origin.x + r.size.width);
    const double maxY = std::max(all.origin.y + all.size.height, r.origin.y + r.size.height);
    return CGRectMake(minX, minY, maxX - minX, maxY - minY);
}

// The buffer's tiles whose rectangles overlap the area, in the buffer's order,
// into a list the caller keeps (emptied first): for a plain area those the
// buffer finds in it (by the same test, from the grid cells the area covers),
// else every tile asked.
void tilesOverlapping(KivTiledBuffer& buffer, const CGRect& area, std::vector<std::shared_ptr<KivStorage2>>& found) {
    if (plain(area)) {
        buffer.storagesInRect(area, found);
        return;
    }
    found.clear();
    for (const auto& tile : buffer.allStorages())
        if (overlaps(tile->rectInDocumentSpace(), area)) found.push_back(tile);
}

std::vector<std::shared_ptr<KivStorage2>> tilesOverlapping(KivTiledBuffer& buffer, const CGRect& area) {
    std::vector<std::shared_ptr<KivStorage2>> found;
    tilesOverlapping(buffer, area, found);
    return found;
}

std::array<CGPoint, 4> fourPoints(const KivPointList& points) {
    std::array<CGPoint, 4> corners{};
    for (std::size_t k = 0; k < 4 && k < points.size(); ++k) corners[k] = points[k];
    return corners;
}
}  // namespace

// --- Life -----------------------------------------------------------------------------------------

void KivStrokeDrawable::initWithImage(const std::shared_ptr<KivMergerImage>& image,
                                      const std::shared_ptr<KivLoadContentMerger>& merger, int64_t format) {
    KivDrawable3::initWithImage(image, merger, format);
    mergerContentStoragesToBlit_ = std::vector<StoragePtr>();
    // Every draw goes through drawStrokeArray, which notes it.
    drawnParts_.start();
    firstStroke_ = true;
    paintOpacity_ = 1.0f;
    dirtyPredictedRect_ = CGRectNull;
    initPredictiveIfNeeded();
}

KivStrokeDrawable::~KivStrokeDrawable() {
    if (!cleanedUp_) KivStrokeDrawable::cleanup();
}

void KivStrokeDrawable::cleanup() {
    if (cleanedUp_) return;
    cleanedUp_ = true;
    for (auto* scratch : {&drawInputStorageCopy_, &drawOutputStorage_})
        if (*scratch) {
            (*scratch)->cleanup();
            scratch->reset();
        }
    if (finalizeNode_) {
        finalizeNode_->cleanup();
        finalizeNode_.reset();
    }
    drawingFinalizeNode_.reset();
    dabBatch_->forget();
    for (auto& pooled : belowPredictiveStorages_)
        if (pooled) pooled->cleanup();
    forgetPredicted();
    if (drawOperation_) {
        drawOperation_->setInputStorage1(nullptr);
        drawOperation_->setInputStorage2(nullptr);
        drawOperation_->setOutputStorage(nullptr);
    }
    KivDrawable3::cleanup();
}

// --- Settings and hooks ----------------------------------------------------------------------------

void KivStrokeDrawable::setPaintDualBrush(bool dual) {
    if (dual == paintDualBrush_) return;
    paintDualBrush_ = dual;
    if (const auto shown = image()) shown->invalidateGraph();
}

bool KivStrokeDrawable::framebufferReads() const {
    return framebufferReads_ ? *framebufferReads_ : KivGPUContext::deviceSupportsFramebufferReads();
}

bool KivStrokeDrawable::dabsOnTheCPU() const {
    return dabsOnTheCPU_ ? *dabsOnTheCPU_ : KivGPUContext::rendersOnTheCPU();
}

KivOperationClassRef KivStrokeDrawable::finalizeNodeOperation() const {
    return paintDualBrush_ ? KivOperationClassRef::of<KivDrawFinalizeDoubleBrushOperation>()
                           : KivOperationClassRef::of<KivDrawFinalizeOperation>();
}

void KivStrokeDrawable::setDrawOperation(std::shared_ptr<KivOperation2> operation) {
    if (operation != drawOperation_) dabSettings_.reset();
    drawFiltering_ = operation ? operation->filtering() : 0;
    drawOperation_ = std::move(operation);
}

void KivStrokeDrawable::updateDrawOperationWithSecondBrush(bool) {
    unimplemented("updateDrawOperationWithSecondBrush");
}

KivMerger::NodePtr KivStrokeDrawable::finalizeNode() {
    if (!hasFinalizeNode()) throw KivMergerError(QStringLiteral("This merger does not have finalizeNode: "), description());
    if (!finalizeNode_) {
        finalizeNode_ = KivNode3::createNode();
        finalizeNode_->setName(QStringLiteral("Drawable Finalize"));
        finalizeNode_->setOperation(finalizeNodeOperation().createOperation());
    }
    const KivOperationClassRef operationClass = finalizeNodeOperation();
    if (!operationClass.isClassOf(finalizeNode_->operation())) {
        finalizeNode_->setOperation(operationClass.createOperation());
        invalidateParameters();
    }
    return finalizeNode_;
}

void KivStrokeDrawable::updateFromToolPropertiesWithSecondBrush(bool) {
    const auto merge = mergeNode();
    const auto mergeOperation = merge ? merge->operation() : nullptr;
    if (mergeOperation) {
        // The stroke is merged over the layer where its dabs are laid.
        mergeOperation->setPixelLoopsOnTheCPU(dabsOnTheCPU());
        // The layer's tiles under the stroke are read from RAM from the first
        // merge over them on, not read back from their textures every sample.
        mergeOperation->setMovesBottomIntoRAM(dabsOnTheCPU());
        // The lookup of the batch's RAM pixels is given once to each merge operation.
        const bool given = !ramPixelsGivenTo_.expired() && !ramPixelsGivenTo_.owner_before(mergeOperation) &&
                           !mergeOperation.owner_before(ramPixelsGivenTo_);
        if (!given) {
            mergeOperation->setRAMPixelsOfInputs(
                [batch = std::weak_ptr<const KivDabBatch>(dabBatch_)](const KivStorage2& tile) -> const uint8_t* {
                    const auto held = batch.lock();
                    return held ? held->pixelsOf(tile) : nullptr;
                });
            ramPixelsGivenTo_ = mergeOperation;
        }
        // The drawing calls of a stroke set the same few values again and again: an
        // equal value is left in place instead of being hashed in once more, and
        // values this drawable set that nothing has written over since are not
        // looked up at all.
        if (!stillSet(mergeParametersSet_, mergeOperation, paintOpacity_, dissolveSeed_)) {
            mergeOperation->setParameterIfChanged(KivParameterValue(paintOpacity_), KivParameterKey::inputAlpha);
            mergeOperation->setParameterIfChanged(KivParameterValue(dissolveSeed_), KivParameterKey::dissolveSeed);
            noteSet(mergeParametersSet_, mergeOperation, paintOpacity_, dissolveSeed_);
        }
    }
    if (hasFinalizeNode()) {
        const auto finalize = finalizeNode()->operation();
        // The stroke is finalized where its dabs are laid.
        if (auto* pass = dynamic_cast<KivDrawFinalizeOperation*>(finalize.get())) pass->setOnTheCPU(dabsOnTheCPU());
        if (!stillSet(finalizeParametersSet_, finalize, 1.0f, 0.0f)) {
            finalize->setParameterIfChanged(KivParameterValue(1.0f), KivParameterKey::inputAlpha);
            noteSet(finalizeParametersSet_, finalize, 1.0f, 0.0f);
        }
        if (ditheringAllowed()) {
            finalize->setDitherStrength(255);
            if (mergeOperation) mergeOperation->setDitherStrength(0);
        }
    } else if (ditheringAllowed() && mergeOperation) {
        mergeOperation->setDitherStrength(255);
    }
    // The stroke's tiles stay in RAM where what reads them each sample runs CPU
    // loops too; a program reading them would upload them whole instead.
    const auto reader = hasFinalizeNode() ? finalizeNode()->operation() : mergeOperation;
    dabBatch_->setKeepsTilesInRAM(dabsOnTheCPU() && reader && reader->writesOutputOnTheCPU());
}

void KivStrokeDrawable::updateFromStrokeProperties(const KivPaintStroke& stroke, const NodePtr& finalize) {
    const auto& pixel = stroke.pixelDouble();
    const KivColorPixel colour{pixel[0], pixel[1], pixel[2], pixel[3]};
    if (finalize && finalize->operation()) finalize->operation()->setInputColorPixel(colour);
    KivOperation2& op = *drawOperation_;
    op.setInputColorPixel(colour);
    op.setInputAlpha(stroke.flow());
    op.setMaxAlpha(stroke.maxFlow());
    op.setPatternOpacity(stroke.patternEachStrokeOpacity());
    op.setFiltering(stroke.hardEdges() ? GL_NEAREST : drawFiltering_);
    // The dabs of a call share a few tips: the operation's is replaced only by another.
    if (op.inputStorage2() != stroke.outputStorage()) op.setInputStorage2(stroke.outputStorage());
}

// --- Graph ------------------------------------------------------------------------------------------

KivMerger::NodePtr KivStrokeDrawable::mergeInputNode2() {
    return hasFinalizeNode() ? finalizeNode() : KivDrawable3::mergeInputNode2();
}

void KivStrokeDrawable::connectNodes() {
    if (nodesConnected()) return;
    if (hasFinalizeNode()) {
        const auto finalize = finalizeNode();
        const auto drawn = KivDrawable3::mergeInputNode2();
        const auto& aux = auxDrawable();
        const auto second = aux ? aux->firstMipmapNode() : nullptr;
        std::vector<NodePtr> inputs{drawn};
        if (useDoubleInputFinalizeNode() == 1) inputs = {drawn, second};
        if (useDoubleInputFinalizeNode() == 2) inputs = {second, drawn};
        for (const auto& input : inputs)
            if (input) input->connectToParentNode(finalize);
    }
    KivDrawable3::connectNodes();
}

void KivStrokeDrawable::disconnectNodes() {
    if (finalizeNode_) finalizeNode_->disconnect();
    KivDrawable3::disconnectNodes();
}

void KivStrokeDrawable::updateOperationsParameters() {
    KivDrawable3::updateOperationsParameters();
    // The merge blends the stroke at the stroke's opacity, whatever the base sets.
    if (const auto merge = mergeNode(); merge && merge->operation())
        merge->operation()->setParameter(KivParameterValue(paintOpacity_), KivParameterKey::inputAlpha);
}

// --- Drawing ----------------------------------------------------------------------------------------

void KivStrokeDrawable::notifyDrawn(bool display) {
    const auto shown = document();
    if (shown && shown->preview()) return;
    if (display) {
        displayOwed_ = false;
        postStrokeDidDraw(false);
    } else {
        displayOwed_ = true;
    }
}

void KivStrokeDrawable::drawStrokeArray(const Dabs& strokes, bool secondBrush, bool display, bool predicted) {
    if (strokes.empty()) {
        // Real dabs withdraw the predicted ones even when there are none to draw.
        if (!predicted && belowPredictiveUsedIdentifiers_.size() > 0) {
            discardPredicted();
            notifyDrawn(display);
            return;
        }
        if (displayOwed_ && display) notifyDrawn(true);
        return;
    }
    willDisplay_ = display;
    const auto shown = image();
    if (finalizeNode_ && !hasFinalizeNode()) {
        finalizeNode_->cleanup();
        finalizeNode_.reset();
        if (shown) {
            shown->invalidateGraph();
            shown->updateGraphIfNecessary();
        }
    } else if (!finalizeNode_ && hasFinalizeNode() && shown) {
        shown->invalidateGraph();
        shown->updateGraphIfNecessary();
    }
    const auto owner = layer();
    if (owner) owner->updateSizeIfNecessary();
    dirtyRect_ = CGRectNull;
    secondBrushDirtyRect_ = CGRectNull;
    if (firstStroke_) dissolveSeed_ = randomUnitFraction();
    updateDrawOperationWithSecondBrush(secondBrush);
    updateFromToolPropertiesWithSecondBrush(secondBrush);

    const auto holder = secondBrush ? auxDrawable() : std::static_pointer_cast<KivDrawableMerger>(shared_from_this());
    const auto target = holder && holder->contentBuffer() ? holder->contentBuffer()->bufferInLevel(1) : nullptr;
    if (!target || !drawOperation_) return;
    drawingFinalizeNode_ = hasFinalizeNode() ? finalizeNode() : nullptr;
    scratchSize_ = CGSizeMake(512, 512);
    const bool sorted = useSortedDrawingWithStroke(strokes, *target);
    predictionStopped_ = false;
    if (!sorted && predicted) {
        // Predicted dabs are only drawn tile by tile, where their tiles can be saved.
        if (display) notifyDrawn(true);
        return;
    }
    if (!predicted || restorePredicted_) restoreBelowPredictiveStoragesIfNecessary();
    restorePredicted_ = display && (drawingPredicted_ || predicted);
    drawingPredicted_ = predicted;
    if (!dabSettingsHold()) dabSettings_.reset();
    callDevice_ = {framebufferReads(), dabsOnTheCPU()};
    if (sorted)
        drawSortedStrokes(strokes, *target, secondBrush);
    else
        drawStrokes(strokes, *target, secondBrush);
    dabBatch_->lay();
    // The call's dabs are all laid: the helpers still looking for a next dab
    // free their workers for the composite of the tiles they changed.
    dabBatch_->bandTeam().letGo();
    symmetricStrokes_.clear();
    drawingFinalizeNode_.reset();

    const CGRect callRect = secondBrush ? secondBrushDirtyRect_ : dirtyRect_;
    if (!secondBrush) {
        const CGRect drawn = CGRectUnion(callRect, dirtyPredictedRect_);
        if (!CGRectIsNull(drawn))
            for (const auto& tile : target->storagesInRect(drawn))
                drawnParts_.note(tile->untrimmedRectInDocumentSpace(), drawn);
    }
    if (!mergerContentStoragesToBlit_) mergerContentStoragesToBlit_.emplace();
    if (owner && owner->contentBuffer() && !CGRectIsNull(callRect)) {
        auto& toBlit = *mergerContentStoragesToBlit_;
        for (const auto& tile : owner->contentBuffer()->bufferInLevel(1)->storagesInRect(callRect))
            if (std::find(toBlit.begin(), toBlit.end(), tile) == toBlit.end()) toBlit.push_back(tile);
    }
    if (mergerContentStoragesToBlit_ && !mergerContentStoragesToBlit_->empty()) {
        if (const auto node = holder->contentNode()) {
            const CGRect dirty = CGRectUnion(callRect, dirtyPredictedRect_);
            if (!CGRectIsNull(dirty)) node->dirtyRect(dirty);
        }
        if (!predicted) dirtyPredictedRect_ = CGRectNull;
        notifyDrawn(display);
    }
}

const KivStrokeDrawable::Dabs& KivStrokeDrawable::prepareStrokes(const Dabs& strokes, bool secondBrush) {
    const bool highQuality = highQualityResizeAllowed();
    if (firstStroke_) strokeNumber_ = 0;
    for (std::size_t i = 0; i < strokes.size(); ++i) {
        KivPaintStroke& stroke = *strokes[i];
        if (!secondBrush) {
            stroke.setStrokeNumber(strokeNumber_++);
            stroke.setProcessWetness(!velocityBasedWetness_ || i == 0);
        } else {
            stroke.setProcessWetness(false);
        }
        stroke.setHighQualityResize(highQuality);
        stroke.prepareOutput();
    }
    // Without symmetry the call's own dabs are drawn, not a copy of their list.
    if (!symmetryApplies()) return strokes;
    symmetricStrokes_ = strokesAfterApplyingSymmetryFromStrokes(strokes);
    return symmetricStrokes_;
}

void KivStrokeDrawable::prepareStrokeIfNecessary(KivPaintStroke& stroke) {
    if (stroke.preparedForDrawing()) return;
    prepareStroke(stroke);
    stroke.setPreparedForDrawing(true);
}

CGRect KivStrokeDrawable::boundsOfStroke(const KivPaintStroke& stroke) {
    return stroke.rectPoints() ? KivPointsBoundingRect(*stroke.rectPoints()) : stroke.rect();
}

bool KivStrokeDrawable::useSortedDrawingWithStroke(const Dabs& strokes, KivTiledBuffer& buffer) const {
    if (buffer.tileSize() != 512 || !allowSortedDrawing()) return false;
    // An operation that needs pixels around a tile is drawn through a margin, dab by dab.
    const auto needsMargin = [this](CGRect tile) {
        return !CGRectEqualToRect(drawOperation_->sourceRectFromRect(tile, 1), tile);
    };
    const auto tiles = buffer.allStorages();
    if (needsMargin(tiles->empty() ? CGRectMake(0, 0, 512, 512) : tiles->front()->rectInDocumentSpace())) return false;
    // Only the tiles within the union of the dabs' bounds are looked at dab by dab.
    std::vector<CGRect> bounds;
    bounds.reserve(strokes.size());
    CGRect all = CGRectNull;
    for (const auto& stroke : strokes) {
        bounds.push_back(boundsOfStroke(*stroke));
        all = unionWith(all, bounds.back());
    }
    // Bounds of no area (dabs not placed yet) overlap no tile: there is nothing to look at.
    if (plain(all) && (all.size.width <= 0 || all.size.height <= 0)) return true;
    for (const auto& each : tilesOverlapping(buffer, all)) {
        const CGRect tile = each->rectInDocumentSpace();
        const bool touched = std::any_of(bounds.begin(), bounds.end(),
                                         [&](const CGRect dab) { return overlaps(tile, dab); });
        if (touched && needsMargin(tile)) return false;
    }
    return true;
}

void KivStrokeDrawable::placeStroke(const KivPaintStroke& stroke, CGPoint origin) {
    drawOperation_->setInputRect(CGRectOffset(stroke.rect(), -origin.x, -origin.y));
    if (stroke.rectPoints())
        drawOperation_->setInputPoints(fourPoints(KivPointsOffset(*stroke.rectPoints(), origin.x, origin.y)));
    else
        drawOperation_->setInputPoints(std::nullopt);
}

void KivStrokeDrawable::setInputStorageForTile(const std::shared_ptr<KivStorage2>& tile, bool inPlace) {
    if (drawOperation_->glBlending()) {
        // The blending reads the tile; the operation does not.
        drawOperation_->setInputStorage1(nullptr);
        return;
    }
    if (inPlace) {
        drawOperation_->setInputStorage1(tile);
        return;
    }
    // A texture cannot be read while it is drawn into: the dab reads a copy.
    const auto copy = drawInputStorageCopy();
    copy->setTextureCoords(tile->textureCoords());
    (void)copyTo(*tile, *copy);
    copy->setTiledBuffer(tile->tiledBuffer());
    drawOperation_->setInputStorage1(copy);
}

void KivStrokeDrawable::drawPlacedStroke(const std::shared_ptr<KivStorage2>& tile, bool inPlace) {
    // Sorted drawing gives a tile its dabs one after another: the tile is set once for them.
    if (drawOperation_->outputStorage() != tile) drawOperation_->setOutputStorage(tile);
    if (callDevice_.onTheCPU && !tile->halfPacked() && KivDabRasterizer::laysInto(tile->format())) {
        if (!dabSettings_) {
            dabSettings_ = KivDabRasterizer::settingsOfOperation(*drawOperation_);
            dabSettingsSource_ = {drawOperation_->parametersObject().get(), drawOperation_->parametersRevision()};
        }
        if (const auto dab = KivDabRasterizer::dabOfOperation(*drawOperation_, *dabSettings_)) {
            dabBatch_->add(tile, *dab,
                           {&drawOperation_->inputStorage2(), &drawOperation_->auxStorage(),
                            &drawOperation_->auxStorage2()});
            return;
        }
    }
    // A program may move the planes the settings point at: they are read again after it.
    dabSettings_.reset();
    dabBatch_->lay();
    dabBatch_->forget(*tile);
    setInputStorageForTile(tile, inPlace);
    drawOperation_->process();
}

bool KivStrokeDrawable::stillSet(const ParametersSet& set, const std::shared_ptr<KivOperation2>& operation,
                                 float alpha, float seed) {
    if (!operation || set.operation.expired() || set.operation.owner_before(operation) ||
        operation.owner_before(set.operation))
        return false;
    const auto& dictionary = operation->parametersObject();
    return dictionary.get() == set.source.dictionary && dictionary.use_count() == 1 &&
           operation->parametersRevision() == set.source.revision && std::bit_cast<uint32_t>(alpha) == set.alpha &&
           std::bit_cast<uint32_t>(seed) == set.seed;
}

void KivStrokeDrawable::noteSet(ParametersSet& set, const std::shared_ptr<KivOperation2>& operation, float alpha,
                                float seed) {
    set = {operation,
           {operation->parametersObject().get(), operation->parametersRevision()},
           std::bit_cast<uint32_t>(alpha),
           std::bit_cast<uint32_t>(seed)};
}

bool KivStrokeDrawable::dabSettingsHold() const {
    // A pattern's plane is read from its storage, which may have moved since:
    // those settings are read again each call.
    if (!dabSettings_ || dabSettings_->patternWanted || dabSettings_->pattern.plane.pixels || !drawOperation_)
        return false;
    const auto& dictionary = drawOperation_->parametersObject();
    return dictionary.get() == dabSettingsSource_.dictionary && dictionary.use_count() == 1 &&
           drawOperation_->parametersRevision() == dabSettingsSource_.revision;
}

void KivStrokeDrawable::drawStrokes(const Dabs& strokes, KivTiledBuffer& buffer, bool secondBrush) {
    CGRect& dirty = secondBrush ? secondBrushDirtyRect_ : dirtyRect_;
    for (const auto& stroke : prepareStrokes(strokes, secondBrush)) {
        prepareStrokeIfNecessary(*stroke);
        dirty = CGRectUnion(dirty, drawStroke(*stroke, buffer));
    }
}

void KivStrokeDrawable::drawSortedStrokes(const Dabs& strokes, KivTiledBuffer& buffer, bool secondBrush) {
    const Dabs& prepared = prepareStrokes(strokes, secondBrush);
    CGRect& dirty = secondBrush ? secondBrushDirtyRect_ : dirtyRect_;
    CGRect all = CGRectNull;
    std::vector<CGRect>& bounds = sortedBounds_;
    bounds.clear();
    for (const auto& stroke : prepared) {
        bounds.push_back(boundsOfStroke(*stroke));
        all = unionWith(all, bounds.back());
        if (drawingPredicted_) dirtyPredictedRect_ = CGRectUnion(dirtyPredictedRect_, bounds.back());
    }
    dirty = CGRectUnion(dirty, all);
    // Tile after tile, each tile's dabs in their order.
    for (const auto& tile : tilesOverlapping(buffer, all)) {
        const CGRect tileRect = tile->rectInDocumentSpace();
        for (std::size_t i = 0; i < prepared.size(); ++i) {
            prepareStrokeIfNecessary(*prepared[i]);
            if (overlaps(tileRect, bounds[i])) drawStrokeOnStorage(*prepared[i], tile);
        }
    }
}

CGRect KivStrokeDrawable::drawStroke(KivPaintStroke& stroke, KivTiledBuffer& buffer) {
    const CGRect bounds = boundsOfStroke(stroke);
    updateFromStrokeProperties(stroke, drawingFinalizeNode_);
    if (layStrokeAcrossTiles(stroke, buffer)) {
        firstStroke_ = false;
        return bounds;
    }
    const double tileSize = buffer.tileSize();
    const bool inPlace = callDevice_.framebufferReads || drawOperation_->glBlending();
    // Only the tiles under the dab are asked, found from the grid cells it covers.
    tilesOverlapping(buffer, bounds, dabTiles_);
    for (const auto& tile : dabTiles_) {
        const CGRect tileRect = tile->rectInDocumentSpace();
        const CGRect source = drawOperation_->sourceRectFromRect(tileRect, 1);
        if (CGRectEqualToRect(source, tileRect)) {
            drawOperation_->setOutputRect(CGRectMake(0, 0, tileSize, tileSize));
            placeStroke(stroke, tile->untrimmedRectInDocumentSpace().origin);
            drawPlacedStroke(tile, inPlace);
        } else {
            dabSettings_.reset();
            dabBatch_->lay();
            dabBatch_->forget(*tile);
            drawMarginStroke(stroke, tile, source, buffer);
        }
        drawOperation_->setInputPoints(std::nullopt);
    }
    // The list holds no tile beyond the dab.
    dabTiles_.clear();
    firstStroke_ = false;
    return bounds;
}

void KivStrokeDrawable::drawMarginStroke(KivPaintStroke& stroke, const std::shared_ptr<KivStorage2>& tile,
                                         CGRect source, KivTiledBuffer& buffer) {
    placeStroke(stroke, source.origin);
    scratchSize_ = source.size;
    const auto input = drawInputStorageCopy();
    (void)getVRAMStorageWithRect(buffer, source, input, KivEdgeModeClamp);
    // The dab is drawn into a second scratch, never into the texture it samples.
    const auto output = drawOutputStorage();
    (void)copyTo(*input, *output);
    drawOperation_->setInputStorage1(input);
    drawOperation_->setOutputStorage(output);
    drawOperation_->setOutputRect(wholeRect(*output));
    output->setRectInDocumentSpace(source);
    output->setUntrimmedRectInDocumentSpace(source);
    drawOperation_->process();
    const auto copy = copyOperation();
    const CGPoint origin = tile->untrimmedRectInDocumentSpace().origin;
    copy->setInputStorage1(output);
    copy->setOutputStorage(tile);
    copy->setInputRect(CGRectOffset(output->rectInDocumentSpace(), -origin.x, -origin.y));
    copy->setOutputRect(wholeRect(*tile));
    copy->process();
    copy->setInputStorage1(nullptr);
    copy->setOutputStorage(nullptr);
}

void KivStrokeDrawable::drawStrokeOnStorage(KivPaintStroke& stroke, const std::shared_ptr<KivStorage2>& tile) {
    if (drawingPredicted_ && predictionStopped_) return;
    // Predicted paint that could not be saved could not be withdrawn: the
    // prediction stops here for this call.
    if (drawingPredicted_ && !saveStorageBeforePredictedDrawIfNecessary(tile)) {
        predictionStopped_ = true;
        return;
    }
    placeStroke(stroke, tile->untrimmedRectInDocumentSpace().origin);
    updateFromStrokeProperties(stroke, drawingFinalizeNode_);
    drawOperation_->setOutputRect(CGRectMake(0, 0, 512, 512));
    drawPlacedStroke(tile, drawOperation_->glBlending() || callDevice_.framebufferReads);
    drawOperation_->setInputPoints(std::nullopt);
    firstStroke_ = false;
}

// --- Scratch storages and the copy operation ---------------------------------------------------

std::shared_ptr<KivStorage2> KivStrokeDrawable::scratchStorage(std::shared_ptr<KivStorage2>& slot,
                                                               const QString& name) {
    if (slot && slot->size().width == scratchSize_.width && slot->size().height == scratchSize_.height) return slot;
    if (slot) slot->cleanup();
    const int64_t format = contentBuffer() ? contentBuffer()->format() : KivPixelFormat::RGBA8;
    slot = KivStorage2::initWithSize(scratchSize_, Color::clearColor(), format);
    slot->setName(name);
    slot->setLevel(1);
    slot->setTextureCoords(CGRectMake(0, 0, 1, 1));
    return slot;
}

std::shared_ptr<KivStorage2> KivStrokeDrawable::drawInputStorageCopy() {
    return scratchStorage(drawInputStorageCopy_, QStringLiteral("Draw Input Copy"));
}

std::shared_ptr<KivStorage2> KivStrokeDrawable::drawOutputStorage() {
    return scratchStorage(drawOutputStorage_, QStringLiteral("Draw Output"));
}

std::shared_ptr<KivOperation2> KivStrokeDrawable::copyOperation() {
    if (!copyOperation_) {
        copyOperation_ = KivPassthroughOperation::createOperation();
        copyOperation_->setName(QStringLiteral("Copy Operation"));
        copyOperation_->setParameter(KivParameterValue(1.0), KivParameterKey::inputAlpha);
    }
    return copyOperation_;
}

void KivStrokeDrawable::copyTile(const std::shared_ptr<KivStorage2>& from, const std::shared_ptr<KivStorage2>& to) {
    // The copy draws into a texture: a tile left in RAM becomes one first.
    to->moveToVRAM();
    dabBatch_->forget(*to);
    const auto copy = copyOperation();
    copy->setInputStorage1(from);
    copy->setOutputStorage(to);
    copy->setInputRect(wholeRect(*to));
    copy->setOutputRect(wholeRect(*to));
    copy->process();
    copy->setInputStorage1(nullptr);
    copy->setOutputStorage(nullptr);
}

// --- Commit -----------------------------------------------------------------------------------------

void KivStrokeDrawable::blit() {
    // What the canvas shows and what is committed never holds predicted paint.
    discardPredicted();
    KivDrawable3::blit();
}

void KivStrokeDrawable::doBlit() {
    if (!blitPending()) return;
    discardPredicted();
    KivDrawable3::doBlit();
    // The commit clears the tiles or copies the layer back into them.
    dabBatch_->forget();
    firstStroke_ = true;
}

void KivStrokeDrawable::contentWillBeReset() {
    forgetPredicted();
    dabBatch_->forget();
}

// --- Predicted dabs ---------------------------------------------------------------------------------

void KivStrokeDrawable::initPredictiveIfNeeded() {
    const auto buffer = contentBuffer();
    const double side = buffer ? buffer->tileSize() : 512;
    const Color colour = buffer ? buffer->colorForCreatedStorages() : Color::clearColor();
    const int64_t format = buffer ? buffer->format() : KivPixelFormat::RGBA8;
    for (auto& pooled : belowPredictiveStorages_) {
        pooled = KivStorage2::initWithSize(CGSizeMake(side, side), colour, format);
        pooled->setName(QStringLiteral("Below Predicted"));
    }
    forgetPredicted();
}

bool KivStrokeDrawable::saveStorageBeforePredictedDrawIfNecessary(const std::shared_ptr<KivStorage2>& tile) {
    const int64_t key = tile->identifier();
    if (contains(belowPredictiveIdentifiers_, key)) return true;
    for (const auto& pooled : belowPredictiveStorages_) {
        if (!pooled || contains(belowPredictiveUsedIdentifiers_, pooled->identifier())) continue;
        belowPredictiveIdentifiers_.push_back(key);
        belowPredictiveUsedIdentifiers_.push_back(pooled->identifier());
        belowPredictivePairs_.insert(pooled->identifier(), tile);
        copyTile(tile, pooled);
        return true;
    }
    return false;
}

void KivStrokeDrawable::restoreBelowPredictiveStoragesIfNecessary() {
    if (belowPredictiveUsedIdentifiers_.empty()) return;
    const auto& aux = auxDrawable();
    const std::vector<NodePtr> nodes{contentNode(), aux ? aux->contentNode() : nullptr};
    for (const auto& pooled : belowPredictiveStorages_) {
        if (!pooled || !contains(belowPredictiveUsedIdentifiers_, pooled->identifier())) continue;
        const auto tile = belowPredictivePairs_.value(pooled->identifier());
        if (!tile || tile->isCleanedUp()) continue;
        copyTile(pooled, tile);
        for (const auto& node : nodes)
            if (node) node->dirtyRect(tile->rectInDocumentSpace());
    }
    forgetPredicted();
}

void KivStrokeDrawable::forgetPredicted() {
    belowPredictiveIdentifiers_.clear();
    belowPredictiveUsedIdentifiers_.clear();
    belowPredictivePairs_.clear();
}

void KivStrokeDrawable::discardPredicted() {
    restoreBelowPredictiveStoragesIfNecessary();
    if (!CGRectIsNull(dirtyPredictedRect_))
        if (const auto node = contentNode()) node->dirtyRect(dirtyPredictedRect_);
    dirtyPredictedRect_ = CGRectNull;
    drawingPredicted_ = false;
    restorePredicted_ = false;
}

// --- Symmetry ---------------------------------------------------------------------------------------

bool KivStrokeDrawable::symmetryApplies() const {
    const auto shown = image();
    const auto properties = shown ? shown->properties() : nullptr;
    return symmetryAllowed_ && properties && properties->hasPropertyForKey(kSymmEnabled) &&
           properties->boolForKey(kSymmEnabled);
}

KivStrokeDrawable::Dabs KivStrokeDrawable::strokesAfterApplyingSymmetryFromStrokes(const Dabs& strokes) const {
    if (!symmetryApplies()) return strokes;
    Dabs all = strokes;
    for (const auto& stroke : strokes)
        for (const auto& copy : symmetryStrokesFromStroke(*stroke)) all.push_back(copy);
    return all;
}

KivStrokeDrawable::Dabs KivStrokeDrawable::symmetryStrokesFromStroke(const KivPaintStroke& stroke) const {
    const auto shown = image();
    const auto properties = shown ? shown->properties() : nullptr;
    const auto read = [&properties](const QString& key) {
        return properties && properties->hasPropertyForKey(key) ? double(properties->floatForKey(key)) : 0.0;
    };
    const CGPoint p1 = CGPointMake(read(kSymmP1X), read(kSymmP1Y));
    const CGPoint p2 = CGPointMake(read(kSymmP2X), read(kSymmP2Y));
    CGAffineTransform mirror = CGAffineTransformIdentity;
    const double dx = p1.x - p2.x, dy = p1.y - p2.y;
    const double lengthSquared = dx * dx + dy * dy;
    if (lengthSquared > 0) {
        const double length = std::sqrt(lengthSquared);
        const double nx = dx / length, ny = dy / length;
        const double t = ((p2.x - p1.x) * (0 - p1.x) + (p2.y - p1.y) * (0 - p1.y)) / lengthSquared;
        const double fx = p1.x + t * (p2.x - p1.x), fy = p1.y + t * (p2.y - p1.y);
        mirror = CGAffineTransformMake(nx * nx - ny * ny, 2 * nx * ny, 2 * nx * ny, ny * ny - nx * nx, 2 * fx, 2 * fy);
    }
    auto copy = stroke.copy();
    copy->setPrepared(true);
    copy->setPreparedForDrawing(false);
    copy->setRect(KivPointsBoundingRect(KivPointsApplyAffineTransform(KivPointsFromRect(stroke.rect()), mirror)));
    // The tip is placed by its corners, so mirrored corners draw it mirrored,
    // rotated or not.
    const KivPointList corners = stroke.rectPoints() ? *stroke.rectPoints() : KivPointsFromRect(stroke.rect());
    copy->setRectPoints(KivPointsApplyAffineTransform(corners, mirror));
    return {copy};
}
