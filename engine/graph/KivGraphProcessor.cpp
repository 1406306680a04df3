// The graph processor: tile requests, their geometry, the outputs of
// operations and their cleaning.
#include "engine/graph/KivGraphProcessor.h"

#include "engine/graph/KivGraphProcessorSupport.h"
#include "engine/graph/KivBlendNormalOperation.h"
#include "engine/graph/KivBandRunner.h"
#include "engine/graph/KivBlendOperation.h"
#include "engine/graph/KivDabRasterizer.h"
#include "engine/graph/KivFullBlendNormalOperation.h"
#include "engine/graph/KivFullBlendSingleInputOperation.h"
#include "engine/graph/KivMergeBatch.h"
#include "engine/graph/KivNode3.h"
#include "engine/graph/KivLayerCompositor.h"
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
#include <utility>

namespace {

using namespace kivgraph;

using NodeList = KivNode3::NodeList;

// The live nodes of a link list, in link order, held for as long as this lives:
// the usual few on the stack, more in a list. `forEach` calls its argument with
// each node.
class LiveNodes {
public:
    template <class ForEach>
    explicit LiveNodes(ForEach&& forEach) {
        forEach([this](const NodePtr& node) {
            if (count_ < few_.size()) {
                few_[count_] = node;
            } else {
                if (many_.empty()) many_.assign(few_.begin(), few_.end());
                many_.push_back(node);
            }
            ++count_;
        });
    }
    std::size_t size() const { return count_; }
    const NodePtr& operator[](std::size_t i) const { return many_.empty() ? few_[i] : many_[i]; }

private:
    std::array<NodePtr, 4> few_;
    std::vector<NodePtr> many_;
    std::size_t count_ = 0;
};

// Whether every draw that makes the node's tile reads its inputs at the pixel it
// writes, down to the nodes that keep tiles of their own at the level: only then
// can a region of the tile be made on its own. The answer is kept by the node
// until the graph it walked changes (see KivNode3::WalkAnswer). The two lists
// are the caller's, kept from one walk to the next so that it allocates nothing.
bool drawsPointwise(const NodePtr& top, int32_t level, std::vector<NodePtr>& pending,
                    std::vector<const KivNode3*>& seen) {
    KivNode3::WalkAnswer& answer = top->pointwiseAnswer();
    if (answer.holds(level)) return answer.value;
    answer.level = level;
    answer.looks.clear();
    answer.value = true;
    pending.assign(1, top);
    seen.clear();
    while (!pending.empty()) {
        const NodePtr node = pending.back();
        pending.pop_back();
        if (std::find(seen.begin(), seen.end(), node.get()) != seen.end()) continue;
        seen.push_back(node.get());
        answer.looks.push_back({node.get(), node, node->revision(), node->hasTiledBufferInLevel(level),
                                KivNode3::WalkAnswer::Check::RevisionAndBuffer});
        const auto& operation = node->operation();
        if (!operation || operation->inputPoints() || operation->forceProcessingWholeOutput() ||
            operation->packOutput() || operation->needsPackedInput1() || operation->needsPackedInput2()) {
            pending.clear();
            answer.value = false;
            return false;
        }
        node->forEachChildNode([&](const NodePtr& child) {
            const bool buffered = child->hasTiledBufferInLevel(level);
            answer.looks.push_back({child.get(), child, child->revision(), buffered,
                                    buffered ? KivNode3::WalkAnswer::Check::Buffer
                                             : KivNode3::WalkAnswer::Check::RevisionAndBuffer});
            if (!buffered) pending.push_back(child);
        });
    }
    return true;
}

}  // namespace

// --- Creation ---------------------------------------------------------------------------------

KivGraphProcessor::KivGraphProcessor() : self_(std::make_shared<KivGraphProcessor*>(this)) {}

KivGraphProcessor::~KivGraphProcessor() {
    *self_ = nullptr;
    for (const auto& storage : {fillStorage_, edgeVerticalStorage_, edgeHorizontalStorage_}) {
        if (storage) storage->cleanup();
    }
}

std::unique_ptr<KivGraphProcessor> KivGraphProcessor::init() {
    std::unique_ptr<KivGraphProcessor> processor(new KivGraphProcessor());
    processor->copyOperation_ = KivPassthroughOperation::createOperation();
    processor->copyOperation_->setName(QStringLiteral("Graph Processor Copy"));
    processor->copyOperation_->setParameter(1.0, KivParameterKey::inputAlpha);
    return processor;
}

