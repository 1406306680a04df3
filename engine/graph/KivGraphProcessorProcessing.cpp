// The graph processor: how each kind of node makes its tile (leaves, GPU and
// CPU operations, chains of Normal merges, pass-throughs, mipmap levels and
// re-tiling).
#include "engine/graph/KivGraphProcessor.h"

#include "engine/graph/KivGraphProcessorSupport.h"
#include "engine/graph/KivBlendNormalOperation.h"
#include "engine/graph/KivBandRunner.h"
#include "engine/graph/KivBlendOperation.h"
#include "engine/graph/KivBlendOperationClasses.h"
#include "engine/graph/KivDabRasterizer.h"
#include "engine/graph/KivFullBlendNormalOperation.h"
#include "engine/graph/KivFullBlendSingleInputOperation.h"
#include "engine/graph/KivLayerCompositor.h"
#include "engine/graph/KivMergeBatch.h"
#include "engine/graph/KivNode3.h"
#include "engine/graph/KivOperation2.h"
#include "engine/graph/KivParameterKey.h"
#include "engine/graph/KivPassthroughOperation.h"
#include "engine/graph/KivStorage2Operations.h"
#include "engine/graph/KivTiledBufferOperations.h"
#include "engine/storage/KivAuxStorage.h"
#include "engine/storage/KivAuxStorageUse.h"
#include "engine/storage/KivGPUContext.h"
#include "engine/storage/KivMipmapBuffer.h"
#include "engine/storage/KivPixelFormat.h"
#include "engine/storage/KivPixelTools.h"
#include "engine/storage/KivStorage2.h"
#include "engine/storage/KivStorage2Lock.h"
#include "engine/storage/KivStorageManager.h"
#include "engine/storage/KivTiledBuffer.h"
#include "platform/Dispatch.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <optional>
#include <typeinfo>

namespace {

using namespace kivgraph;

// The format of the tiles the node draws into: its own buffer's, or its forced format,
// or that of the nearest buffer above.
std::optional<int64_t> outputFormatOf(const NodePtr& node) {
    if (node->forceOutputFormat()) return node->forcedOutputFormat();
    const NodePtr holder = node->hasMipmapBuffer() ? node : node->thisOrParentNodeWithMipmapBuffer();
    if (!holder) return std::nullopt;
    return holder->mipmapBuffer()->format();
}

// Whether the node's single-input pass would only copy its input, a pooled
// scratch or the tile being made (`made`, which a merge below drew into), into
// a scratch of its own: it then hands that input on as its result, as a
// pass-through does, without the copy.
bool handsInputOn(const NodePtr& node, int32_t level, const KivStorage2* made) {
    const KivFullBlendSingleInputOperation* single = node->singleInputPassOperation();
    if (!single || node->hasTiledBufferInLevel(level)) return false;
    const StoragePtr& input = single->inputStorage1();
    if (!input) return false;
    // The tile being made is its input only where tileTakingResultOf found the pass gives it back.
    if (made && input.get() == made) return true;
    if (!input->isAux() || static_cast<const KivAuxStorage&>(*input).otherSizeStorage()) return false;
    const std::optional<int64_t> format = outputFormatOf(node);
    return format && single->givesInputBack(*format);
}

// Whether the input's pixels fall on the tile's, one for one, in the same bytes.
bool linesUp(const KivStorage2& input, const KivStorage2& tile) {
    return !input.plainColor() && !input.halfPacked() && !tile.halfPacked() && input.format() == tile.format() &&
           input.width() == tile.width() && input.height() == tile.height() &&
           CGRectEqualToRect(input.textureCoords(), tile.textureCoords());
}

// Copies the clip (pixels of both) of an input held in RAM into a tile of its
// size and format, the rest of the tile kept: into the tile's RAM pixels, which
// it takes where the renderer runs on the CPU, else uploaded as that rectangle
// alone. False, with nothing copied, when the two do not line up.
bool copyClipFromRAM(KivStorage2& input, KivStorage2& tile, CGRect clip) {
    if (!input.data8() || !linesUp(input, tile)) return false;
    if (!hasArea(CGRectIntersection(CGRectIntegral(clip), sizeRect(tile)))) return false;
    // The copy program draws nothing past the content of a tile trimmed to it.
    const CGRect area = CGRectIntersection(CGRectIntegral(clip), tile.drawnPixels());
    if (!hasArea(area)) return true;
    // A plain tile given its RAM block here has its colour laid in it already.
    const bool colourLaid = !tile.data8();
    if (KivGPUContext::rendersOnTheCPU() && !tile.keepInRAM()) return false;
    if (tile.plainColor()) {
        // The rest of a plain tile is its colour: in RAM it is laid there first,
        // unless the block was just made of it. A clear tile's block was mostly
        // zeroed already when the tile was last cleared (or is a block the tile
        // held clear since): only its rows that are not zero are written.
        if (!tile.data8()) return false;
        if (!colourLaid) {
            if (*tile.plainColor() == Color::clearColor() && !tile.isSwapped())
                clear(tile);
            else if (!tile.layPlainColorInRAM())
                return false;
        }
        tile.setPlainColor(std::nullopt);
    }
    if (!tile.unswapIfNecessary()) return false;
    const std::size_t offset = std::size_t(area.origin.y) * std::size_t(input.bytesPerRow()) +
                               std::size_t(area.origin.x) * std::size_t(input.bytesPerPixel());
    if (!tile.replaceRectWith(area, input.data8() + offset, std::size_t(input.bytesPerRow()))) return false;
    tile.setPlainColor(std::nullopt);
    return true;
}

// Where the renderer runs on the CPU, a whole input held in a texture is read
// into a tile of its size and format that then keeps its pixels in RAM, as the
// canvas reads them and the next clips are copied there: drawn into a texture
// instead, the tile would be read back whole when the first clip reaches it.
// False when the two do not line up (the tile is then drawn whole).
bool readWholeIntoRAM(KivStorage2& input, KivStorage2& tile) {
    if (!KivGPUContext::rendersOnTheCPU() || input.data8() || input.isSwapped() || input.isCleanedUp() ||
        input.framebuffer() == KivStorage2::kNoGLName || !input.isFullyVisible() || !linesUp(input, tile) ||
        (tile.format() != KivPixelFormat::RGBA8 && tile.format() != KivPixelFormat::RGBAHalf) ||
        input.bytesPerRow() != KivStorage2::fixBytesPerRow(int64_t(tile.width()) * tile.bytesPerPixel()))
        return false;
    if (!tile.keepInRAMForOverwrite() || !tile.data8() || tile.bytesPerRow() != input.bytesPerRow()) return false;
    return input.copyRowsTo(0, input.height(), tile.data8());
}

// Where the renderer runs on the CPU and the tile holds its pixels in RAM, the
// clip of an input held in a texture is read back, its rows alone, into the
// tile's RAM pixels: drawn there instead, the tile would be given a texture,
// which the next clip copied from RAM would read back whole. False, with
// nothing copied, when the two do not line up.
bool readClipIntoRAM(KivStorage2& input, KivStorage2& tile, CGRect clip) {
    if (!KivGPUContext::rendersOnTheCPU() || !tile.data8() || tile.framebuffer() != KivStorage2::kNoGLName ||
        tile.isSwapped() || tile.plainColor() || input.data8() || input.isSwapped() || input.isCleanedUp() ||
        input.framebuffer() == KivStorage2::kNoGLName || !linesUp(input, tile) ||
        input.bytesPerRow() != tile.bytesPerRow())
        return false;
    if (!hasArea(CGRectIntersection(CGRectIntegral(clip), sizeRect(tile)))) return false;
    const CGRect area = CGRectIntersection(CGRectIntegral(clip), tile.drawnPixels());
    if (!hasArea(area)) return true;
    const auto top = int32_t(area.origin.y), rows = int32_t(area.size.height);
    std::vector<uint8_t> read(std::size_t(input.bytesPerRow()) * std::size_t(rows));
    if (!input.copyRowsTo(top, rows, read.data())) return false;
    const std::size_t left = std::size_t(area.origin.x) * std::size_t(input.bytesPerPixel());
    return tile.replaceRectWith(area, read.data() + left, std::size_t(input.bytesPerRow()));
}

}  // namespace

