#include "engine/graph/KivGraphProcessor.h"

#include "engine/graph/KivBlendNormalOperation.h"
#include "engine/graph/KivBandRunner.h"
#include "engine/graph/KivBlendOperation.h"
#include "engine/graph/KivDabRasterizer.h"
#include "engine/graph/KivFullBlendNormalOperation.h"
#include "engine/graph/KivFullBlendSingleInputOperation.h"
#include "engine/graph/KivMergeBatch.h"
#include "engine/graph/KivNode3.h"
#include "engine/graph/KivNormalCompositor.h"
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

using StoragePtr = KivGraphProcessor::StoragePtr;
using NodePtr = KivGraphProcessor::NodePtr;
using NodeList = KivNode3::NodeList;

void takeCount(const StoragePtr& storage) {
    if (storage && storage->isAux()) static_cast<KivAuxStorage&>(*storage).auxLock();
}

const StoragePtr& inputSlot(const KivOperation2& operation, int slot) {
    switch (slot) {
    case 1: return operation.inputStorage1();
    case 2: return operation.inputStorage2();
    case 3: return operation.inputStorage3();
    default: return operation.inputStorage4();
    }
}

void setInputSlot(KivOperation2& operation, int slot, StoragePtr storage) {
    switch (slot) {
    case 1: operation.setInputStorage1(std::move(storage)); break;
    case 2: operation.setInputStorage2(std::move(storage)); break;
    case 3: operation.setInputStorage3(std::move(storage)); break;
    default: operation.setInputStorage4(std::move(storage)); break;
    }
}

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

CGRect sizeRect(const KivStorage2& storage) { return CGRectMake(0, 0, storage.size().width, storage.size().height); }

CGRect offsetRect(CGRect rect, double dx, double dy) { return CGRectOffset(rect, dx, dy); }

bool hasArea(CGRect rect) { return !CGRectIsNull(rect) && rect.size.width > 0 && rect.size.height > 0; }

bool sameLocation(CGPoint a, CGPoint b) { return a.x == b.x && a.y == b.y; }

// The pixel rectangle of a document rectangle at a level.
CGRect pixels(CGRect rect, int32_t level) { return KivMipmapBuffer::rectInPixelsForRect(rect, level); }

// Copies the rows of `area` (pixels of the shared pixel space) from a RAM source
// whose first pixel sits at `sourceOrigin` to a RAM destination whose first pixel
// sits at `destOrigin`.
void copyRows(const KivStorage2& source, CGPoint sourceOrigin, KivStorage2& dest, CGPoint destOrigin, CGRect area,
              int32_t bytesPerPixel) {
    if (!hasArea(area) || !source.data8() || !dest.data8()) return;
    const int rows = static_cast<int>(area.size.height);
    const size_t rowBytes = static_cast<size_t>(area.size.width) * static_cast<size_t>(bytesPerPixel);
    const int64_t sx = static_cast<int64_t>(area.origin.x - sourceOrigin.x);
    const int64_t sy = static_cast<int64_t>(area.origin.y - sourceOrigin.y);
    const int64_t dx = static_cast<int64_t>(area.origin.x - destOrigin.x);
    const int64_t dy = static_cast<int64_t>(area.origin.y - destOrigin.y);
    for (int row = 0; row < rows; ++row) {
        const uint8_t* from = source.data8() + (sy + row) * source.bytesPerRow() + sx * bytesPerPixel;
        uint8_t* to = dest.data8() + (dy + row) * dest.bytesPerRow() + dx * bytesPerPixel;
        std::memcpy(to, from, rowBytes);
    }
}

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
        // unless the block was just made of it.
        if (!tile.data8() || (!colourLaid && !tile.layPlainColorInRAM())) return false;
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