// --- Tile requests ---------------------------------------------------------------------------------

StoragePtr KivGraphProcessor::getCleanStorageWithNode(const NodePtr& node, CGPoint location, int32_t level) {
    if (!node) return nullptr;
    node->fixGraphMipmapForLevel(level, false);
    const RequestScope request(*this);
    // A request made while a part was asked for (by a node pulling another) is made whole.
    const std::optional<CGRect> asked = std::exchange(requestedPixels_, std::nullopt);
    StoragePtr result = cleanStorageWithNode(node, location, level, node);
    requestedPixels_ = asked;
    return result;
}

StoragePtr KivGraphProcessor::getCleanStorageWithNodeInPixels(const NodePtr& node, CGPoint location, int32_t level,
                                                              CGRect pixels, const std::vector<CGRect>& rows) {
    if (!node) return nullptr;
    node->fixGraphMipmapForLevel(level, false);
    const RequestScope request(*this);
    const bool pointwise = drawsPointwise(node, level, pointwisePending_, pointwiseSeen_);
    const std::optional<CGRect> asked = std::exchange(
        requestedPixels_, pointwise ? std::optional<CGRect>(CGRectIntegral(pixels)) : std::nullopt);
    std::vector<CGRect> askedRows = std::exchange(requestedRows_, pointwise ? rows : std::vector<CGRect>{});
    StoragePtr result = cleanStorageWithNode(node, location, level, node);
    requestedPixels_ = asked;
    requestedRows_ = std::move(askedRows);
    return result;
}

void KivGraphProcessor::auxUnlockOperationStorage(const StoragePtr& storage) {
    if (storage && storage->isAux()) static_cast<KivAuxStorage&>(*storage).auxUnlock();
}

StoragePtr KivGraphProcessor::cleanStorageWithNode(const NodePtr& node, CGPoint location, int32_t level,
                                                   const NodePtr& reqNode) {
    if (!node || !node->operation()) return nullptr;
    KivOperation2& operation = *node->operation();
    // Only looked into before the node is processed; after, only whether there was one.
    KivTiledBuffer* const buffer = node->tiledBufferPointerInLevel(level);
    StoragePtr tile;
    if (buffer) {
        tile = buffer->storageAtLocation(location, true);
        if (!tile) {
            cleanOperationOutputInputWithNodeAndChildren(node);
            return nullptr;
        }
        if (!tile->dirty()) operation.setOutputStorage(tile);
    }
    if (!operation.outputStorage()) {
        // A tile of the node's own is made where it changed; a requested scratch whole;
        // any other scratch as far as the tile it is made for needs it.
        std::optional<DrawClipScope> clip;
        if (tile) {
            clip.emplace(*this, DrawClip{location, level, partialDirtyPixels(node, *tile, level), node.get(), tile.get(),
                                         {}, nullptr});
        } else if (node == reqNode) {
            clip.emplace(*this, DrawClip{location, level, std::exchange(requestedPixels_, std::nullopt), nullptr,
                                         nullptr, std::exchange(requestedRows_, {}), node.get()});
        }
        processNode(node, location, level, reqNode);
        // A tile made while a cancel is pending may come from a stale state: the next pass makes it again.
        if (buffer && !cancel_ && operation.outputStorage()) operation.outputStorage()->setDirty(false);
    }
    if (node == reqNode) {
        StoragePtr result = operation.outputStorage();
        takeCount(result);
        cleanOperationOutputInputWithNodeAndChildren(node);
        cleanInputsInChildren(node);
        return result;
    }
    passOutputToParentsWithNode(node);
    cleanOperationOutputInputWithNodeAndChildren(node);
    return nullptr;
}