// --- Leaf processing ------------------------------------------------------------------------------------------

void KivGraphProcessor::processClearWithNode(const NodePtr& node, CGPoint location, int32_t level) {
    setOperationOutputWithNode(node, location, level);
    if (const StoragePtr& output = node->operation()->outputStorage()) clear(*output);
}

void KivGraphProcessor::processLoadWithNode(const NodePtr& node, CGPoint location, int32_t level) {
    const auto buffer = node->hasMipmapBuffer() ? node->mipmapBuffer()->bufferInLevel(level) : nullptr;
    node->operation()->setOutputStorage(buffer ? buffer->storageAtLocation(location, true) : nullptr);
}

void KivGraphProcessor::processPlainCPUWithNode(const NodePtr& node, CGPoint location, int32_t level) {
    KivOperation2& operation = *node->operation();
    const CGRect trimmed = trimmedRectWithNode(node, location, level);
    const KivAuxStorageUse scratch =
        KivAuxStorageUse::adopt(getOutputRAMStorageWithNode(node, operation.processingRectFromRect(trimmed, level), level));
    if (scratch) {
        operation.setOutputStorage(scratch.get());
        operation.process();
    }
    setOperationOutputWithNode(node, location, level);
    if (!scratch) {
        if (const StoragePtr& output = operation.outputStorage()) clear(*output);
        return;
    }
    applyRAMStorage(scratch.get(), node);
}

