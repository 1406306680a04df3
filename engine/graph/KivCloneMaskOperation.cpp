#include "engine/graph/KivCloneMaskOperation.h"

#include "engine/graph/KivDabPixels.h"
#include "engine/graph/KivInputRows.h"
#include "engine/storage/KivGPUContext.h"
#include "engine/storage/KivPixelFormat.h"
#include "engine/storage/KivStorage2.h"
#include "engine/storage/KivStorage2Lock.h"
#include "engine/storage/KivStorageManager.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <utility>
#include <vector>

namespace {

using Target = KivDabRasterizer::Target;

bool masksIn(int64_t format) { return format == KivPixelFormat::RGBA8 || format == KivPixelFormat::RGBAHalf; }

// Row y of the target (its rows start at firstRow; a row length of 0 is one row read by all).
const uint8_t* rowOf(const Target& target, int y) {
    return target.pixels + std::ptrdiff_t(y - target.firstRow) * std::ptrdiff_t(target.bytesPerRow);
}

// The pixels of a run, a chunk at a time.
constexpr int kChunk = 128;

// Bytes throughout, a pixel a 32-bit word: the colour's bytes come back from
// their floats unchanged (a byte over 255 times 255 rounds back to the byte),
// so they are copied, and only the alpha is worked out, as the generic loop
// works it out; whole rows a vector of pixels at a time.
[[gnu::always_inline]] inline void maskByteRow(const uint8_t* from, const uint8_t* by, uint8_t* to, float opacity,
                                               int count) {
    for (int i = 0; i < count; ++i) {
        uint32_t pixel, cover;
        std::memcpy(&pixel, from + std::ptrdiff_t(i) * 4, 4);
        std::memcpy(&cover, by + std::ptrdiff_t(i) * 4, 4);
        const float a = float(pixel >> 24) * (1.0f / 255.0f);
        const float c = float(cover >> 24) * (1.0f / 255.0f);
        const float k = std::min(1.0f, std::max(0.0f, a * c * opacity));
        pixel = (pixel & 0x00FFFFFFu) | (uint32_t(int(k * 255.0f + 0.5f)) << 24);
        std::memcpy(to + std::ptrdiff_t(i) * 4, &pixel, 4);
    }
}

template <int64_t Source, int64_t Coverage, int64_t Output>
[[gnu::always_inline]] inline void maskRows(const Target& source, const Target& coverage, const Target& output,
                                            float opacity, int left, int right, int first, int end) {
    using S = KivDabPixels<Source>;
    using C = KivDabPixels<Coverage>;
    using O = KivDabPixels<Output>;
    alignas(64) float s[kChunk * 4], c[kChunk * 4];
    for (int y = first; y < end; ++y) {
        const uint8_t* from = rowOf(source, y);
        const uint8_t* by = rowOf(coverage, y);
        uint8_t* to = const_cast<uint8_t*>(rowOf(output, y));
        if constexpr (Source == KivPixelFormat::RGBA8 && Coverage == KivPixelFormat::RGBA8 &&
                      Output == KivPixelFormat::RGBA8) {
            maskByteRow(from + std::ptrdiff_t(left) * 4, by + std::ptrdiff_t(left) * 4, to + std::ptrdiff_t(left) * 4,
                        opacity, right - left);
            continue;
        }
        for (int x = left; x < right; x += kChunk) {
            const int count = std::min(kChunk, right - x);
            S::loadRun(from + std::ptrdiff_t(x) * S::kBytes, s, count);
            C::loadRun(by + std::ptrdiff_t(x) * C::kBytes, c, count);
            // As the program: the source's alpha times the coverage's, then the opacity.
            for (int i = 0; i < count; ++i) s[i * 4 + 3] = s[i * 4 + 3] * c[i * 4 + 3] * opacity;
            O::storeRun(to + std::ptrdiff_t(x) * O::kBytes, s, count);
        }
    }
}

template <int64_t Source, int64_t Coverage>
[[gnu::always_inline]] inline void maskRowsInto(const Target& source, const Target& coverage, const Target& output,
                                                float opacity, int left, int right, int first, int end) {
    if (output.format == KivPixelFormat::RGBAHalf)
        maskRows<Source, Coverage, KivPixelFormat::RGBAHalf>(source, coverage, output, opacity, left, right, first, end);
    else
        maskRows<Source, Coverage, KivPixelFormat::RGBA8>(source, coverage, output, opacity, left, right, first, end);
}

template <int64_t Source>
[[gnu::always_inline]] inline void maskRowsFrom(const Target& source, const Target& coverage, const Target& output,
                                                float opacity, int left, int right, int first, int end) {
    if (coverage.format == KivPixelFormat::RGBAHalf)
        maskRowsInto<Source, KivPixelFormat::RGBAHalf>(source, coverage, output, opacity, left, right, first, end);
    else
        maskRowsInto<Source, KivPixelFormat::RGBA8>(source, coverage, output, opacity, left, right, first, end);
}

// The loops above inlined into each build, so that they use its vectors.
__attribute__((target_clones("arch=x86-64-v4", "arch=x86-64-v3", "default"))) void maskAll(
    const Target& source, const Target& coverage, const Target& output, float opacity, int left, int right, int first,
    int end) {
    if (source.format == KivPixelFormat::RGBAHalf)
        maskRowsFrom<KivPixelFormat::RGBAHalf>(source, coverage, output, opacity, left, right, first, end);
    else
        maskRowsFrom<KivPixelFormat::RGBA8>(source, coverage, output, opacity, left, right, first, end);
}

}  // namespace