void KivGraphProcessor::processNode(const NodePtr& node, CGPoint location, int32_t level, const NodePtr& reqNode) {
    KivOperation2& operation = *node->operation();
    // Asked once: a mipmap operation's answer, read again below, does not depend on
    // whether the CPU is forced, and nothing it reads changes in between.
    const int asked = operation.processingMode();
    int mode = asked;
    operation.setForceCPUProcessing(false);
    if (mode != KivProcessingModeCPU && operation.allowCPUProcessing() &&
        !allowGPUProcessingWithNode(node, location, level, reqNode)) {
        operation.setForceCPUProcessing(true);
        mode = KivProcessingModeCPU;
    }
    if (!node->hasChild()) {
        switch (mode) {
        case KivProcessingModeGPU: processPlainGPUWithNode(node, location, level); break;
        case KivProcessingModeCPU: processPlainCPUWithNode(node, location, level); break;
        case KivProcessingModeClear: processClearWithNode(node, location, level); break;
        case KivProcessingModeLoad: processLoadWithNode(node, location, level); break;
        default: break;
        }
        return;
    }
    if (!node->hasMipmapOperation()) {
        if (mode != KivProcessingModeCPU && cpuCompositingAllowed_ && !chainsDrawn_) {
            const MergeChain chain = mergeChainWithNode(node, level);
            if (!chain.merges.empty()) {
                processMergeChain(chain, location, level, reqNode);
                return;
            }
        }
        if (mode == KivProcessingModeCPU) {
            processCPUWithNode(node, location, level, reqNode);
        } else {
            processGPUWithNode(node, location, level, reqNode);
        }
        return;
    }
    const int mipmapMode = asked;
    if (level > 1) {
        processMipmapWithNode(node, location, level, reqNode);
    } else if (mipmapMode == KivProcessingModeCopyInput2 || mipmapMode == KivProcessingModePassInput1) {
        // The children as they are before the first pull.
        const LiveNodes children([&](const auto& visit) { node->forEachChildNode(visit); });
        for (std::size_t i = 0; i < children.size(); ++i) cleanStorageWithNode(children[i], location, level, reqNode);
        const bool second = mipmapMode == KivProcessingModeCopyInput2;
        if (!(second ? operation.inputStorage2() : operation.inputStorage1())) {
            processClearWithNode(node, location, level);
        } else if (second) {
            processCopy2WithNode(node, location, level);
        } else {
            processCopyWithNode(node, location, level);
        }
    } else {
        processRetileWithNode(node, location, reqNode);
    }
}

// --- Geometry ----------------------------------------------------------------------------------------

CGRect KivGraphProcessor::trimmedRectWithNode(const NodePtr& node, CGPoint location, int32_t level) {
    const KivMipmapBuffer* buffer = node ? node->thisOrParentMipmapBuffer() : nullptr;
    if (!buffer) return CGRectNull;
    // The rectangle depends on nothing but these, compared bit for bit (a zero's sign included).
    const CGRect content = buffer->rectInDocumentSpace();
    const CGPoint offset = buffer->offsetToDocumentTopLeftCornerInDocumentSpace();
    const std::array<double, 10> from{content.origin.x, content.origin.y, content.size.width, content.size.height,
                                      offset.x,         offset.y,         double(buffer->tileSize()),
                                      location.x,       location.y,       double(level)};
    if (!trimmedTile_.made || std::memcmp(from.data(), trimmedTile_.from.data(), sizeof(from)) != 0) {
        trimmedTile_.from = from;
        trimmedTile_.rect = buffer->trimmedTileRectAtLocation(location, level);
        trimmedTile_.made = true;
    }
    return trimmedTile_.rect;
}

CGRect KivGraphProcessor::trimmedOutputRectWithNode(const NodePtr& node, CGPoint location, int32_t level,
                                                    const NodePtr& reqNode) {
    return trimmedRectWithNode(reqNode && reqNode->hasMipmapBuffer() ? reqNode : node, location, level);
}

CGRect KivGraphProcessor::untrimmedRectWithNode(const NodePtr& node, CGPoint location, int32_t level) {
    const NodePtr holder = node ? node->thisOrChildNodeWithMipmapBuffer() : nullptr;
    if (!holder) return CGRectNull;
    return holder->mipmapBuffer()->untrimmedTileRectAtLocation(location, level);
}

bool KivGraphProcessor::allowGPUProcessingWithNode(const NodePtr& node, CGPoint location, int32_t level,
                                                   const NodePtr& reqNode) {
    const CGRect trimmed = trimmedOutputRectWithNode(node, location, level, reqNode);
    if (CGRectIsNull(trimmed)) return true;
    const CGRect read = node->operation()->sourceRectFromRect(trimmed, level);
    const int maxSize = KivGPUContext::maxTextureSize();
    // Rounded out in document space, scaled and rounded to pixels, then rounded out
    // again, a rectangle grows by less than 4 pixels: one that much smaller than the
    // limit, a tile read as it is written above all, needs neither rounding.
    if (!CGRectIsNull(read) && read.size.width >= 0 && read.size.height >= 0 && read.size.width + 4 <= maxSize &&
        read.size.height + 4 <= maxSize)
        return true;
    const CGRect source = CGRectIntegral(read);
    const CGRect inPixels = CGRectIntegral(pixels(source, level));
    return inPixels.size.width <= maxSize && inPixels.size.height <= maxSize;
}