void KivGraphProcessor::processPlainGPUWithNode(const NodePtr& node, CGPoint location, int32_t level) {
    KivOperation2& operation = *node->operation();
    // A layer's single-input pass reads only its input (a layer's copy held in
    // RAM, under the wet brush and the smudge): it writes its clip straight
    // into the tile being made where that tile takes its result, instead of
    // into a scratch copied there after.
    if (StoragePtr tile = node->singleInputPassOperation() ? tileTakingResultOf(node, location, level, true) : nullptr)
        operation.setOutputStorage(std::move(tile));
    else
        setOperationOutputWithNode(node, location, level, operation.processingMode() == KivProcessingModeGPU);
    // Read in place: nothing below replaces the output before the draw.
    const StoragePtr& output = operation.outputStorage();
    if (!output) return;
    operation.setOutputRect(sizeRect(*output));
    operation.setInputRect(operation.inputStorage1() ? sizeRect(*operation.inputStorage1()) : sizeRect(*output));

    // The children are looked at only at level 0, and then without a list of them.
    const NodePtr first = level == 0 ? node->firstChild() : nullptr;
    const NodePtr second = first ? node->secondChild() : nullptr;
    // The inputs are held only where they may be rebuilt below.
    const StoragePtr input1 = second ? operation.inputStorage1() : nullptr;
    const StoragePtr input2 = second ? operation.inputStorage2() : nullptr;
    const bool misaligned = second && !first->hasChild() && !second->hasChild() && input1 && input2 &&
                            !CGRectEqualToRect(input1->rectInDocumentSpace(), input2->rectInDocumentSpace());
    std::optional<CGRect> clip = drawClipAt(location, level);
    if (clip && !CGRectContainsRect(sizeRect(*output), *clip)) clip.reset();
    if (output->isAux()) {
        std::erase_if(clippedScratches_, [&](const auto& entry) { return entry.first == output.get(); });
        if (clip) clippedScratches_.emplace_back(output.get(), *clip);
    }
    operation.setDrawClip(clip);
    if (clip && drawClip_.rowsOf == node.get()) operation.setDrawClipRows(drawClip_.rows);
    const struct ClearClip {
        KivOperation2& operation;
        ~ClearClip() {
            operation.setDrawClip(std::nullopt);
            operation.setDrawClipRows({});
        }
    } clearClip{operation};
    if (!misaligned) {
        operation.process();
        return;
    }
    // Both inputs are content whose tiles do not line up: rebuild the second over the first's area.
    if (second->hasMipmapBuffer()) {
        const auto secondBuffer = second->tiledBufferInLevel(0);
        const StoragePtr rebuilt =
            secondBuffer ? getVRAMStorageWithRect(*secondBuffer, input1->rectInDocumentSpace(), nullptr, 1) : nullptr;
        operation.setInputStorage2(rebuilt);
        operation.process();
        operation.setInputStorage2(input2);
        if (rebuilt) rebuilt->cleanup();
        return;
    }
    const KivAuxStorageUse rebuiltUse(KivStorageManager::sharedInstance().getUnlockedAuxStorageWithFormat(input1->format()));
    const StoragePtr& rebuilt = rebuiltUse.get();
    rebuilt->setLocation(location);
    rebuilt->setLevel(0);
    rebuilt->setPlainColor(Color::clearColor());
    if (const auto& firstBuffer = first->mipmapBuffer()) firstBuffer->updateTileData(*rebuilt);
    if (const auto& secondOperation = second->operation()) {
        secondOperation->setOutputStorage(rebuilt);
        secondOperation->process();
        secondOperation->setOutputStorage(nullptr);
    }
    operation.setInputStorage2(rebuilt);
    operation.process();
    operation.setInputStorage2(input2);
}

// --- Inner processing ---------------------------------------------------------------------------------------------

void KivGraphProcessor::processGPUWithNode(const NodePtr& node, CGPoint location, int32_t level,
                                           const NodePtr& reqNode) {
    KivOperation2& operation = *node->operation();
    const CGRect trimmed = trimmedRectWithNode(node, location, level);
    const CGRect source = operation.sourceRectFromRect(trimmed, level);
    if (CGRectEqualToRect(source, trimmed) && !operation.forceProcessingGPUDiffRect()) {
        processGPUEqualRectWithNode(node, location, level, reqNode);
    } else {
        processGPUDiffRectWithNode(node, location, level, reqNode);
    }
}

void KivGraphProcessor::processGPUEqualRectWithNode(const NodePtr& node, CGPoint location, int32_t level,
                                                    const NodePtr& reqNode) {
    KivOperation2& operation = *node->operation();
    // The two children as they are before the first pull, taken without a list of them.
    const NodePtr firstChild = node->firstChild();
    const NodePtr secondChild = node->secondChild();
    pullInputFromChild(operation, 1, firstChild, location, level, reqNode);
    // The first child's tile is held while the second child is pulled.
    KivAuxStorageUse first(operation.inputStorage1());
    if (secondChild) pullInputFromChild(operation, 2, secondChild, location, level, reqNode);
    if (operation.inputStorage1() != first.get()) {
        // Pulling the second child replaced the first input: the first child's tile goes back in, with its count.
        auxUnlockOperationStorage(operation.inputStorage1());
        operation.setInputStorage1(first.release());
    }
    first.reset();
    processWithInputsInPlace(node, location, level);
}

