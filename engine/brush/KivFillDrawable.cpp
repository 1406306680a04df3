/*
 * Paints one colour into the drawable's level-1 tiles and blends it with the layer in the chosen
 * mode. A new colour is written to the tiles at once, while the other options are only stored
 * until refresh() marks the content dirty, invalidates the parameters and asks for a redraw.
 */
#include "engine/brush/KivFillDrawable.h"

#include "engine/document/KivMergerImage.h"
#include "engine/graph/KivBlendOperationClasses.h"
#include "engine/graph/KivNode3.h"
#include "engine/graph/KivParameterKey.h"
#include "engine/graph/KivStorage2Operations.h"
#include "engine/storage/KivMipmapBuffer.h"
#include "engine/storage/KivStorage2.h"
#include "engine/storage/KivTiledBuffer.h"

void KivFillDrawable::setFillColor(std::optional<Color> color) {
    if (color == fillColor_) return;
    fillColor_ = std::move(color);
    if (!contentBuffer()) return;
    for (const auto& tile : contentBuffer()->bufferInLevel(1)->allStorages())
        fillWithColor(*tile, fillColor_.value_or(Color::clearColor()));
}

KivOperationClassRef KivFillDrawable::mergeNodeOperation() {
    return KivBlendOperationClassForBlending(static_cast<int>(fillBlendMode_));
}

void KivFillDrawable::updateOperationsParameters() {
    KivDrawable3::updateOperationsParameters();
    // The base call has just passed on the layer's lock; writing false here would undo it, so only
    // true is written.
    if (lockTransparency_)
        if (const auto node = mergeNode(); node && node->operation())
            node->operation()->setParameter(true, KivParameterKey::lockAlpha);
}

void KivFillDrawable::refresh() {
    if (const auto node = contentNode()) node->dirtyAll();
    invalidateParameters();
    if (const auto owner = layer()) owner->invalidateParameters();
    if (const auto shown = image()) {
        shown->refreshCanvas();
        shown->updateCanvasContent();
    }
}
