/*
 * Reshapes a selection mask by one of two routes. Each command first builds one or two GPU passes
 * and runs them through prepareToModify and finalizeModify, which write into new buffers and copy
 * the last one's tiles back over the mask. When that route returns false, before the mask's values
 * have changed, the command runs plain loops over a RAM copy instead. Both routes retrace the
 * marching ants from the new values. The passes and buffers are shared through members and
 * released when the command ends.
 */
#include "engine/selection/KivSelectionModifyProcessor.h"

#include "engine/graph/KivDistanceOperation.h"
#include "engine/graph/KivEdgeMode.h"
#include "engine/graph/KivGaussianBlurOperation.h"
#include "engine/graph/KivTiledBufferOperations.h"
#include "engine/graph/KivTiledBufferResampling.h"
#include "engine/selection/KivSelectionMask.h"
#include "engine/selection/KivSelectionMaskFilters.h"
#include "engine/storage/KivGPUContext.h"
#include "engine/storage/KivMipmapBuffer.h"
#include "engine/storage/KivStorage2.h"
#include "engine/storage/KivTiledBuffer.h"

namespace {

const QString kRadius = QStringLiteral("radius");
const QString kHardness = QStringLiteral("hardness");
const QString kInvertOutput = QStringLiteral("invertOutput");
const QString kPosition = QStringLiteral("position");
const QString kInvertAlpha = QStringLiteral("invertAlpha");
const QString kEdgeMode = QStringLiteral("edgeMode");

// The largest radius the Gaussian blur's program walks in one draw.
constexpr int32_t kMaxBlurRadius = 4094;

// A distance pass measuring from the side the position names: hard, with a rim
// one pixel wide; a contract turns the distance to the unselected area around.
std::shared_ptr<KivOperation2> distancePass(int32_t radius, KivMaskDistance position, bool onTheCPU) {
    auto pass = KivDistanceOperation::createOperation();
    pass->setParameter(radius, kRadius);
    pass->setParameter(1.0, kHardness);
    pass->setParameter(position == KivMaskDistance::Inside ? 1 : 0, kInvertOutput);
    // The enum's numbers go to the operation as they are, so renumbering KivMaskDistance would
    // change what the pass measures.
    pass->setParameter(static_cast<int>(position), kPosition);
    pass->setPixelLoopsOnTheCPU(onTheCPU);
    return pass;
}

// The feather's Gaussian blur of the mask values, outside the mask counting as
// unselected. Hardness stays 0: the blur's hardness divides the result's alpha
// by 1 − hardness, which at 1 is a division by zero, and a one-channel mask
// keeps no alpha to harden.
std::shared_ptr<KivOperation2> blurPass(int32_t radius) {
    auto pass = KivGaussianBlurOperation::createOperation();
    pass->setParameter(radius, kRadius);
    pass->setParameter(0.0, kHardness);
    pass->setParameter(0, kInvertAlpha);
    pass->setParameter(KivEdgeModeTransparent, kEdgeMode);
    pass->setOnTheCPU(false);
    return pass;
}

}  // namespace

// Only a weak reference is kept, so the processor does not hold the mask alive; once the mask is
// gone, both routes find nothing and a command has no effect.
std::shared_ptr<KivSelectionModifyProcessor> KivSelectionModifyProcessor::initWithSelection(
    const std::shared_ptr<KivSelectionMask>& selection) {
    auto processor = std::make_shared<KivSelectionModifyProcessor>();
    processor->selection_ = selection;
    return processor;
}

// An explicit setting wins in either direction: false picks the tile passes even on a software
// renderer, true picks the loops on a GPU.
bool KivSelectionModifyProcessor::pixelLoopsOnTheCPU() const {
    return pixelLoopsOnTheCPU_ ? *pixelLoopsOnTheCPU_ : KivGPUContext::rendersOnTheCPU();
}

void KivSelectionModifyProcessor::renderMarchingAnts(KivSelectionMask& mask, KivTiledBuffer& tiles) const {
    const auto copy = tiles.getRAMStorageWithRect(CGRectInfinite);
    if (copy->data8()) mask.renderMarchingAntsFromCopy(*copy);
    copy->cleanup();
}

// The loops get a plane that points straight into the RAM copy, so they must work in place and not
// keep the plane past the call.
template <class Loops>
void KivSelectionModifyProcessor::processOnTheCPU(const Loops& loops) {
    const auto mask = selection();
    const auto tiles = mask ? mask->getTiledBuffer() : nullptr;
    if (!tiles) return;
    const auto copy = tiles->getRAMStorageWithRect(CGRectInfinite);
    if (copy->data8()) {
        loops(KivMaskPlane{copy->data8(), copy->width(), copy->height(), copy->bytesPerRow()});
        // The copy already holds the new values here, so the ants need no second read of the
        // tiles; cleanup has to wait until both uses are done.
        mask->renderMarchingAntsFromCopy(*copy);
        tiles->applyRAMStorage(*copy, CGRectInfinite);
    }
    copy->cleanup();
}

bool KivSelectionModifyProcessor::runDistancePasses(int32_t radius, KivMaskDistance position,
                                                    std::optional<KivMaskDistance> then) {
    // A radius outside the operation's range is not clamped: false sends it, unchanged, to the
    // caller's CPU loops.
    if (pixelLoopsOnTheCPU() || radius < 1 || radius > KivDistanceOperation::kMaxRadius) return false;
    // The tile passes themselves run on the GPU, also where this processor was
    // told to use them on a software renderer.
    operation_ = distancePass(radius, position, false);
    // The null matters, since a non-null operation2_ is what makes the later steps run a second
    // pass.
    operation2_ = then ? distancePass(radius, *then, false) : nullptr;
    return process();
}