void KivGraphProcessor::processWithInputsInPlace(const NodePtr& node, CGPoint location, int32_t level) {
    switch (node->operation()->processingMode()) {
    case KivProcessingModeGPU:
        if (handsInputOn(node, level, drawClip_.tile)) {
            processCopyWithNode(node, location, level);
        } else {
            processPlainGPUWithNode(node, location, level);
        }
        break;
    case KivProcessingModePassInput1: processCopyWithNode(node, location, level); break;
    case KivProcessingModeCopyInput2: processCopy2WithNode(node, location, level); break;
    case KivProcessingModeClear: processClearWithNode(node, location, level); break;
    default: break;
    }
}

void KivGraphProcessor::pullInputFromChild(KivOperation2& operation, int slot, const NodePtr& child,
                                           CGPoint location, int32_t level, const NodePtr& reqNode) {
    // Read in place, and not after the slot is emptied.
    const StoragePtr& current = inputSlot(operation, slot);
    if (!current || !sameLocation(current->location(), location) || !coversDrawClip(current)) {
        auxUnlockOperationStorage(current);
        setInputSlot(operation, slot, nullptr);
        cleanStorageWithNode(child, location, level, reqNode);
    }
    if (!inputSlot(operation, slot)) {
        const StoragePtr clearStorage = KivStorageManager::sharedInstance().getClearReadOnlyStorage();
        clearStorage->setLocation(location);
        clearStorage->setLevel(level);
        clearStorage->setPlainColor(Color::clearColor());
        setInputSlot(operation, slot, clearStorage);
    }
}

// --- Chains of layer merges --------------------------------------------------------------------------------------

namespace {

// The opacity the layer program is given.
float opacityOf(const KivOperation2& operation) {
    if (operation.inputAlpha() >= 0.0f) return operation.inputAlpha();
    if (operation.hasParameter(KivParameterKey::inputAlpha))
        return operation.parameter(KivParameterKey::inputAlpha).floatValue();
    return 1.0f;
}

// A node of two children drawing pixel for pixel into RGBA8 tiles, read as it
// is, with an opacity between 0 and 1: one the CPU compositor can stand in for.
bool mergesPlainly(const NodePtr& node) {
    const auto& operation = node->operation();
    if (!operation || node->hasMipmapOperation() || node->childCount() != 2) return false;
    if (operation->auxStorage() || operation->inputPoints() || operation->forceProcessingGPUDiffRect() ||
        operation->packOutput() || operation->needsPackedInput1() || operation->needsPackedInput2())
        return false;
    const float opacity = opacityOf(*operation);
    if (!(opacity >= 0.0f && opacity <= 1.0f)) return false;
    return outputFormatOf(node) == KivPixelFormat::RGBA8;
}

// The blend mode of a layer merge of its second child over its first as the CPU
// compositor makes it: composited over the backdrop with the union of both
// alphas, no forced opacity, in a mode the compositor lays; 0 for any other node.
int plainMergeBlending(const NodePtr& node) {
    const auto& operation = node->operation();
    // Asked of every node of two inputs for every tile: the classes are final, so
    // comparing the type stands for the cast, which costs far more where it fails.
    if (!operation) return 0;
    const int blending = KivFullBlendBlendingOf(*operation);
    if (!KivLayerCompositor::lays(blending)) return 0;
    if (operation->parameter(KivParameterKey::merge).intValue() != 1 ||
        operation->parameter(KivParameterKey::resultMode).intValue() != 0 ||
        operation->parameter(KivParameterKey::forceOpaqueTop).boolValue())
        return 0;
    return mergesPlainly(node) ? blending : 0;
}

// A layer's opacity as the document lays it: its merge over the backdrop mixed
// with that backdrop by the opacity, which is the same merge by the product of the
// opacities (in any mode the merge lays the mode's colour over the backdrop as a
// Normal merge lays the layer's). The mix's second child is the merge, checked by
// the caller.
bool isPlainAverageMerge(const NodePtr& node) {
    const auto& operation = node->operation();
    return operation && node->hasAverageMergeOperation() && mergesPlainly(node);
}

// The colour an RGBA8 texture filled with the plain colour holds.
std::array<uint8_t, 4> bytesOfColor(const Color& color) {
    const auto byte = [](double v) { return static_cast<uint8_t>(std::lround(std::clamp(v, 0.0, 1.0) * 255.0)); };
    return {byte(color.red()), byte(color.green()), byte(color.blue()), byte(color.alpha())};
}

}  // namespace

KivGraphProcessor::MergeChain KivGraphProcessor::mergeChainWithNode(const NodePtr& node, int32_t level) {
    MergeChain chain;
    // Adds the layer whose top node is `top`; false, adding nothing, when it is none.
    const auto add = [&](const NodePtr& top) {
        if (const int blending = plainMergeBlending(top)) {
            chain.merges.push_back(top);
            chain.mixes.push_back(nullptr);
            chain.blendings.push_back(blending);
            return true;
        }
        if (!isPlainAverageMerge(top)) return false;
        const NodePtr merge = top->secondChild();
        const int blending = plainMergeBlending(merge);
        if (!blending || merge->hasTiledBufferInLevel(level) || merge->parentCount() != 1 ||
            merge->firstChild() != top->firstChild())
            return false;
        chain.merges.push_back(merge);
        chain.mixes.push_back(top);
        chain.blendings.push_back(blending);
        return true;
    };
    if (!add(node)) return {};
    for (;;) {
        const NodePtr below = chain.merges.back()->firstChild();
        // Read by nothing but the layer above: its merge, and its mix if it has one.
        const std::size_t readers = chain.mixes.back() ? 2 : 1;
        if (below->hasTiledBufferInLevel(level) || below->parentCount() != readers || !add(below)) break;
    }
    return chain;
}