bool KivCloneMaskOperation::onTheCPU() const {
    return onTheCPU_ ? *onTheCPU_ : KivGPUContext::rendersOnTheCPU();
}

void KivCloneMaskOperation::processGPU() {
    if (onTheCPU() && processOnTheCPU()) return;
    KivMaskOperation::processGPU();
}

void KivCloneMaskOperation::mask(const Target& source, const Target& coverage, const Target& output, float opacity,
                                 int left, int right, int first, int end) {
    if (!source.pixels || !coverage.pixels || !output.pixels) return;
    if (!masksIn(source.format) || !masksIn(coverage.format) || !masksIn(output.format)) return;
    left = std::max(left, 0);
    right = std::min({right, source.width, coverage.width, output.width});
    first = std::max(first, 0);
    end = std::min({end, source.height, coverage.height, output.height});
    if (left >= right || first >= end) return;
    maskAll(source, coverage, output, opacity, left, right, first, end);
}

bool KivCloneMaskOperation::processOnTheCPU() {
    const auto& source = inputStorage1();
    const auto& coverage = inputStorage2();
    const auto& output = outputStorage();
    if (!source || !coverage || !output || glBlending()) return false;
    if (output == source || output == coverage) return false;
    // The loops map pixel to pixel: the draw must cover whole storages alike.
    // The program samples every input at the output's pixel whatever part of
    // the input its content covers (the source's content, moved, may reach
    // further past the document's edge in a level shown zoomed out).
    const CGRect whole = CGRectMake(0, 0, output->width(), output->height());
    if (inputPoints() || !CGRectEqualToRect(inputRect(), whole) || !CGRectEqualToRect(outputRect(), whole))
        return false;
    for (KivStorage2* each : {source.get(), coverage.get(), output.get()})
        if (each->isCleanedUp() || each->halfPacked() || !masksIn(each->format()) ||
            each->width() != output->width() || each->height() != output->height())
            return false;
    for (KivStorage2* each : {source.get(), coverage.get()})
        if (!each->plainColor() && !each->unswapIfNecessary()) return false;
    // The program trims its quad to the content of a document tile: what it draws is all that is masked.
    PixelSpan span = drawClipPixels(output->width(), output->height());
    const CGRect drawn = output->drawnPixels();
    span.firstX = std::max(span.firstX, int(drawn.origin.x));
    span.endX = std::min(span.endX, int(CGRectGetMaxX(drawn)));
    span.firstY = std::max(span.firstY, int(drawn.origin.y));
    span.endY = std::min(span.endY, int(CGRectGetMaxY(drawn)));
    if (span.firstX >= span.endX || span.firstY >= span.endY) return true;
    // A tile of the document's own is read from RAM from now on; a scratch is
    // the pool's, which keeps its textures and RAM blocks apart.
    if (!source->isAux() && KivDabRasterizer::readsBackFromTexture(*source, ramPixelsOfInputs()))
        (void)source->keepInRAM();

    std::vector<KivStorage2Lock> inputLocks;
    for (KivStorage2* each : {source.get(), coverage.get()})
        if (each->data8()) inputLocks.push_back(KivStorage2Lock::unlessLocked(*each, KivStorage2Lock::Access::Read));
    const std::pair columns{span.firstX, span.endX};
    const auto from = KivInputRows::of(*source, span.firstY, span.endY, ramPixelsOfInputs(), false, columns);
    const auto by = KivInputRows::of(*coverage, span.firstY, span.endY, ramPixelsOfInputs(), false, columns);
    if (!from || !by) return false;
    // Rows outside the clip are left as they are, as the scissor of the draw leaves them.
    auto outputLock = KivStorage2Lock::unlessLocked(
        *output, span.endX - span.firstX == output->width() && span.endY - span.firstY == output->height()
                     ? KivStorage2Lock::Access::Write
                     : KivStorage2Lock::Access::ReadAndWrite);
    if (!output->data8()) return false;
    outputLock.setWritten(CGRectMake(span.firstX, span.firstY, span.endX - span.firstX, span.endY - span.firstY));
    pass_ = Pass{from->target,
                 by->target,
                 {output->data8(), output->width(), output->height(), output->bytesPerRow(), output->format()},
                 effectiveInputAlpha(),
                 span.firstX,
                 span.endX,
                 span.firstY,
                 span.endY};
    // A dab's clip is masked on the calling thread; a larger one across the worker pool.
    constexpr double kPixelsForWorkers = 64.0 * 1024.0;
    const double pixels = double(span.endX - span.firstX) * double(span.endY - span.firstY);
    processOnCores(pixels < kPixelsForWorkers ? 0 : KivStorageManager::sharedInstance().cpuCores());
    output->setPlainColor(std::nullopt);
    return true;
}

void KivCloneMaskOperation::processCore(int core, int cores) {
    // Bands of rows, dealt round the cores.
    constexpr int kRows = 32;
    const int step = cores < 1 ? 1 : cores;
    for (int band = cores < 1 ? 0 : core; pass_.first + band * kRows < pass_.end; band += step) {
        const int from = pass_.first + band * kRows;
        mask(pass_.source, pass_.coverage, pass_.output, pass_.opacity, pass_.left, pass_.right, from,
             std::min(pass_.end, from + kRows));
    }
}