class KivGraphProcessor::DrawClipScope {
public:
    DrawClipScope(KivGraphProcessor& processor, DrawClip clip) : processor_(processor), saved_(processor.drawClip_) {
        processor.drawClip_ = clip;
    }
    ~DrawClipScope() { processor_.drawClip_ = saved_; }
    DrawClipScope(const DrawClipScope&) = delete;
    DrawClipScope& operator=(const DrawClipScope&) = delete;

private:
    KivGraphProcessor& processor_;
    DrawClip saved_;
};

class KivGraphProcessor::RequestScope {
public:
    explicit RequestScope(KivGraphProcessor& processor) : processor_(processor) { ++processor.requestDepth_; }
    ~RequestScope() {
        if (--processor_.requestDepth_ == 0) processor_.clippedScratches_.clear();
    }
    RequestScope(const RequestScope&) = delete;
    RequestScope& operator=(const RequestScope&) = delete;

private:
    KivGraphProcessor& processor_;
};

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
    return cleanStorageWithNode(node, location, level, node);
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
            clip.emplace(*this, DrawClip{location, level, partialDirtyPixels(node, *tile, level), node.get(), tile.get()});
        } else if (node == reqNode) {
            clip.emplace(*this, DrawClip{location, level, std::nullopt});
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
            const NormalMergeChain chain = normalMergeChainWithNode(node, level);
            if (!chain.merges.empty()) {
                processNormalMergeChain(chain, location, level, reqNode);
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
    const struct ClearClip {
        KivOperation2& operation;
        ~ClearClip() { operation.setDrawClip(std::nullopt); }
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

// --- Chains of Normal merges -------------------------------------------------------------------------------------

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

// A Normal merge of its second child over its first, as the CPU compositor makes it:
// composited over the backdrop with the union of both alphas, no forced opacity.
bool isPlainNormalMerge(const NodePtr& node) {
    const auto& operation = node->operation();
    // Asked of every node of two inputs for every tile: the class is final, so
    // comparing the type stands for the cast, which costs far more where it fails.
    if (!operation) return false;
    const KivOperation2& kind = *operation;
    if (typeid(kind) != typeid(KivFullBlendNormalOperation)) return false;
    if (operation->parameter(KivParameterKey::merge).intValue() != 1 ||
        operation->parameter(KivParameterKey::resultMode).intValue() != 0 ||
        operation->parameter(KivParameterKey::forceOpaqueTop).boolValue())
        return false;
    return mergesPlainly(node);
}

// A layer's opacity as the document lays it: its Normal merge over the backdrop mixed
// with that backdrop by the opacity, which is a Normal merge by the product of the
// opacities. The mix's second child is the merge, checked by the caller.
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

KivGraphProcessor::NormalMergeChain KivGraphProcessor::normalMergeChainWithNode(const NodePtr& node, int32_t level) {
    NormalMergeChain chain;
    // Adds the layer whose top node is `top`; false, adding nothing, when it is none.
    const auto add = [&](const NodePtr& top) {
        if (isPlainNormalMerge(top)) {
            chain.merges.push_back(top);
            chain.mixes.push_back(nullptr);
            return true;
        }
        if (!isPlainAverageMerge(top)) return false;
        const NodePtr merge = top->secondChild();
        if (!isPlainNormalMerge(merge) || merge->hasTiledBufferInLevel(level) || merge->parentCount() != 1 ||
            merge->firstChild() != top->firstChild())
            return false;
        chain.merges.push_back(merge);
        chain.mixes.push_back(top);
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

void KivGraphProcessor::processNormalMergeChain(const NormalMergeChain& chain, CGPoint location, int32_t level,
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
        if (compositeNormalMergeChainOnCPU(chain, backdrop.get(), layerStorages, output, clip)) return;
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

bool KivGraphProcessor::compositeNormalMergeChainOnCPU(const NormalMergeChain& chain, const StoragePtr& backdrop,
                                                       const std::vector<StoragePtr>& layers,
                                                       const StoragePtr& output, std::optional<CGRect> clip) {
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
    std::optional<KivNormalCompositor::Area> area;
    const bool scratch = output->isAux();
    if (clip && (scratch || (!output->plainColor() && output->unswapIfNecessary()))) {
        const CGRect pixels = CGRectIntegral(*clip);
        area = KivNormalCompositor::Area{int(pixels.origin.x), int(pixels.origin.y), int(pixels.size.width),
                                         int(pixels.size.height)};
        uint8_t* const rows = result + std::size_t(width) * 4 * std::size_t(area->y);
        if (!scratch && !output->copyRowsTo(area->y, area->height, rows)) area.reset();
    }
    // The storages read in the batch, by the compositor's number of the source.
    std::vector<KivStorage2*> readFrom;
    const auto source = [&](const StoragePtr& input, KivNormalCompositor::Source& made) {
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
    const KivNormalCompositor::RowReader reader = [&](std::size_t index, int first, int count, uint8_t* destination) {
        return index < readFrom.size() && readFrom[index] && readFrom[index]->copyRowsTo(first, count, destination);
    };

    KivNormalCompositor::Source below;
    if (!source(backdrop, below)) return false;
    std::vector<KivNormalCompositor::Layer> batch;
    std::size_t reads = below.read ? 1 : 0;
    for (std::size_t i = 0; i <= layers.size(); ++i) {
        if (i == layers.size() || reads == KivNormalCompositor::kMaxReadSources) {
            // The last batch hands its rows to the output while its last bands are laid.
            const bool last = i == layers.size();
            const KivNormalCompositor::RowWriter writer = [&](int first, int count, const uint8_t* rows) {
                (void)output->replaceRowsWith(first, count, rows);
            };
            if (!compositor_.composite(below, batch, result, width, height, reader, last ? writer : nullptr, area))
                return false;
            below = KivNormalCompositor::Source{result, {}, false};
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
        KivNormalCompositor::Layer made;
        made.opacity = opacity;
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

// --- Input assembly --------------------------------------------------------------------------------------------------

StoragePtr KivGraphProcessor::pullChildTile(const NodePtr& child, CGPoint location, int32_t level) {
    return child ? getCleanStorageWithNode(child, location, level) : nullptr;
}

namespace {

// The part of `inside` within `rect`, moved to `rect`'s origin and scaled by its size.
CGRect textureCoordsOf(CGRect rect, CGRect inside) {
    const CGRect part = CGRectIntersection(rect, inside);
    if (!hasArea(part) || !hasArea(rect)) return CGRectMake(0, 0, 1, 1);
    return CGRectMake((part.origin.x - rect.origin.x) / rect.size.width,
                      (part.origin.y - rect.origin.y) / rect.size.height, part.size.width / rect.size.width,
                      part.size.height / rect.size.height);
}

}  // namespace

StoragePtr KivGraphProcessor::getCleanVRAMStorageWithNode(const NodePtr& node, CGRect rect, CGRect procRect,
                                                          int32_t level, CGPoint, const NodePtr&,
                                                          const StoragePtr& dest, const NodePtr& nodeWithMipmapBuffer,
                                                          int64_t edge) {
    if (!node) return nullptr;
    const NodePtr holder = nodeWithMipmapBuffer ? nodeWithMipmapBuffer : node->thisOrChildNodeWithMipmapBuffer();
    if (!holder || !holder->mipmapBuffer()) return nullptr;
    const auto buffer = holder->mipmapBuffer();
    const int64_t format = buffer->format();
    const CGRect content = buffer->rectInDocumentSpace();
    const CGRect area = CGRectUnion(CGRectIntersection(rect, content), procRect);
    const CGRect areaPixels = pixels(area, level);
    const int maxSize = KivGPUContext::maxTextureSize();
    if (areaPixels.size.width > maxSize || areaPixels.size.height > maxSize) return nullptr;

    const std::vector<CGPoint> locations = buffer->storageLocationsInRect(area, level);
    KivAuxStorageUse made;  // a texture made here, handed to the caller with its count
    if (!locations.empty() && !dest) {
        made = KivAuxStorageUse(
            KivStorageManager::sharedInstance().getUnlockedSizeStorageWithFormat(format, areaPixels.size, true));
    }
    const StoragePtr input = dest ? dest : made.get();
    if (made) {
        input->setName(QStringLiteral("GPU operation input"));
        input->setLevel(level);
        input->setRectInDocumentSpace(area);
        input->setUntrimmedRectInPixels(areaPixels);
        input->setUntrimmedRectInDocumentSpace(area);
        clear(*input);
    }
    if (!input) return nullptr;
    input->setTextureCoords(textureCoordsOf(area, content));

    const NodePtr child = node->firstChild();
    if (edge != 3) {
        for (const CGPoint& location : locations) {
            const KivAuxStorageUse use = KivAuxStorageUse::adopt(pullChildTile(child, location, level));
            const StoragePtr& tile = use.get();
            if (tile && !tile->isEmpty()) {
                const CGRect placed = pixels(tile->untrimmedRectInDocumentSpace(), level);
                copy(tile, input, offsetRect(placed, -areaPixels.origin.x, -areaPixels.origin.y), sizeRect(*input));
            }
        }
    }
    const CGRect savedCoords = input->textureCoords();
    input->setTextureCoords(CGRectMake(0, 0, 1, 1));
    fillTextureEdges(input, areaPixels, pixels(content, level), format, edge, child, buffer, level);
    input->setTextureCoords(savedCoords);
    return made ? made.release() : input;
}

StoragePtr KivGraphProcessor::getCleanVRAMStorageWithNode(const NodePtr& node, CGRect rect, int32_t level,
                                                          const StoragePtr& dest, int64_t edge) {
    if (!node) return nullptr;
    const auto parents = node->parentNodes();
    const NodePtr parent = parents.empty() ? nullptr : parents.front();
    return getCleanVRAMStorageWithNode(parent, rect, rect, level, CGPointMake(-999999, -999999), parent, dest, node,
                                       edge);
}

StoragePtr KivGraphProcessor::getCleanRAMStorageWithNode(const NodePtr& node, CGRect rect, CGRect, int32_t level,
                                                         CGPoint, const NodePtr&) {
    if (!node || !node->operation()) return nullptr;
    const int64_t edge = node->operation()->edgeMode();
    const NodePtr holder = node->thisOrChildNodeWithMipmapBuffer();
    if (!holder) return nullptr;
    const auto buffer = holder->mipmapBuffer();
    const int64_t format = buffer->format();
    const int32_t bytesPerPixel = KivPixelTools::bytesPerPixel(format);
    const CGRect areaPixels = pixels(rect, level);
    const std::vector<CGPoint> locations = buffer->storageLocationsInRect(rect, level);
    if (locations.empty() || !hasArea(areaPixels)) return nullptr;

    KivAuxStorageUse inputUse(
        KivStorageManager::sharedInstance().getUnlockedSizeStorageWithFormat(format, areaPixels.size, false));
    const StoragePtr input = inputUse.get();
    input->setName(QStringLiteral("CPU operation input"));
    input->setLevel(level);
    input->setRectInDocumentSpace(rect);
    if (!input->isLocked()) input->lockInRAMToReadAndWrite();
    input->moveToRAM();
    if (!input->data8()) return nullptr;
    std::memset(input->data8(), 0, input->sizeInBytes());
    input->setTextureCoords(textureCoordsOf(rect, buffer->rectInDocumentSpace()));

    const NodePtr child = node->firstChild();
    // Copies the tile's pixels shifted by whole periods into the input.
    const auto place = [&](const StoragePtr& tile, CGRect limit, double dx, double dy) {
        const CGRect untrimmed = offsetRect(pixels(tile->untrimmedRectInDocumentSpace(), level), dx, dy);
        const CGRect area = CGRectIntersection(CGRectIntersection(untrimmed, areaPixels), offsetRect(limit, dx, dy));
        copyRows(*tile, untrimmed.origin, *input, areaPixels.origin, CGRectIntegral(area), bytesPerPixel);
    };
    const auto withTile = [&](const CGPoint& location, const std::function<void(const StoragePtr&)>& useTile) {
        const KivAuxStorageUse use = KivAuxStorageUse::adopt(pullChildTile(child, location, level));
        const StoragePtr& tile = use.get();
        if (tile && !tile->isEmpty()) {
            const auto lock = KivStorage2Lock::unlessLocked(*tile, KivStorage2Lock::Access::Read);
            useTile(tile);
        }
    };
    const CGRect contentPixels = pixels(buffer->rectInDocumentSpace(), level);
    if (edge == KivEdgeModeWrap) {
        // The content repeats with its own size as the period, as on the GPU.
        const double px = std::trunc(contentPixels.size.width);
        const double py = std::trunc(contentPixels.size.height);
        if (px > 0 && py > 0) {
            for (const CGPoint& location : buffer->storageLocationsInRect(CGRectInfinite, level)) {
                withTile(location, [&](const StoragePtr& tile) {
                    const CGRect trimmed = pixels(tile->rectInDocumentSpace(), level);
                    const double kx0 = std::floor((CGRectGetMinX(areaPixels) - CGRectGetMaxX(trimmed)) / px);
                    const double kx1 = std::ceil((CGRectGetMaxX(areaPixels) - CGRectGetMinX(trimmed)) / px);
                    const double ky0 = std::floor((CGRectGetMinY(areaPixels) - CGRectGetMaxY(trimmed)) / py);
                    const double ky1 = std::ceil((CGRectGetMaxY(areaPixels) - CGRectGetMinY(trimmed)) / py);
                    for (double ky = ky0; ky <= ky1; ++ky) {
                        for (double kx = kx0; kx <= kx1; ++kx) place(tile, trimmed, kx * px, ky * py);
                    }
                });
            }
        }
    } else {
        for (const CGPoint& location : locations) {
            withTile(location, [&](const StoragePtr& tile) { place(tile, CGRectInfinite, 0, 0); });
        }
        fillRAMEdges(*input, areaPixels, contentPixels, edge);
    }
    return inputUse.release();
}

// --- Loops over dirty tiles -----------------------------------------------------------------------------------------

namespace {

std::vector<StoragePtr> tilesOf(const NodePtr& node, int32_t level, bool visibleOnly) {
    if (!node || !node->mipmapBuffer()) return {};
    const auto buffer = node->mipmapBuffer()->bufferInLevel(level);
    if (!buffer) return {};
    return visibleOnly ? buffer->dirtyVisibleStorages() : buffer->dirtyStorages();
}

// The pixels of the tiles that changed, as far as their dirt tells.
double dirtyPixelsOf(const std::vector<StoragePtr>& tiles, int32_t level) {
    double sum = 0;
    for (const StoragePtr& tile : tiles) {
        const CGRect dirty = tile->dirtyRectInDocumentSpace();
        const CGRect untrimmed = tile->untrimmedRectInDocumentSpace();
        const CGRect area = CGRectIsNull(dirty) || CGRectIsInfinite(dirty) ? untrimmed
                                                                            : CGRectIntersection(dirty, untrimmed);
        if (!hasArea(area)) continue;
        const CGSize size = pixels(area, level).size;
        sum += size.width * size.height;
    }
    return sum;
}

}  // namespace

void KivGraphProcessor::processDirtyTilesInNode(const NodePtr& node, int32_t level) {
    makeTiles(node, level, tilesOf(node, level, false));
}

void KivGraphProcessor::processDirtyVisibleTilesInNode(const NodePtr& node, int32_t level) {
    makeTiles(node, level, tilesOf(node, level, true));
}

void KivGraphProcessor::makeTiles(const NodePtr& node, int32_t level, const std::vector<StoragePtr>& tiles) {
    // The merges laid straight into the tiles wait and run together once all
    // are made: one pass over the worker pool rather than a wake and a wait a
    // tile. A single tile, or changes too small to pay for waking a helper (a
    // small brush's sample), are made as they are.
    std::optional<KivMergeBatch> batch;
    if (tiles.size() > 1 && dirtyPixelsOf(tiles, level) >= 2 * KivBandRunner::kPixelsPerHelper)
        batch.emplace(*this, *node);
    std::vector<KivStorage2*> madeClean;
    for (const StoragePtr& tile : tiles) {
        ++dirtyTilesMade_;
        auxUnlockOperationStorage(getCleanStorageWithNode(node, tile->location(), level));
        if (batch && !tile->dirty()) madeClean.push_back(tile.get());
    }
    if (!batch || batch->isEmpty()) return;
    batch.reset();
    // A merge's output is marked written when the merge lets it go, which a
    // waiting merge does only now: the tiles made are clean again, as they were
    // once made.
    for (KivStorage2* tile : madeClean)
        if (tile->dirty()) tile->setDirty(false);
}

void KivGraphProcessor::processDirtyVisibleTilesInNode(const NodePtr& node, int32_t level, CompletionHandler handler) {
    onCompletion_ = std::move(handler);
    processedIndex_ = 0;
    storagesToProcess_ = tilesOf(node, level, true);
    cancel_ = false;
    startProcessingWithNode(node, level);
}

void KivGraphProcessor::startProcessingWithNode(const NodePtr& node, int32_t level) {
    processNextStorageWithNode(node, level);
}

void KivGraphProcessor::processNextStorageWithNode(const NodePtr& node, int32_t level) {
    bool cancelled = false;
    if (processedIndex_ < static_cast<int32_t>(storagesToProcess_.size())) {
        if (!cancel_) {
            processing_ = true;
            const StoragePtr tile = storagesToProcess_[static_cast<size_t>(processedIndex_++)];
            ++dirtyTilesMade_;
            getCleanStorageWithNode(node, tile->location(), level, [this, node, level](const StoragePtr& produced) {
                auxUnlockOperationStorage(produced);
                processNextStorageWithNode(node, level);
            });
            return;
        }
        cancelled = true;
        // The pass is over: what it left dirty waits for the next one, and tiles made
        // from now on come from the current state.
        cancel_ = false;
    }
    processing_ = false;
    storagesToProcess_.clear();
    const CompletionHandler completion = onCompletion_;
    if (completion) completion(cancelled);
}

void KivGraphProcessor::getCleanStorageWithNode(const NodePtr& node, CGPoint location, int32_t level,
                                                StorageHandler handler) {
    // One turn produces the tile on the main thread, the next delivers it: touches and
    // frames are served between tiles, and nothing waits across threads.
    const std::weak_ptr<KivGraphProcessor*> alive = self_;
    dispatchAsyncMain([alive, node, location, level, handler = std::move(handler)]() mutable {
        const auto self = alive.lock();
        if (!self || !*self) return;
        KivGraphProcessor& processor = **self;
        StoragePtr produced;
        if (node) {
            node->fixGraphMipmapForLevel(level, false);
            const RequestScope request(processor);
            produced = processor.cleanStorageWithNode(node, location, level, node);
        }
        // The count travels with the task: a delivery that never runs gives it back.
        auto held = std::make_shared<KivAuxStorageUse>(KivAuxStorageUse::adopt(std::move(produced)));
        dispatchAsyncMain([alive, held, handler = std::move(handler)] {
            const auto still = alive.lock();
            if (still && *still && handler) handler(held->release());
        });
    });
}
