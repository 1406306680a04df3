/*
 * Chooses the operations of a clone stroke and keeps its source picture in place. loadSource()
 * copies the picture into the aux drawable's tiles and ends in moveSource(), which also serves
 * alone when only the offset changes. Both limit what is shown to coveredTilesRect(), the extent
 * of the coverage laid so far. Before each pass is set up, the finalize and retiling operations
 * are told whether the dabs are laid on the CPU.
 */
#include "engine/brush/KivCloneDrawable.h"

#include "engine/brush/KivHealDrawable.h"
#include "engine/document/KivDrawableClass.h"
#include "engine/graph/KivBrushBlendOperation.h"
#include "engine/graph/KivCloneMaskOperation.h"
#include "engine/graph/KivDrawMonoFetchOperation.h"
#include "engine/graph/KivDrawMonoOperation.h"
#include "engine/graph/KivMipmapOperation.h"
#include "engine/graph/KivNode3.h"
#include "engine/graph/KivOperation2.h"
#include "engine/storage/KivMipmapBuffer.h"
#include "engine/storage/KivStorage2.h"
#include "engine/storage/KivTiledBuffer.h"
#include "platform/GLES.h"

void KivCloneDrawable::registerClasses() {
    KivDrawableClass::registerMaker(QStringLiteral("KivCloneDrawable"), drawableClass<KivCloneDrawable>());
    KivDrawableClass::registerMaker(QStringLiteral("KivHealDrawable"), drawableClass<KivHealDrawable>());
}

KivOperationClassRef KivCloneDrawable::mergeNodeOperation() {
    return KivBrushBlendOperation::classForBlending(static_cast<int>(cloneBlendMode_));
}

KivOperationClassRef KivCloneDrawable::finalizeNodeOperation() const {
    return KivOperationClassRef::of<KivCloneMaskOperation>();
}

void KivCloneDrawable::updateDrawOperationWithSecondBrush(bool) {
    const KivOperationClassRef wanted = framebufferReads() ? KivOperationClassRef::of<KivDrawMonoFetchOperation>()
                                                           : KivOperationClassRef::of<KivDrawMonoOperation>();
    // An operation of the wanted class is kept, so repeated calls don't replace it; the
    // second-brush flag plays no part.
    if (wanted.isClassOf(drawOperation())) return;
    auto operation = wanted.createOperation();
    operation->setFiltering(GL_LINEAR);
    setDrawOperation(std::move(operation));
}

// A tile is skipped only when it is known to be one fully transparent colour; one with no known
// plain colour counts even if its pixels happen to be clear. The result is a bounding box, so
// clear tiles lying between covered ones fall inside it.
CGRect KivCloneDrawable::coveredTilesRect() {
    CGRect covered = CGRectNull;
    if (const auto& buffer = contentBuffer())
        for (const auto& tile : buffer->bufferInLevel(1)->allStorages()) {
            const auto& plain = tile->plainColor();
            if (!plain || plain->alpha() != 0) covered = CGRectUnion(covered, tile->untrimmedRectInDocumentSpace());
        }
    return covered;
}

void KivCloneDrawable::loadSource(KivStorage2& source, CGPoint origin) {
    const auto& aux = auxDrawable();
    if (!aux || !aux->contentBuffer()) return;
    // The origin goes back to zero while the picture is written from (0, 0); moveSource() applies
    // the real offset at the end.
    aux->setOriginShownOnlyWithin(CGPointZero, coveredTilesRect());
    KivTiledBuffer& tiles = *aux->contentBuffer()->bufferInLevel(1);
    const CGRect rect = CGRectMake(0, 0, source.width(), source.height());
    if (dabsOnTheCPU())
        for (const auto& tile : tiles.storagesInRect(rect)) (void)tile->keepInRAM();
    tiles.applyRAMStorage(source, rect);
    aux->setContentLoaded(true);
    moveSource(origin);
}

void KivCloneDrawable::moveSource(CGPoint origin) {
    const auto& aux = auxDrawable();
    if (!aux) return;
    const CGRect covered = coveredTilesRect();
    aux->setOriginShownOnlyWithin(origin, covered);
    // A shift can change any source pixel, hence the infinite rectangle, which the covered area
    // then cuts down.
    if (const auto node = aux->contentNode()) node->dirtyRectShownOnlyWithin(CGRectInfinite, covered);
}

// The finalize node must already exist, as it is used unchecked. The casts leave operations of
// other classes untouched.
void KivCloneDrawable::updateFromToolPropertiesWithSecondBrush(bool secondBrush) {
    if (const auto& operation = drawOperation()) operation->setInputAlpha(-1.0f);
    // The source is cut out where the dabs are laid, before the stroke decides
    // whether its tiles stay in RAM for that pass.
    if (auto* pass = dynamic_cast<KivCloneMaskOperation*>(finalizeNode()->operation().get()))
        pass->setOnTheCPU(dabsOnTheCPU());
    // The moved source is put onto the document's grid for it the same way.
    if (const auto& aux = auxDrawable())
        if (const auto retile = aux->firstMipmapNode())
            if (auto* op = dynamic_cast<KivMipmapOperation*>(retile->operation().get()))
                op->setRetilesOnTheCPU(dabsOnTheCPU());
    KivStrokeDrawable::updateFromToolPropertiesWithSecondBrush(secondBrush);
}
