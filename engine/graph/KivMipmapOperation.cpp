#include "engine/graph/KivMipmapOperation.h"

#include "engine/graph/KivFillOperation.h"
#include "engine/graph/KivNode3.h"
#include "engine/graph/KivParameterKey.h"
#include "engine/graph/KivPassthroughOperation.h"
#include "engine/graph/KivScaleHalfOperation.h"
#include "engine/graph/KivStorage2Operations.h"
#include "engine/graph/KivTileRetiler.h"
#include "engine/storage/KivMipmapBuffer.h"
#include "engine/storage/KivStorage2.h"

namespace {

// A plain tile of any fully transparent colour.
bool isPlainClear(const KivStorage2& storage) { return storage.plainColor() && storage.isEmpty(); }

}  // namespace

int KivMipmapOperation::processingMode() const {
    if (parameter(KivParameterKey::level).intValue() != 1) return KivProcessingModeMipmap;
    const std::shared_ptr<KivNode3> owner = node();
    const std::shared_ptr<KivNode3> child = owner ? owner->firstChild() : nullptr;
    const std::shared_ptr<KivMipmapBuffer> buffer = child ? child->mipmapBuffer() : nullptr;
    if (!buffer) return KivProcessingModePassInput1;
    const CGPoint offset = buffer->offsetToDocumentTopLeftCornerInDocumentSpace();
    if (buffer->tileSize() == 512 && offset.x == 0 && offset.y == 0) return KivProcessingModePassInput1;
    return KivProcessingModeMipmap;
}

bool KivMipmapOperation::writesOutputOnTheCPU() const {
    return retilesOnTheCPU_ && parameter(KivParameterKey::level).intValue() == 1;
}

void KivMipmapOperation::process() {
    if (outputStorage() && outputStorage()->level() == 1)
        processRetile();
    else
        processMipmaps();
}

std::array<KivOperation2::StoragePtr, 4> KivMipmapOperation::inputs() const {
    return {inputStorage1(), inputStorage2(), inputStorage3(), inputStorage4()};
}

bool KivMipmapOperation::clearWhenAllInputsAreClear() {
    for (const StoragePtr& input : inputs())
        if (input && !isPlainClear(*input)) return false;
    clear(*outputStorage());
    outputStorage()->setDirty(false);
    return true;
}

// --- Level 1 ----------------------------------------------------------------

void KivMipmapOperation::processRetile() {
    if (!outputStorage()) return;
    if (clearWhenAllInputsAreClear()) return;
    if (retilesOnTheCPU_) {
        const auto owner = node();
        const auto buffer = owner ? owner->mipmapBuffer() : nullptr;
        const StoragePtr& output = outputStorage();
        const CGRect place = buffer ? buffer->untrimmedTileRectAtLocation(output->location(), output->level())
                                    : output->untrimmedRectInDocumentSpace();
        // A scratch is read in the clip alone; a tile of a buffer is kept whole.
        const auto clip = output->isAux() ? drawClip() : std::nullopt;
        if (KivTileRetiler::retile(inputs(), *output, place.origin, clip)) return;
    }
    outputStorage()->loadToVRAMForWriting();
    const std::array<StoragePtr, 4> tiles = inputs();
    // Where no layer tile lies the document tile is transparent.
    for (const StoragePtr& tile : tiles) {
        if (tile) continue;
        clear(*outputStorage());
        break;
    }
    for (int corner = 1; corner <= 4; ++corner)
        if (tiles[static_cast<std::size_t>(corner - 1)]) retileTile(tiles[static_cast<std::size_t>(corner - 1)], corner);
}

void KivMipmapOperation::retileTile(const StoragePtr& tile, int) {
    const StoragePtr& output = outputStorage();
    if (!tile || !output) return;
    const std::shared_ptr<KivNode3> owner = node();
    const std::shared_ptr<KivMipmapBuffer> buffer = owner ? owner->mipmapBuffer() : nullptr;
    const CGRect place = buffer ? buffer->untrimmedTileRectAtLocation(output->location(), output->level())
                                : output->untrimmedRectInDocumentSpace();
    output->loadToVRAMForReadingAndWriting();
    output->setPlainColor(std::nullopt);
    tile->loadToVRAMForReadingAndWriting();

    const std::shared_ptr<KivOperation2> op = retileOperation();
    op->setInputStorage1(tile);
    op->setOutputStorage(output);
    op->setInputRect(CGRectOffset(tile->untrimmedRectInDocumentSpace(), -place.origin.x, -place.origin.y));
    op->setOutputRect(CGRectMake(0, 0, place.size.width, place.size.height));
    op->process();
    op->setInputStorage1(nullptr);
    op->setOutputStorage(nullptr);
}

