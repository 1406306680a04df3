#include "engine/graph/KivBrushBlendOperation.h"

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
#include <cstddef>
#include <optional>
#include <utility>
#include <vector>

namespace {

template <int... Modes>
std::array<KivOperationClassRef, sizeof...(Modes)> modeClasses(std::integer_sequence<int, Modes...>) {
    return {KivOperationClassRef::of<KivBrushBlendModeOperation<Modes + KivBlendingDarken>>()...};
}

// Alike in size and in the part of each its content covers (the tiles of a
// level past the document's edge, shown zoomed out, cover part of theirs).
bool mergesIn(const KivStorage2& storage, const KivStorage2& output) {
    return !storage.isCleanedUp() && !storage.halfPacked() && storage.width() == output.width() &&
           storage.height() == output.height() &&
           CGRectEqualToRect(storage.textureCoords(), output.textureCoords()) &&
           (storage.format() == KivPixelFormat::RGBA8 || storage.format() == KivPixelFormat::RGBAHalf);
}

// What mergeOnTheCPU lends the operation for the Normal merge, given back however it returns.
struct Lent {
    KivOperation2& operation;
    KivOperation2::RAMPixelsLookup kept;
    float inputAlpha;
    float ditherStrength;
    ~Lent() {
        operation.setRAMPixelsOfInputs(std::move(kept));
        operation.setInputAlpha(inputAlpha);
        operation.setDitherStrength(ditherStrength);
    }
};

// An input's rows read back from its texture for the merge, and where they lie.
struct ReadBack {
    explicit ReadBack(const KivStorage2* storage) : storage(storage) {}
    const KivStorage2* storage;
    const uint8_t* pixels = nullptr;
    KivInputRows rows;
    KivAuxStorageUse scratch;
    std::optional<KivStorage2Lock> lock;

    // The clip's columns of the rows read into a RAM scratch of the pool's
    // laid out as the input; false, with none held, where the pool lends none.
    bool readIntoScratch(const KivStorage2& input, const KivOperation2::PixelSpan& span, CGRect clip) {
        KivAuxStorageUse lent(KivStorageManager::sharedInstance().getUnlockedRAMAuxStorageWithFormat(input.format()));
        if (!lent || !lent->data8() || lent->width() != input.width() || lent->height() != input.height() ||
            lent->bytesPerRow() != input.bytesPerRow())
            return false;
        lock.emplace(*lent.get(), KivStorage2Lock::Access::ReadAndWrite);
        // What it holds is no plain colour: the lock has no pixels to look through when it goes.
        lent->setPlainColor(std::nullopt);
        lock->setWritten(clip);
        uint8_t* const data = lent->data8();
        if (!data || !KivInputRows::readColumnsBack(input, span.firstY, span.endY, span.firstX, span.endX,
                                                    data + std::size_t(span.firstY) * std::size_t(lent->bytesPerRow()))) {
            lock.reset();
            return false;
        }
        pixels = data;
        scratch = std::move(lent);
        return true;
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
    moveBottomIntoRAMIfAsked();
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
    if (span.firstX >= span.endX || span.firstY >= span.endY) return false;

    // An input read back from its texture is read here, the clip's columns of
    // its rows in a band as tall as the tile, and handed to the merge as
    // pixels kept elsewhere: the merge then takes any clip, however large, as
    // the loops working out the top into a scratch in RAM always have (both
    // read only the clip's columns).
    // The band is a RAM scratch of the pool's where it lends one of the
    // input's size and format (its pages already mapped, not newly faulted in
    // each sample), else a band of its own.
    const KivOperation2::RAMPixelsLookup kept = operation.ramPixelsOfInputs();
    std::vector<ReadBack> readBack;
    readBack.reserve(2);
    const CGRect clip = CGRectMake(span.firstX, span.firstY, span.endX - span.firstX, span.endY - span.firstY);
    for (KivStorage2* each : {bottom.get(), top.get()}) {
        if (dissolves && each == bottom.get()) continue;
        if (!KivDabRasterizer::readsBackFromTexture(*each, kept) ||
            each->bytesPerRow() != KivStorage2::fixBytesPerRow(int64_t(each->width()) * each->bytesPerPixel()))
            continue;
        ReadBack& held = readBack.emplace_back(each);
        if (held.readIntoScratch(*each, span, clip)) continue;
        auto rows = KivInputRows::of(*each, span.firstY, span.endY, kept, true, std::pair{span.firstX, span.endX});
        if (!rows) return false;
        held.rows = std::move(*rows);
        held.pixels = held.rows.band.get();
    }

    KivAuxStorageUse scratch(
        KivStorageManager::sharedInstance().getUnlockedRAMAuxStorageWithFormat(KivPixelFormat::RGBAHalf));
    if (!scratch || !scratch->data8() || scratch->width() != output->width() || scratch->height() != output->height())
        return false;
    KivStorage2Lock written(*scratch.get(), KivStorage2Lock::Access::ReadAndWrite);
    if (!scratch->data8()) return false;
    // What it holds is no plain colour: the lock has no pixels to look through when it goes.
    scratch->setPlainColor(std::nullopt);
    written.setWritten(CGRectMake(span.firstX, span.firstY, span.endX - span.firstX, span.endY - span.firstY));
    const KivDabRasterizer::Target into{scratch->data8(), scratch->width(), scratch->height(), scratch->bytesPerRow(),
                                        scratch->format()};

    KivBrushBlendLoops::Dissolve dissolve;
    if (dissolves) {
        dissolve.opacity = operation.effectiveInputAlpha();
        const QString& seed = KivParameterKey::dissolveSeed;
        if (operation.hasParameter(seed)) dissolve.seed = operation.parameter(seed).floatValue();
        // The noise follows the top's texture coordinates, (x + 0.5) / width at
        // pixel x: over a tile its content covers in part, the program's quad
        // stops where the content does, its coordinates with it, so they are
        // the same there as over a whole tile.
        dissolve.du = 1.0f / float(top->width());
        dissolve.dv = 1.0f / float(top->height());
        dissolve.u0 = 0.5f * dissolve.du;
        dissolve.v0 = 0.5f * dissolve.dv;
        dissolve.ditherStrength = operation.effectiveDitherStrength().value_or(0.0f);
    }
    const auto topOf = [&](const KivDabRasterizer::Target& under, const KivDabRasterizer::Target& over,
                           const KivDabRasterizer::Target& to, int left, int right, int first, int end) {
        if (dissolves)
            KivBrushBlendLoops::dissolve(dissolve, over, to, left, right, first, end);
        else
            KivBrushBlendLoops::blend(blending, under, over, to, left, right, first, end);
    };

    // Dissolve's top carries the opacity and its program's dither in its
    // alpha already (a strength of 0 still draws the dither seed that program
    // draws); the operation's own are back however this returns.
    const Lent lent{operation, kept, operation.inputAlpha(), operation.ditherStrength()};
    if (dissolves) {
        operation.setInputAlpha(1.0f);
        if (operation.effectiveDitherStrength()) operation.setDitherStrength(0.0f);
    }
    if (!readBack.empty())
        operation.setRAMPixelsOfInputs([&readBack, kept](const KivStorage2& storage) -> const uint8_t* {
            for (const ReadBack& held : readBack)
                if (held.storage == &storage) return held.pixels;
            return kept ? kept(storage) : nullptr;
        });
    return KivDabRasterizer::mergeOfOperation(operation, {}, into, topOf);
}
