#include "engine/brush/KivBlurSharpenDrawable.h"

#include "engine/brush/KivBlurSharpenRasterizer.h"
#include "engine/brush/KivPaintStroke.h"
#include "engine/document/KivDrawableClass.h"
#include "engine/graph/KivDrawBlurSharpenFetchOperation.h"
#include "engine/graph/KivDrawBlurSharpenOperation.h"
#include "engine/graph/KivOperationClassRef.h"
#include "engine/graph/KivParameterKey.h"
#include "engine/storage/KivGPUContext.h"
#include "engine/storage/KivMipmapBuffer.h"
#include "engine/storage/KivStorage2.h"
#include "engine/storage/KivTiledBuffer.h"
#include "foundation/KivPointList.h"
#include "platform/GLES.h"

#include <algorithm>

void KivBlurSharpenDrawable::registerClass() {
    KivDrawableClass::registerMaker(QStringLiteral("KivBlurSharpenDrawable"), drawableClass<KivBlurSharpenDrawable>());
}

void KivBlurSharpenDrawable::updateDrawOperationWithSecondBrush(bool) {
    const KivOperationClassRef wanted = framebufferReads() ? KivOperationClassRef::of<KivDrawBlurSharpenFetchOperation>()
                                                           : KivOperationClassRef::of<KivDrawBlurSharpenOperation>();
    if (wanted.isClassOf(drawOperation())) return;
    auto operation = wanted.createOperation();
    operation->setFiltering(GL_LINEAR);
    // The kernel reads the layer at whole pixels: read nearest, each pixel is
    // itself, where a linear read may mix in a trace of its neighbours (which
    // a layer of half floats keeps). The tip is scaled, and read linearly.
    operation->setFiltering1(GL_NEAREST);
    setDrawOperation(std::move(operation));
}

void KivBlurSharpenDrawable::updateFromToolPropertiesWithSecondBrush(bool secondBrush) {
    if (const auto& operation = drawOperation())
        operation->setParameter(KivParameterValue(blurOrSharpen_), KivParameterKey::blurOrSharpen);
    KivStrokeDrawable::updateFromToolPropertiesWithSecondBrush(secondBrush);
    // Where the renderer runs on the CPU as well, the tiles stay in RAM and the
    // dabs are laid there, instead of their rows going up to a texture each call.
    if (dabsOnTheCPU() && KivGPUContext::rendersOnTheCPU()) dabBatch().setKeepsTilesInRAM(true);
}

bool KivBlurSharpenDrawable::keepsContentCopyInRAM() const {
    return dabsOnTheCPU() && KivGPUContext::rendersOnTheCPU();
}

bool KivBlurSharpenDrawable::layStrokeAcrossTiles(const KivPaintStroke& stroke, KivTiledBuffer& buffer) {
    const auto content = contentBuffer();
    const auto& operation = drawOperation();
    if (!dabsOnTheCPU() || !content || !operation || !KivBlurSharpenRasterizer::laysInto(buffer.format()))
        return false;
    // The tip filtered as the program's second input is.
    const int tipFiltering = operation->filtering2() > 0 ? operation->filtering2() : operation->filtering();
    const auto tip = KivDabRasterizer::planeOfStorage(stroke.outputStorage().get(), tipFiltering == GL_NEAREST);
    if (!tip) return false;
    // The tip's corners in document space: top-left, top-right, bottom-left.
    const auto& points = stroke.rectPoints();
    const KivPointList corners = points && points->size() >= 3 ? *points : KivPointsFromRect(stroke.rect());
    const CGPoint origin = corners[0];
    const KivBlurSharpenRasterizer::Dab dab{*tip,
                                            origin.x,
                                            origin.y,
                                            corners[1].x - origin.x,
                                            corners[1].y - origin.y,
                                            corners[2].x - origin.x,
                                            corners[2].y - origin.y,
                                            operation->inputAlpha() >= 0.0f ? operation->inputAlpha() : stroke.flow(),
                                            blurOrSharpen_};

    KivBlurSharpenRasterizer::Buffer target;
    target.format = buffer.format();
    const CGRect document = content->rectInDocumentSpace();
    target.left = int(CGRectGetMinX(document));
    target.top = int(CGRectGetMinY(document));
    target.right = int(CGRectGetMaxX(document));
    target.bottom = int(CGRectGetMaxY(document));
    const auto area = KivBlurSharpenRasterizer::areaOf(dab, target);
    if (area.empty()) return true;
    // The tiles under the dab and its margin; only rows of those under the dab are rewritten.
    const CGRect margin =
        CGRectMake(area.left - 1, area.top - 1, area.right - area.left + 2, area.bottom - area.top + 2);
    for (const auto& tile : buffer.storagesInRect(margin)) {
        if (tile->format() != target.format) return false;
        const CGRect place = tile->untrimmedRectInDocumentSpace();
        const int x = int(place.origin.x), y = int(place.origin.y);
        const bool under = area.left < x + tile->width() && x < area.right;
        const int top = under ? std::clamp(area.top - y, 0, tile->height()) : 0;
        const int bottom = under ? std::clamp(area.bottom - y, 0, tile->height()) : 0;
        const auto pixels = dabBatch().writablePixelsOf(tile, top, bottom);
        if (!pixels.pixels) return false;
        target.tiles.push_back({x, y, tile->width(), tile->height(), pixels.pixels, pixels.bytesPerRow});
    }
    (void)KivBlurSharpenRasterizer::lay(dab, target);
    return true;
}