std::optional<CGRect> KivGraphProcessor::partialDirtyPixels(const NodePtr& node, const KivStorage2& tile,
                                                             int32_t level) const {
    if (!tile.dirty() || tile.halfPacked()) return std::nullopt;
    const CGRect dirty = tile.dirtyRectInDocumentSpace();
    if (CGRectIsNull(dirty) || CGRectIsInfinite(dirty)) return std::nullopt;
    const CGRect untrimmed = tile.untrimmedRectInDocumentSpace();
    const CGRect area = CGRectIntersection(dirty, untrimmed);
    if (!hasArea(area)) return std::nullopt;
    const CGRect tilePixels = pixels(untrimmed, level);
    const CGRect changed =
        CGRectIntegral(offsetRect(pixels(area, level), -tilePixels.origin.x, -tilePixels.origin.y));
    // A pixel more on each side absorbs the rounding of scaled levels.
    const CGRect clip = CGRectIntersection(CGRectInset(changed, -1, -1), sizeRect(tile));
    if (!hasArea(clip) || CGRectEqualToRect(clip, sizeRect(tile))) return std::nullopt;
    if (!drawsPointwise(node, level, pointwisePending_, pointwiseSeen_)) return std::nullopt;
    return clip;
}

std::optional<CGRect> KivGraphProcessor::drawClipAt(CGPoint location, int32_t level) const {
    if (!drawClip_.pixels || drawClip_.level != level || !sameLocation(drawClip_.location, location)) {
        return std::nullopt;
    }
    return drawClip_.pixels;
}

bool KivGraphProcessor::coversDrawClip(const StoragePtr& storage) const {
    const auto found = std::find_if(clippedScratches_.begin(), clippedScratches_.end(),
                                    [&](const auto& entry) { return entry.first == storage.get(); });
    if (found == clippedScratches_.end()) return true;
    return drawClip_.pixels && CGRectContainsRect(found->second, *drawClip_.pixels);
}

// --- Outputs --------------------------------------------------------------------------------------------

namespace {

// Whether a draw writes its output with CPU loops and so is best lent a scratch
// kept in RAM. A layer's single-input pass over a large part of a texture (a
// moved layer's retiled tile) is left to its program by the loops: a scratch in
// RAM would be given a new texture for it every time.
bool writesOutputInRAM(const KivOperation2& operation, const std::optional<CGRect>& clip) {
    if (!operation.writesOutputOnTheCPU()) return false;
    if (!dynamic_cast<const KivFullBlendSingleInputOperation*>(&operation)) return true;
    const StoragePtr& input = operation.inputStorage1();
    if (!input || !KivDabRasterizer::readsBackFromTexture(*input, operation.ramPixelsOfInputs())) return true;
    const double width = clip ? std::min(clip->size.width, double(input->width())) : input->width();
    const double height = clip ? std::min(clip->size.height, double(input->height())) : input->height();
    return width * height <= KivDabRasterizer::kPixelsReadBackAtMost;
}

// The node's one live parent, or null where it has none or several; read off
// the links with none locked, as this runs for every merge.
const KivNode3* onlyParentOf(const KivNode3& node) {
    const KivNode3* only = nullptr;
    int count = 0;
    node.forEachLinkedParent([&](const KivNode3& parent) {
        if (count++ == 0) only = &parent;
    });
    return count == 1 ? only : nullptr;
}

// The operation as `Base`, or null: where its class is `Usual` itself (the one
// nearly always met) found by comparing its type, otherwise by a cast, as this
// runs for every merge of every tile and a cast is dear.
template <class Base, class Usual>
const Base* operationAs(const KivOperation2* operation) {
    if (!operation) return nullptr;
    if (typeid(*operation) == typeid(Usual)) return static_cast<const Usual*>(operation);
    return dynamic_cast<const Base*>(operation);
}

bool hasOneChild(const KivNode3& node) {
    int count = 0;
    node.forEachLinkedChild([&](const KivNode3&) { ++count; });
    return count == 1;
}

}  // namespace