bool KivSelectionModifyProcessor::process() {
    // A failure can come after the operations and the input buffer were stored, so they are
    // released before the caller falls back.
    if (!prepareToModify()) {
        releasePasses();
        return false;
    }
    finalizeModify();
    return true;
}

std::shared_ptr<KivMipmapBuffer> KivSelectionModifyProcessor::outputBufferNamed(const KivMipmapBuffer& input,
                                                                                const char* name) const {
    auto buffer = KivMipmapBuffer::createMipmapBuffer();
    buffer->setTileSize(input.tileSize());
    buffer->setRectInDocumentSpace(input.rectInDocumentSpace());
    buffer->setOffsetToDocumentTopLeftCornerInDocumentSpace(input.offsetToDocumentTopLeftCornerInDocumentSpace());
    buffer->setFormat(input.format());
    buffer->setColorForCreatedStorages(input.colorForCreatedStorages());
    // Only level 1 is made, because the passes read and write that level alone.
    buffer->prepareMipmapsFromLevel(1, 1);
    buffer->setName(QString::fromLatin1(name));
    buffer->bufferInLevel(1)->updateTileDataIfNecessary();
    return buffer;
}

bool KivSelectionModifyProcessor::prepareToModify() {
    const auto mask = selection();
    inputBuffer_ = mask ? mask->getTiledBuffer() : nullptr;
    const auto input = inputBuffer_ ? inputBuffer_->mipmapBuffer() : nullptr;
    if (!operation_ || !input) return false;
    inputBuffer_->updateTileDataIfNecessary();
    outputMipmapBuffer_ = outputBufferNamed(*input, "Select Change Buffer");
    // The second pass reads the first output while it writes, so it needs a buffer of its own.
    if (operation2_) outputMipmapBuffer2_ = outputBufferNamed(*input, "Select Change Buffer 2");
    return true;
}

// Needs a prepareToModify that returned true, as the operation and buffers are used without a
// check. The pointer to the last output is a plain one into a buffer the members own, so
// releasePasses must come after the copy.
void KivSelectionModifyProcessor::finalizeModify() {
    // Outside the mask counts as unselected (transparent edges).
    KivTiledBuffer* last = &applyOperation(*operation_, *inputBuffer_, nullptr,
                                           *outputMipmapBuffer_->bufferInLevel(1), KivEdgeModeTransparent);
    if (operation2_)
        last = &applyOperation(*operation2_, *last, nullptr, *outputMipmapBuffer2_->bufferInLevel(1),
                               KivEdgeModeTransparent);
    operation_ = nullptr;
    operation2_ = nullptr;
    copyTilesFromTiledBuffer(*inputBuffer_, *last);
    inputBuffer_->dirtenStoragesInRect(CGRectInfinite);
    if (const auto mask = selection()) renderMarchingAnts(*mask, *inputBuffer_);
    releasePasses();
}

// Can be called at any stage and again, because empty buffers are skipped. Output buffers are
// cleaned up before their pointers are dropped; inputBuffer_ belongs to the mask and is only let
// go.
void KivSelectionModifyProcessor::releasePasses() {
    operation_ = nullptr;
    operation2_ = nullptr;
    for (auto* buffer : {&outputMipmapBuffer_, &outputMipmapBuffer2_}) {
        if (*buffer) (*buffer)->cleanup();
        *buffer = nullptr;
    }
    inputBuffer_ = nullptr;
}

void KivSelectionModifyProcessor::expandWithRadius(int32_t radius) {
    if (runDistancePasses(radius, KivMaskDistance::Outside, std::nullopt)) return;
    processOnTheCPU([radius](const KivMaskPlane& plane) { KivDistanceMask(plane, radius, KivMaskDistance::Outside); });
}

void KivSelectionModifyProcessor::contractWithRadius(int32_t radius) {
    if (runDistancePasses(radius, KivMaskDistance::Inside, std::nullopt)) return;
    processOnTheCPU([radius](const KivMaskPlane& plane) { KivDistanceMask(plane, radius, KivMaskDistance::Inside); });
}

// Contracting comes first: at radius 3 a strip 4 pixels wide vanishes and leaves nothing to grow
// back from, while a large block returns to about its size. The other order would fill narrow gaps
// instead.
void KivSelectionModifyProcessor::smoothWithRadius(int32_t radius) {
    if (runDistancePasses(radius, KivMaskDistance::Inside, KivMaskDistance::Outside)) return;
    processOnTheCPU([radius](const KivMaskPlane& plane) { KivSmoothMask(plane, radius); });
}

void KivSelectionModifyProcessor::borderWithRadius(int32_t radius) {
    if (runDistancePasses(radius, KivMaskDistance::Centre, std::nullopt)) return;
    processOnTheCPU([radius](const KivMaskPlane& plane) { KivDistanceMask(plane, radius, KivMaskDistance::Centre); });
}

void KivSelectionModifyProcessor::blurWithRadius(int32_t radius) {
    if (!pixelLoopsOnTheCPU() && radius >= 1 && radius <= kMaxBlurRadius) {
        operation_ = blurPass(radius);
        operation2_ = nullptr;
        if (process()) return;
    }
    // False keeps zeros beyond the mask, like the transparent edge mode of the tile pass, so on
    // both routes a selection touching the mask's border fades there.
    processOnTheCPU([radius](const KivMaskPlane& plane) { KivBlurMask(plane, radius, false); });
}