void KivGraphProcessor::processMergeChain(const MergeChain& chain, CGPoint location, int32_t level,
                                          const NodePtr& reqNode) {
    // The backdrop under the lowest merge, then every merge's layer from the bottom
    // up, each held by a count of its own once pulled.
    const NodePtr& lowest = chain.merges.back();
    pullInputFromChild(*lowest->operation(), 1, lowest->childNodes()[0], location, level, reqNode);
    KivAuxStorageUse backdrop(lowest->operation()->inputStorage1());
    std::vector<KivAuxStorageUse> layers;
    layers.reserve(chain.merges.size());
    for (auto it = chain.merges.rbegin(); it != chain.merges.rend(); ++it) {
        KivOperation2& operation = *(*it)->operation();
        pullInputFromChild(operation, 2, (*it)->childNodes()[1], location, level, reqNode);
        layers.emplace_back(operation.inputStorage2());
    }
    for (const NodePtr& each : chain.merges) cleanOperationOutputInputWithNode(each);
    for (const NodePtr& each : chain.mixes) cleanOperationOutputInputWithNode(each);

    const NodePtr& top = chain.mixes.front() ? chain.mixes.front() : chain.merges.front();
    KivOperation2& topOperation = *top->operation();
    // The CPU lays the chain on a software renderer, or on a GPU where every input
    // is already in RAM; only then is the top merge's output taken here.
    std::vector<StoragePtr> layerStorages;
    for (const KivAuxStorageUse& layer : layers) layerStorages.push_back(layer.get());
    const auto inRAM = [](const StoragePtr& input) { return !input || input->plainColor() || input->data8(); };
    if (KivGPUContext::rendersOnTheCPU() ||
        (inRAM(backdrop.get()) && std::all_of(layerStorages.begin(), layerStorages.end(), inRAM))) {
        setOperationOutputWithNode(top, location, level);
        const StoragePtr output = topOperation.outputStorage();
        // Only the clip of the output changes, as a clipped draw would make it.
        std::optional<CGRect> clip = drawClipAt(location, level);
        if (clip && (!output || !CGRectContainsRect(sizeRect(*output), *clip))) clip.reset();
        if (output && output->isAux()) {
            std::erase_if(clippedScratches_, [&](const auto& entry) { return entry.first == output.get(); });
            if (clip) clippedScratches_.emplace_back(output.get(), *clip);
        }
        if (compositeMergeChainOnCPU(chain, backdrop.get(), layerStorages, output, clip)) {
            mergesLaidOnTheCPU_ += chain.merges.size();
            return;
        }
        auxUnlockOperationStorage(topOperation.outputStorage());
        topOperation.setOutputStorage(nullptr);
    }

    if (std::any_of(chain.mixes.begin(), chain.mixes.end(), [](const NodePtr& mix) { return mix != nullptr; })) {
        // Layers mixed with their backdrops are drawn as the graph has them, the
        // inputs pulled again, with no chain laid on the CPU on the way.
        backdrop.reset();
        layers.clear();
        const bool drawn = chainsDrawn_;
        chainsDrawn_ = true;
        const struct Restore {
            bool& flag;
            bool value;
            ~Restore() { flag = value; }
        } restore{chainsDrawn_, drawn};
        processGPUWithNode(top, location, level, reqNode);
        return;
    }
    // Drawn merge by merge, each result handed up as the next merge's backdrop.
    StoragePtr below = backdrop.release();
    for (std::size_t i = 0; i < chain.merges.size(); ++i) {
        const NodePtr& node = chain.merges[chain.merges.size() - 1 - i];
        KivOperation2& operation = *node->operation();
        operation.setInputStorage1(below);
        operation.setInputStorage2(layers[i].release());
        processWithInputsInPlace(node, location, level);
        if (node == top) break;
        below = operation.outputStorage();
        takeCount(below);
        cleanOperationOutputInputWithNode(node);
    }
}