StoragePtr KivGraphProcessor::tileTakingResultOf(const NodePtr& node, CGPoint location, int32_t level,
                                                 bool singlePass) const {
    // A Normal merge by the CPU loops, of inputs in RAM (or plain), inside the
    // clip of the tile being made: the loops lay it there as into a scratch.
    // Asked for every merge of every tile: the tests that cost nothing come before the cast.
    const KivStorage2* const made = drawClip_.tile;
    if (!made || node->hasMipmapBuffer() || node->forceOutputFormat() || !drawClipAt(location, level)) return nullptr;
    const KivFullBlendSingleInputOperation* const pass = singlePass ? node->singleInputPassOperation() : nullptr;
    const KivOperation2* const blend =
        pass ? static_cast<const KivOperation2*>(pass)
             : operationAs<KivBlendOperation, KivBlendNormalOperation>(node->operation().get());
    // A batch open for one operation's merges reads their results as soon as the
    // tile is made: only a pass over tiles being made leaves its merges waiting.
    const KivMergeBatch* const batch = KivMergeBatch::openOnThisThread();
    if (!blend || !blend->writesOutputOnTheCPU() || (batch && !batch->makesTiles())) return nullptr;
    if (pass && pass->inputStorage1().get() == made) return nullptr;
    // That tile holds bytes in RAM, lined up pixel for pixel with the inputs,
    // themselves in RAM (or plain); a plain tile is left to the copy, which lays
    // its colour around the clip.
    const CGRect whole = CGRectMake(0, 0, 1, 1);
    if (made->format() != KivPixelFormat::RGBA8 || made->isCleanedUp() || made->halfPacked() || !made->data8() ||
        made->plainColor() || !CGRectEqualToRect(made->textureCoords(), whole))
        return nullptr;
    const KivStorage2* const first = blend->inputStorage1().get();
    const KivStorage2* const second = pass ? first : blend->inputStorage2().get();
    for (const KivStorage2* input : {first, second})
        if (!input || input->isCleanedUp() || input->halfPacked() || (!input->data8() && !input->plainColor()) ||
            (input->format() != KivPixelFormat::RGBA8 && input->format() != KivPixelFormat::RGBAHalf) ||
            input->width() != made->width() || input->height() != made->height() ||
            !CGRectEqualToRect(input->textureCoords(), whole))
            return nullptr;
    // Up to that tile's node, through nodes of one child and one parent, without
    // buffers or formats of their own (so the tile's format is theirs), that give
    // their input back untouched: pass-throughs, and single-input passes of bytes.
    const KivNode3* below = node.get();
    for (;;) {
        const KivNode3* const parent = onlyParentOf(*below);
        if (!parent) return nullptr;
        const auto& operation = parent->operation();
        if (!operation || !hasOneChild(*parent)) return nullptr;
        // A layer's single-input pass is found without a cast (the node keeps it),
        // and is no pass-through: only other operations are cast, as a cast that
        // fails is dear.
        const KivFullBlendSingleInputOperation* const single = parent->singleInputPassOperation();
        const auto* passthrough =
            single ? nullptr : operationAs<KivPassthroughOperation, KivPassthroughOperation>(operation.get());
        if (parent == drawClip_.maker) {
            if (!passthrough || (parent->hasMipmapOperation() && level > 1) || !passthrough->passesInputOn())
                return nullptr;
            below = parent;
            break;
        }
        if (parent->hasMipmapBuffer() || parent->hasMipmapOperation() || parent->forceOutputFormat()) return nullptr;
        if (single ? !single->givesBytesBack() : !(passthrough && passthrough->passesInputOn())) return nullptr;
        below = parent;
    }
    KivTiledBuffer* const buffer = below->tiledBufferPointerInLevel(level);
    StoragePtr tile = buffer ? buffer->storageAtLocation(location, false) : nullptr;
    return tile.get() == made ? tile : nullptr;
}