// --- Levels 2 to 4 -------------------------------------------------------------

void KivMipmapOperation::processMipmaps() {
    if (!outputStorage()) return;
    const std::array<StoragePtr, 4> tiles = inputs();
    auto resetChildren = [&tiles] {
        for (const StoragePtr& tile : tiles)
            if (tile) tile->setMipmapDirty(false);
    };
    if (clearWhenAllInputsAreClear()) {
        resetChildren();
        return;
    }
    // The output need not be read back when every quarter is about to be redrawn
    // in full. A missing child keeps its quarter as it was, so it needs the read.
    bool full = true;
    for (const StoragePtr& tile : tiles)
        full = full && tile && (tile->isAux() || tile->mipmapDirty()) && tile->isFullyVisible();
    for (int corner = 1; corner <= 4; ++corner) {
        const StoragePtr& tile = tiles[static_cast<std::size_t>(corner - 1)];
        if (tile && (tile->isAux() || tile->mipmapDirty())) generateMipmapFromTile(tile, corner, full);
    }
    resetChildren();
}

void KivMipmapOperation::generateMipmapFromTile(const StoragePtr& tile, int corner, bool full) {
    const StoragePtr& output = outputStorage();
    if (!tile || !output) return;
    if (full)
        output->loadToVRAMForWriting();
    else
        output->loadToVRAMForReadingAndWriting();
    output->setPlainColor(std::nullopt);

    std::shared_ptr<KivOperation2> op;
    if (tile->plainColor()) {
        const Color& colour = *tile->plainColor();
        op = mipmapFillOperation();
        op->setParameter(colour.alpha(), KivParameterKey::inputAlpha);
        op->setParameter(colour, KivParameterKey::inputColor);
    } else {
        tile->loadToVRAMForReadingAndWriting();
        op = mipmapNormalOperation();
        op->setInputStorage1(tile);
        op->setParameter(tile->width(), KivParameterKey::textureSize);
    }
    // Tiles are square: a quarter is half the output's side from its origin.
    const double half = output->width() / 2.0;
    const double x = (corner == 2 || corner == 4) ? half : 0.0;
    const double y = (corner == 3 || corner == 4) ? half : 0.0;
    op->setInputRect(CGRectMake(x, y, tile->width() / 2.0, tile->height() / 2.0));
    op->setOutputRect(CGRectMake(0, 0, output->width(), output->height()));
    const CGRect visible = output->textureCoords();
    op->setParameter(visible.size.width * output->width(), KivParameterKey::destWidth);
    op->setParameter(visible.size.height * output->height(), KivParameterKey::destHeight);
    op->setOutputStorage(output);
    op->process();
    op->setInputStorage1(nullptr);
    op->setOutputStorage(nullptr);
}

// --- Sub-operations --------------------------------------------------------------

std::shared_ptr<KivOperation2> KivMipmapOperation::mipmapFillOperation() {
    if (!mipmapFillOperation_) {
        mipmapFillOperation_ = KivFillOperation::createOperation();
        mipmapFillOperation_->setName(QStringLiteral("MipMap Fill Operation"));
    }
    return mipmapFillOperation_;
}

std::shared_ptr<KivOperation2> KivMipmapOperation::mipmapNormalOperation() {
    if (!mipmapNormalOperation_) {
        mipmapNormalOperation_ = KivScaleHalfOperation::createOperation();
        mipmapNormalOperation_->setName(QStringLiteral("MipMap Norm Operation"));
    }
    return mipmapNormalOperation_;
}

std::shared_ptr<KivOperation2> KivMipmapOperation::retileOperation() {
    if (!retileOperation_) {
        retileOperation_ = KivPassthroughOperation::createOperation();
        retileOperation_->setName(QStringLiteral("Retile Operation"));
        retileOperation_->setParameter(1.0, KivParameterKey::inputAlpha);
    }
    return retileOperation_;
}
