#include "engine/graph/KivBrushBlendOperation.h"

#include "engine/graph/KivBandRunner.h"
#include "engine/graph/KivBlendNormalOperation.h"
#include "engine/graph/KivBlending.h"
#include "engine/graph/KivBrushBlendLoops.h"
#include "engine/graph/KivBrushBlendModeOperation.h"
#include "engine/graph/KivBrushDissolveOperation.h"
#include "engine/graph/KivDabRasterizer.h"
#include "engine/graph/KivInputRows.h"
#include "engine/graph/KivParameterKey.h"
#include "engine/storage/KivAuxStorage.h"
#include "engine/storage/KivAuxStorageUse.h"
#include "engine/storage/KivPixelFormat.h"
#include "engine/storage/KivStorage2.h"
#include "engine/storage/KivStorage2Lock.h"
#include "engine/storage/KivStorageManager.h"

#include <array>
#include <utility>
#include <vector>

namespace {

template <int... Modes>
std::array<KivOperationClassRef, sizeof...(Modes)> modeClasses(std::integer_sequence<int, Modes...>) {
    return {KivOperationClassRef::of<KivBrushBlendModeOperation<Modes + KivBlendingDarken>>()...};
}

bool mergesIn(const KivStorage2& storage, const KivStorage2& output) {
    return !storage.isCleanedUp() && !storage.halfPacked() && storage.width() == output.width() &&
           storage.height() == output.height() &&
           CGRectEqualToRect(storage.textureCoords(), CGRectMake(0, 0, 1, 1)) &&
           (storage.format() == KivPixelFormat::RGBA8 || storage.format() == KivPixelFormat::RGBAHalf);
}

// What mergeOnTheCPU lends the operation for the Normal merge, given back however it returns.
struct Lent {
    KivOperation2& operation;
    KivOperation2::StoragePtr top;
    KivOperation2::RAMPixelsLookup kept;
    float inputAlpha;
    float ditherStrength;
    ~Lent() {
        operation.setInputStorage2(std::move(top));
        operation.setRAMPixelsOfInputs(std::move(kept));
        operation.setInputAlpha(inputAlpha);
        operation.setDitherStrength(ditherStrength);
    }
};

}  // namespace

KivOperationClassRef KivBrushBlendOperation::classForBlending(int blending) {
    static const auto modes =
        modeClasses(std::make_integer_sequence<int, KivBlendingLuminosity - KivBlendingDarken + 1>());
    if (blending == KivBlendingDissolve) return KivOperationClassRef::of<KivBrushDissolveOperation>();
    if (KivBrushBlendLoops::blends(blending)) return modes[std::size_t(blending - KivBlendingDarken)];
    return KivOperationClassRef::of<KivBlendNormalOperation>();
}

void KivBrushBlendOperation::processGPU() {
    if (pixelLoopsOnTheCPU() && mergeOnTheCPU(*this, blending())) return;
    KivBlendOperation::processGPU();
}