void KivGraphProcessor::setOperationOutputWithNode(const NodePtr& node, CGPoint location, int32_t level,
                                                   bool drawOverInput1) {
    KivOperation2& operation = *node->operation();
    if (KivTiledBuffer* const buffer = node->tiledBufferPointerInLevel(level)) {
        operation.setOutputStorage(buffer->storageAtLocation(location, true));
        return;
    }
    const NodePtr holder = node->hasMipmapBuffer() ? node : node->thisOrParentNodeWithMipmapBuffer();
    if (!holder) {
        operation.setOutputStorage(nullptr);
        return;
    }
    if (StoragePtr tile = tileTakingResultOf(node, location, level)) {
        operation.setOutputStorage(std::move(tile));
        return;
    }
    const int64_t format = node->forceOutputFormat() ? node->forcedOutputFormat() : holder->mipmapBuffer()->format();
    // A merge whose first input is a scratch tile that only it holds draws over
    // that tile: a chain of merges then draws into one target, which a software
    // renderer keeps in one pass instead of finishing every draw before the next
    // can sample it.
    // A draw written by CPU loops takes a scratch kept in RAM, from a pool of
    // its own: the programs' scratches stay textures, the loops' stay RAM, and
    // neither is moved to the other's form every sample.
    const bool inRAM = writesOutputInRAM(operation, drawClipAt(location, level));
    const StoragePtr& input1 = operation.inputStorage1();
    if (drawOverInput1 && input1 && input1->isAux() && operation.canDrawOverInput1()) {
        auto& scratch = static_cast<KivAuxStorage&>(*input1);
        if (scratch.auxlockCount() == 1 && !scratch.otherSizeStorage() && scratch.keptInRAM() == inRAM &&
            scratch.format() == format &&
            scratch.level() == level && sameLocation(scratch.location(), location) && !scratch.halfPacked()) {
            scratch.auxLock();
            operation.setOutputStorage(input1);
            return;
        }
    }
    auto& manager = KivStorageManager::sharedInstance();
    std::shared_ptr<KivAuxStorage> scratch = inRAM ? manager.getUnlockedRAMAuxStorageWithFormat(format) : nullptr;
    if (!scratch) scratch = manager.getUnlockedAuxStorageWithFormat(format);
    scratch->auxLock();
    scratch->setLocation(location);
    scratch->setLevel(level);
    scratch->setPlainColor(Color::clearColor());
    operation.setOutputStorage(scratch);
    holder->mipmapBuffer()->updateTileData(*scratch);
}

namespace {

// A pooled scratch of the rectangle at the level in the format of the nearest buffer, with one count.
StoragePtr scratchOfRect(const NodePtr& node, CGRect rect, int32_t level, bool vram) {
    const NodePtr holder = node->hasMipmapBuffer() ? node : node->thisOrParentNodeWithMipmapBuffer();
    if (!holder || !hasArea(rect)) return nullptr;
    const CGSize size = pixels(rect, level).size;
    const auto scratch =
        KivStorageManager::sharedInstance().getUnlockedSizeStorageWithFormat(holder->mipmapBuffer()->format(), size, vram);
    scratch->auxLock();
    scratch->setLevel(level);
    scratch->setRectInDocumentSpace(rect);
    return scratch;
}

}  // namespace

StoragePtr KivGraphProcessor::getOutputVRAMStorageWithNode(const NodePtr& node, CGRect rect, int32_t level) {
    const StoragePtr scratch = scratchOfRect(node, rect, level, true);
    if (!scratch) return nullptr;
    // Its old pixels stay: the caller draws all of it.
    scratch->setUntrimmedRectInDocumentSpace(rect);
    scratch->setTextureCoords(CGRectMake(0, 0, 1, 1));
    return scratch;
}

StoragePtr KivGraphProcessor::getOutputRAMStorageWithNode(const NodePtr& node, CGRect rect, int32_t level) {
    const StoragePtr scratch = scratchOfRect(node, rect, level, false);
    if (scratch && scratch->data8()) std::memset(scratch->data8(), 0, scratch->sizeInBytes());
    return scratch;
}

void KivGraphProcessor::copy(const StoragePtr& input, const StoragePtr& output, CGRect inputRect, CGRect outputRect) {
    if (!input || !output) return;
    copyOperation_->setInputStorage1(input);
    copyOperation_->setOutputStorage(output);
    copyOperation_->setInputRect(inputRect);
    copyOperation_->setOutputRect(outputRect);
    copyOperation_->process();
    copyOperation_->setInputStorage1(nullptr);
    copyOperation_->setOutputStorage(nullptr);
}

void KivGraphProcessor::applyVRAMStorage(const StoragePtr& storage, const NodePtr& node) {
    const StoragePtr output = node->operation()->outputStorage();
    if (!storage || !output) return;
    const CGPoint origin = output->untrimmedRectInPixels().origin;
    copy(storage, output, offsetRect(storage->rectInPixels(), -origin.x, -origin.y), sizeRect(*output));
}