bool KivGraphProcessor::compositeMergeChainOnCPU(const MergeChain& chain, const StoragePtr& backdrop,
                                                 const std::vector<StoragePtr>& layers, const StoragePtr& output,
                                                 std::optional<CGRect> clip) {
    // The compositor takes tightly packed RGBA8 rows.
    const auto tightRGBA8 = [](const KivStorage2& storage) {
        return storage.format() == KivPixelFormat::RGBA8 && !storage.halfPacked() &&
               storage.bytesPerRow() == storage.width() * 4;
    };
    if (!output || !tightRGBA8(*output) || !CGRectEqualToRect(output->textureCoords(), CGRectMake(0, 0, 1, 1)))
        return false;
    const int width = output->width(), height = output->height();
    // A plain input is its colour everywhere; any other must lie pixel for pixel under the output.
    const auto fits = [&](const StoragePtr& input) {
        if (!input || input->plainColor()) return true;
        return tightRGBA8(*input) && input->width() == width && input->height() == height &&
               CGRectEqualToRect(input->textureCoords(), output->textureCoords());
    };
    if (!fits(backdrop) || !std::all_of(layers.begin(), layers.end(), fits)) return false;

    // Inputs in RAM are laid from where they are and plain ones as their colour;
    // the others are read back from their textures band by band while the workers
    // lay the bands already read. The result, kept for the next chain, is also the
    // backdrop of every batch after the first.
    const uint64_t bytes = output->sizeInBytes();
    if (compositingResultBytes_ != bytes) {
        compositingResult_.reset();
        compositingResult_.reset(new uint8_t[bytes]);
        compositingResultBytes_ = bytes;
    }
    uint8_t* const result = compositingResult_.get();
    // A clipped chain lays the clip's pixels only. A scratch is made for its clip
    // alone (nothing reads it beyond); a tile's rows are read first, laid over
    // and go back whole. A plain tile (whose other rows would be lost once rows
    // are replaced) or one whose rows cannot be read is laid whole.
    std::optional<KivLayerCompositor::Area> area;
    const bool scratch = output->isAux();
    if (clip && (scratch || (!output->plainColor() && output->unswapIfNecessary()))) {
        const CGRect pixels = CGRectIntegral(*clip);
        area = KivLayerCompositor::Area{int(pixels.origin.x), int(pixels.origin.y), int(pixels.size.width),
                                         int(pixels.size.height)};
        uint8_t* const rows = result + std::size_t(width) * 4 * std::size_t(area->y);
        if (!scratch && !output->copyRowsTo(area->y, area->height, rows)) area.reset();
    }
    // The storages read in the batch, by the compositor's number of the source.
    std::vector<KivStorage2*> readFrom;
    const auto source = [&](const StoragePtr& input, KivLayerCompositor::Source& made) {
        readFrom.push_back(nullptr);
        if (!input) return true;
        if (input->plainColor()) {
            made.color = bytesOfColor(*input->plainColor());
            return true;
        }
        if (!input->unswapIfNecessary()) return false;
        if (input->data8()) {
            made.pixels = input->data8();
        } else {
            made.read = true;
            readFrom.back() = input.get();
        }
        return true;
    };
    const KivLayerCompositor::RowReader reader = [&](std::size_t index, int first, int count, uint8_t* destination) {
        return index < readFrom.size() && readFrom[index] && readFrom[index]->copyRowsTo(first, count, destination);
    };

    KivLayerCompositor::Source below;
    if (!source(backdrop, below)) return false;
    std::vector<KivLayerCompositor::Layer> batch;
    std::size_t reads = below.read ? 1 : 0;
    for (std::size_t i = 0; i <= layers.size(); ++i) {
        if (i == layers.size() || reads == KivLayerCompositor::kMaxReadSources) {
            // The last batch hands its rows to the output while its last bands are laid.
            const bool last = i == layers.size();
            const KivLayerCompositor::RowWriter writer = [&](int first, int count, const uint8_t* rows) {
                (void)output->replaceRowsWith(first, count, rows);
            };
            if (!compositor_.composite(below, batch, result, width, height, reader, last ? writer : nullptr, area))
                return false;
            below = KivLayerCompositor::Source{result, {}, false};
            batch.clear();
            readFrom.assign(1, nullptr);
            reads = 0;
            if (i == layers.size()) break;
        }
        // A missing or clear layer, or one of no opacity, leaves the backdrop as it is.
        const StoragePtr& layer = layers[i];
        const std::size_t link = chain.merges.size() - 1 - i;
        const float opacity = opacityOf(*chain.merges[link]->operation()) *
                              (chain.mixes[link] ? opacityOf(*chain.mixes[link]->operation()) : 1.0f);
        if (!layer || layer->isEmpty() || opacity == 0.0f) continue;
        KivLayerCompositor::Layer made;
        made.opacity = opacity;
        made.blending = chain.blendings[link];
        if (!source(layer, made.source)) return false;
        if (made.source.read) ++reads;
        batch.push_back(made);
    }
    return true;
}