bool KivBrushBlendOperation::mergeOnTheCPU(KivOperation2& operation, int blending) {
    const bool dissolves = blending == KivBlendingDissolve;
    if (!dissolves && !KivBrushBlendLoops::blends(blending)) return false;
    const auto bottom = operation.inputStorage1();
    const auto top = operation.inputStorage2();
    const auto& output = operation.outputStorage();
    if (!bottom || !top || !output || operation.glBlending()) return false;
    const CGRect whole = CGRectMake(0, 0, output->width(), output->height());
    if (!CGRectEqualToRect(operation.inputRect(), whole) || !CGRectEqualToRect(operation.outputRect(), whole))
        return false;
    if (!mergesIn(*bottom, *output) || !mergesIn(*top, *output)) return false;
    for (KivStorage2* each : {bottom.get(), top.get()})
        if (!each->plainColor() && !each->unswapIfNecessary()) return false;
    // The pixels the Normal merge merges: the clip's, but all of a plain output of the document's own.
    const bool clipped = output->isAux() || !output->plainColor();
    const KivOperation2::PixelSpan span = clipped ? operation.drawClipPixels(output->width(), output->height())
                                                  : KivOperation2::PixelSpan{0, output->width(), 0, output->height()};
    const int left = span.firstX, right = span.endX, first = span.firstY, end = span.endY;
    if (left >= right || first >= end) return false;
    const CGRect drawn = CGRectMake(left, first, right - left, end - first);

    KivAuxStorageUse scratch(
        KivStorageManager::sharedInstance().getUnlockedRAMAuxStorageWithFormat(KivPixelFormat::RGBAHalf));
    if (!scratch || !scratch->data8() || scratch->width() != output->width() || scratch->height() != output->height())
        return false;

    // A plain scratch that is its own bottom is read as the merge reads it: its colour laid in RAM.
    if (output->isAux() && output == bottom && output->plainColor() && output->data8())
        (void)output->layPlainColorInRAM();
    const KivOperation2::RAMPixelsLookup kept = operation.ramPixelsOfInputs();
    // A bottom read back from its texture is read once, whole rows as tall as
    // the tile, so that the merge reads the same rows as pixels kept elsewhere.
    const bool readsBack = !dissolves && KivDabRasterizer::readsBackFromTexture(*bottom, kept) &&
                           bottom->bytesPerRow() ==
                               KivStorage2::fixBytesPerRow(int64_t(bottom->width()) * bottom->bytesPerPixel());
    std::optional<KivInputRows> under;
    {
        std::vector<KivStorage2Lock> inputLocks;
        for (KivStorage2* each : {bottom.get(), top.get()})
            if (each->data8()) inputLocks.push_back(KivStorage2Lock::unlessLocked(*each, KivStorage2Lock::Access::Read));
        if (!dissolves) {
            under = KivInputRows::of(*bottom, first, end, kept, readsBack);
            if (!under) return false;
        }
        const auto over = KivInputRows::of(*top, first, end, kept);
        if (!over) return false;

        KivStorage2Lock written(*scratch.get(), KivStorage2Lock::Access::ReadAndWrite);
        if (!scratch->data8()) return false;
        written.setWritten(drawn);
        const KivDabRasterizer::Target into{scratch->data8(), scratch->width(), scratch->height(),
                                            scratch->bytesPerRow(), scratch->format()};
        KivBrushBlendLoops::Dissolve dissolve;
        if (dissolves) {
            dissolve.opacity = operation.effectiveInputAlpha();
            const QString& seed = KivParameterKey::dissolveSeed;
            if (operation.hasParameter(seed)) dissolve.seed = operation.parameter(seed).floatValue();
            dissolve.du = 1.0f / float(top->width());
            dissolve.dv = 1.0f / float(top->height());
            dissolve.u0 = 0.5f * dissolve.du;
            dissolve.v0 = 0.5f * dissolve.dv;
            dissolve.ditherStrength = operation.effectiveDitherStrength().value_or(0.0f);
        }
        const auto band = [&](int from, int to) {
            if (dissolves)
                KivBrushBlendLoops::dissolve(dissolve, over->target, into, left, right, from, to);
            else
                KivBrushBlendLoops::blend(blending, under->target, over->target, into, left, right, from, to);
        };
        // Bands of rows; a dab's clip is worked out on the calling thread.
        constexpr int kRows = 32;
        const int bands = (end - first + kRows - 1) / kRows;
        const std::size_t helpers =
            KivBandRunner::helpersFor(double(right - left) * double(end - first), std::size_t(bands));
        if (helpers == 0)
            band(first, end);
        else
            KivBandRunner::run(std::size_t(bands), helpers, [&](std::size_t each) {
                const int from = first + int(each) * kRows;
                band(from, std::min(end, from + kRows));
            });
    }
    scratch->setPlainColor(std::nullopt);

    // The Normal merge of the worked-out top; Dissolve's top carries the
    // opacity and its program's dither in its alpha already (a strength of 0
    // still draws the dither seed that program draws).
    const Lent lent{operation, top, kept, operation.inputAlpha(), operation.ditherStrength()};
    operation.setInputStorage2(scratch.get());
    if (dissolves) {
        operation.setInputAlpha(1.0f);
        if (operation.effectiveDitherStrength()) operation.setDitherStrength(0.0f);
    }
    if (readsBack) {
        const KivStorage2* const held = bottom.get();
        const uint8_t* const rows = under->band.get();
        operation.setRAMPixelsOfInputs([held, rows, kept](const KivStorage2& storage) -> const uint8_t* {
            if (&storage == held) return rows;
            return kept ? kept(storage) : nullptr;
        });
    }
    return KivDabRasterizer::mergeOfOperation(operation, {});
}