void KivGraphProcessor::applyRAMStorage(const StoragePtr& storage, const NodePtr& node) {
    const StoragePtr output = node->operation()->outputStorage();
    if (!storage || !output) return;
    const CGRect area = CGRectIntersection(storage->rectInPixels(), output->rectInPixels());
    const KivStorage2Lock lock(*output, CGRectEqualToRect(output->untrimmedRectInPixels(), storage->rectInPixels())
                                            ? KivStorage2Lock::Access::Write
                                            : KivStorage2Lock::Access::ReadAndWrite);
    copyRows(*storage, storage->rectInPixels().origin, *output, output->rectInPixels().origin, area,
             KivPixelTools::bytesPerPixel(storage->format()));
}

// --- Cleaning -----------------------------------------------------------------------------------------------

void KivGraphProcessor::cleanOperationOutputInputWithNode(const NodePtr& node) {
    if (node) cleanOperationOf(*node);
}

void KivGraphProcessor::cleanOperationOf(const KivNode3& node) {
    if (!node.operation()) return;
    KivOperation2& operation = *node.operation();
    // Most slots are empty by now: those are left as they are.
    for (int slot = 1; slot <= 4; ++slot) {
        if (!inputSlot(operation, slot)) continue;
        auxUnlockOperationStorage(inputSlot(operation, slot));
        setInputSlot(operation, slot, nullptr);
    }
    if (!operation.outputStorage()) return;
    auxUnlockOperationStorage(operation.outputStorage());
    operation.setOutputStorage(nullptr);
}

void KivGraphProcessor::cleanOperationOutputInputWithNodeAndChildren(const NodePtr& node) {
    cleanOperationOf(*node);
    node->forEachLinkedChild([this](const KivNode3& child) { cleanOperationOf(child); });
}

void KivGraphProcessor::cleanInputsInChildren(const NodePtr& node) {
    // The nodes below are listed once and kept by the node until the graph below
    // it changes; cleaning leaves the graph as it is.
    KivNode3::WalkAnswer& below = node->nodesBelowAnswer();
    if (!below.holds(0)) {
        nodesBelow_.clear();
        node->doAllChildren(nodesBelow_);
        below.level = 0;
        below.looks.clear();
        for (const NodePtr& each : nodesBelow_)
            below.looks.push_back({each.get(), each, each->revision(), false, KivNode3::WalkAnswer::Check::Revision});
        nodesBelow_.clear();
    }
    for (const KivNode3::WalkAnswer::Look& look : below.looks) cleanOperationOf(*look.node);
}

void KivGraphProcessor::passOutputToParentsWithNode(const NodePtr& node) {
    // Read in place: only the parents' slots change below.
    const StoragePtr& output = node->operation()->outputStorage();
    // Which input of which parent the output fills is found once and kept by the
    // node until its links or a parent change: this runs for every node of every tile.
    KivNode3::WalkAnswer& targets = node->outputInputsAnswer();
    if (!targets.holds(0)) {
        targets.level = 0;
        targets.looks.clear();
        targets.inputs.clear();
        targets.looks.push_back({node.get(), node, node->revision(), false, KivNode3::WalkAnswer::Check::Revision});
        std::size_t parents = 0;
        bool mixed = false;
        node->forEachParentNode([&](const NodePtr& parent) {
            ++parents;
            mixed = mixed || parent->hasMipmapOperation();
        });
        node->forEachParentNode([&](const NodePtr& parent) {
            targets.looks.push_back(
                {parent.get(), parent, parent->revision(), false, KivNode3::WalkAnswer::Check::Revision});
            const int position = parent->indexOfChild(*node);
            const bool fed = !(mixed && parents >= 2 && parent->hasMipmapOperation()) && parent->operation() &&
                             position >= 0 && position <= 3;
            targets.inputs.push_back(fed ? position + 1 : 0);
        });
    }
    for (std::size_t k = 1; k < targets.looks.size(); ++k) {
        const int slot = targets.inputs[k - 1];
        if (slot == 0) continue;
        KivOperation2& operation = *targets.looks[k].node->operation();
        auxUnlockOperationStorage(inputSlot(operation, slot));
        setInputSlot(operation, slot, output);
        takeCount(output);
    }
}