void KivGraphProcessor::processGPUDiffRectWithNode(const NodePtr& node, CGPoint location, int32_t level,
                                                   const NodePtr& reqNode) {
    KivOperation2& operation = *node->operation();
    const CGRect trimmed = trimmedOutputRectWithNode(node, location, level, reqNode);
    const CGRect source = CGRectIntegral(operation.sourceRectFromRect(trimmed, level));
    const CGRect processed = CGRectIntegral(operation.processingRectFromRect(trimmed, level));
    KivAuxStorageUse input;
    if (hasArea(source)) {
        input = KivAuxStorageUse::adopt(getCleanVRAMStorageWithNode(node, source, source, level, location, reqNode,
                                                                    nullptr, nullptr, operation.edgeMode()));
    }
    if (!input) {
        processClearWithNode(node, location, level);
        return;
    }
    const int phases = operation.processingPhases();
    const bool separate = !CGSizeEqualToSize(trimmed.size, processed.size) || phases != 1 ||
                          operation.forceProcessingGPUDiffRect();
    // The result ends in `front`.
    KivAuxStorageUse front;
    if (separate) {
        front = KivAuxStorageUse::adopt(getOutputVRAMStorageWithNode(node, processed, level));
        operation.setOutputStorage(front.get());
    } else {
        setOperationOutputWithNode(node, location, level);
    }
    if (!operation.outputStorage()) {
        input.reset();
        processClearWithNode(node, location, level);
        return;
    }
    auxUnlockOperationStorage(operation.inputStorage1());
    operation.setParameter(1, KivParameterKey::phase);
    operation.setInputStorage1(input.get());
    operation.setInputRect(sizeRect(*input.get()));
    operation.setOutputRect(sizeRect(*operation.outputStorage()));
    operation.process();
    operation.setInputStorage1(nullptr);

    const bool keep = phases > 1 && operation.needsOriginalStorageInAllPhases();
    if (!keep) input.reset();
    if (phases > 1) {
        KivAuxStorageUse back = KivAuxStorageUse::adopt(getOutputVRAMStorageWithNode(node, processed, level));
        for (int phase = 2; phase <= phases; ++phase) {
            operation.setParameter(phase, KivParameterKey::phase);
            operation.setInputStorage1(front.get());
            if (operation.needsOriginalStorageInAllPhases()) operation.setInputStorage2(input.get());
            operation.setOutputStorage(back.get());
            operation.setInputRect(sizeRect(*back.get()));
            operation.setOutputRect(sizeRect(*back.get()));
            operation.process();
            operation.setInputStorage1(nullptr);
            operation.setInputStorage2(nullptr);
            if (phase < phases) std::swap(front, back);
        }
        front = std::move(back);
        input.reset();
    }
    if (separate) {
        setOperationOutputWithNode(node, location, level);
        applyVRAMStorage(front.get(), node);
    }
}

void KivGraphProcessor::processCPUWithNode(const NodePtr& node, CGPoint location, int32_t level,
                                           const NodePtr& reqNode) {
    KivOperation2& operation = *node->operation();
    const CGRect trimmed = trimmedRectWithNode(node, location, level);
    const CGRect source = CGRectIntegral(operation.sourceRectFromRect(trimmed, level));
    const CGRect processed = CGRectIntegral(operation.processingRectFromRect(trimmed, level));
    KivAuxStorageUse input = KivAuxStorageUse::adopt(
        hasArea(source) ? getCleanRAMStorageWithNode(node, source, processed, level, location, reqNode) : nullptr);
    if (!input) {
        processClearWithNode(node, location, level);
        return;
    }
    const bool direct = CGSizeEqualToSize(processed.size, trimmed.size);
    KivAuxStorageUse scratch;
    std::optional<KivStorage2Lock> outputLock;
    if (direct) {
        setOperationOutputWithNode(node, location, level);
        outputLock.emplace(operation.outputStorage().get(), KivStorage2Lock::Access::Write);
    } else {
        scratch = KivAuxStorageUse::adopt(getOutputRAMStorageWithNode(node, processed, level));
        operation.setOutputStorage(scratch.get());
    }
    if (operation.outputStorage()) {
        auxUnlockOperationStorage(operation.inputStorage1());
        operation.setInputStorage1(input.get());
        operation.process();
        operation.setInputStorage1(nullptr);
    }
    input.reset();
    if (direct) return;
    setOperationOutputWithNode(node, location, level);
    applyRAMStorage(scratch.get(), node);
}

// --- Passing a child through ---------------------------------------------------------------------------------------

void KivGraphProcessor::passThrough(const NodePtr& node, CGPoint location, int32_t level, const StoragePtr& input) {
    KivOperation2& operation = *node->operation();
    if (KivTiledBuffer* const buffer = node->tiledBufferPointerInLevel(level)) {
        const StoragePtr tile = buffer->storageAtLocation(location, true);
        operation.setOutputStorage(tile);
        if (!tile || !input || input == tile) return;
        // A scratch made only where the tile changed is copied only there.
        const std::optional<CGRect> clip = drawClipAt(location, level);
        if (clip && !input->isEmpty() && copyClipFromRAM(*input, *tile, *clip)) return;
        if (clip && !input->isEmpty() && readClipIntoRAM(*input, *tile, *clip)) return;
        if (clip && !input->isEmpty() && !input->data8()) {
            copyOperation_->setDrawClip(clip);
            copy(input, tile, sizeRect(*input), sizeRect(*tile));
            copyOperation_->setDrawClip(std::nullopt);
        } else if (!input->isEmpty() && readWholeIntoRAM(*input, *tile)) {
            return;
        } else {
            // A result in RAM goes into a tile kept in RAM where the renderer runs on the CPU;
            // what the tile held is not read where the result covers all of it.
            if (input->data8() && KivGPUContext::rendersOnTheCPU())
                (void)(linesUp(*input, *tile) ? tile->keepInRAMForOverwrite() : tile->keepInRAM());
            copyTo(*input, *tile);
        }
        return;
    }
    // The same storage now sits in an input slot and in the output slot.
    operation.setOutputStorage(input);
    takeCount(input);
}

void KivGraphProcessor::processCopyWithNode(const NodePtr& node, CGPoint location, int32_t level) {
    passThrough(node, location, level, node->operation()->inputStorage1());
}

void KivGraphProcessor::processCopy2WithNode(const NodePtr& node, CGPoint location, int32_t level) {
    passThrough(node, location, level, node->operation()->inputStorage2());
}

// --- Mipmap levels and re-tiling -------------------------------------------------------------------------------------

void KivGraphProcessor::processMipmapWithNode(const NodePtr& node, CGPoint location, int32_t level,
                                              const NodePtr& reqNode) {
    KivOperation2& operation = *node->operation();
    setOperationOutputWithNode(node, location, level);
    const NodePtr child = node->firstChild();
    const int32_t below = level - 1;
    const std::array<CGPoint, 4> quadrants = {
        KivMipmapBuffer::topLeftMipmapLocationForLocation(location, level),
        KivMipmapBuffer::topRightMipmapLocationForLocation(location, level),
        KivMipmapBuffer::bottomLeftMipmapLocationForLocation(location, level),
        KivMipmapBuffer::bottomRightMipmapLocationForLocation(location, level),
    };
    std::array<StoragePtr, 4> storages;
    std::array<KivAuxStorageUse, 4> uses;  // the counts of quadrants 1 to 3 while they are inputs
    const DrawClipScope whole(*this, DrawClip{});  // the quadrants are other tiles
    // Bottom-right first, top-left last: the top-left tile stays in input 1.
    // Input 1 is emptied before each pull, so that a quadrant that gives nothing is missing
    // rather than a repetition of the one before.
    for (int q = 3; q >= 0; --q) {
        auxUnlockOperationStorage(operation.inputStorage1());
        operation.setInputStorage1(nullptr);
        if (!child || quadrants[q].x < -99998 || quadrants[q].y < -99998) continue;
        cleanStorageWithNode(child, quadrants[q], below, reqNode);
        storages[q] = operation.inputStorage1();
        if (q > 0) uses[size_t(q)] = KivAuxStorageUse(storages[q]);
    }
    // The top-left's count is the slot's own; it is given back when the node is cleaned.
    operation.setInputStorage2(storages[1]);
    operation.setInputStorage3(storages[2]);
    operation.setInputStorage4(storages[3]);
    if (operation.outputStorage()) operation.process();
    for (KivAuxStorageUse& use : uses) use.reset();
    operation.setInputStorage2(nullptr);
    operation.setInputStorage3(nullptr);
    operation.setInputStorage4(nullptr);
}

void KivGraphProcessor::processRetileWithNode(const NodePtr& node, CGPoint location, const NodePtr& reqNode) {
    KivOperation2& operation = *node->operation();
    setOperationOutputWithNode(node, location, 1);
    // What reads the scratch reads the clip alone: a retile on the CPU copies only that.
    const std::optional<CGRect> clip = drawClipAt(location, 1);
    const NodePtr child = node->firstChild();
    std::array<StoragePtr, 4> gathered;
    std::array<KivAuxStorageUse, 4> uses;  // the gathered tiles' counts while they are inputs
    const DrawClipScope whole(*this, DrawClip{});  // the gathered tiles lie across this one
    if (child && child->hasMipmapBuffer() && node->hasMipmapBuffer()) {
        const CGRect rect = node->mipmapBuffer()->untrimmedTileRectAtLocation(location, 1);
        const auto childBuffer = child->mipmapBuffer()->bufferInLevel(1);
        const auto tiles = childBuffer ? childBuffer->storagesInRect(rect) : std::vector<StoragePtr>();
        // A grid of tiles as large as the output's meets at most four of them.
        for (size_t j = 0; j < tiles.size() && j < gathered.size(); ++j) {
            auxUnlockOperationStorage(operation.inputStorage1());
            operation.setInputStorage1(nullptr);
            cleanStorageWithNode(child, tiles[j]->location(), 1, reqNode);
            gathered[j] = operation.inputStorage1();
            uses[j] = KivAuxStorageUse(gathered[j]);
        }
    }
    auxUnlockOperationStorage(operation.inputStorage1());
    operation.setInputStorage1(gathered[0]);
    operation.setInputStorage2(gathered[1]);
    operation.setInputStorage3(gathered[2]);
    operation.setInputStorage4(gathered[3]);
    operation.setDrawClip(clip);
    if (operation.outputStorage()) operation.process();
    operation.setDrawClip(std::nullopt);
    for (KivAuxStorageUse& use : uses) use.reset();
    operation.setInputStorage1(nullptr);
    operation.setInputStorage2(nullptr);
    operation.setInputStorage3(nullptr);
    operation.setInputStorage4(nullptr);
}

