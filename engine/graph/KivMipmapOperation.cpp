#include "engine/graph/KivMipmapOperation.h"

#include "engine/graph/KivFillOperation.h"
#include "engine/graph/KivNode3.h"
#include "engine/graph/KivParameterKey.h"
#include "engine/graph/KivPassthroughOperation.h"
#include "engine/graph/KivScaleHalfOperation.h"
#include "engine/graph/KivStorage2Operations.h"
#include "engine/graph/KivTileRetiler.h"
#include "engine/storage/KivGPUContext.h"
#include "engine/storage/KivHalfFloats.h"
#include "engine/storage/KivMipmapBuffer.h"
#include "engine/storage/KivPixelFormat.h"
#include "engine/storage/KivStorage2.h"
#include "platform/Dispatch.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <vector>

namespace {

// A plain tile of any fully transparent colour.
bool isPlainClear(const KivStorage2& storage) { return storage.plainColor() && storage.isEmpty(); }

// Output rows of a quarter halved on the CPU per worker task, and the quarter
// side from which the rows are spread over the worker pool.
constexpr int kHalvedRowsPerBand = 32;
constexpr int kHalvedSideForWorkers = 128;

// One output pixel from four RGBA byte pixels, as the halving program computes
// it: the alpha-weighted mean of the colours (the plain mean where all four are
// transparent) and the mean alpha, rounded to the nearest byte.
// The quotient by twice an alpha sum (1 to 1020) is a multiply by its
// reciprocal, rounded up at 32 bits: exact for the numerators here (under 2^20).
struct HalvingReciprocals {
    std::array<uint64_t, 1021> ofTwice{};
    HalvingReciprocals() {
        for (std::size_t sum = 1; sum < ofTwice.size(); ++sum) ofTwice[sum] = ((uint64_t(1) << 32) + 2 * sum - 1) / (2 * sum);
    }
};

inline void halveBlock(const uint8_t* p1, const uint8_t* p2, const uint8_t* p3, const uint8_t* p4, uint8_t* out,
                       const HalvingReciprocals& reciprocals) {
    const int alphas = int(p1[3]) + p2[3] + p3[3] + p4[3];
    for (int c = 0; c < 3; ++c) {
        if (alphas > 0) {
            const int weighted = p1[c] * p1[3] + p2[c] * p2[3] + p3[c] * p3[3] + p4[c] * p4[3];
            out[c] = uint8_t((uint64_t(2 * weighted + alphas) * reciprocals.ofTwice[std::size_t(alphas)]) >> 32);
        } else {
            out[c] = uint8_t((int(p1[c]) + p2[c] + p3[c] + p4[c] + 2) / 4);
        }
    }
    out[3] = uint8_t((alphas + 2) / 4);
}

// One output pixel from four pixels of half floats (widened), in the halving
// program's float steps and order: the mean alpha, and the colours weighted by
// alpha (their plain mean where all four are transparent). The alpha comes out
// as the program's; the software renderer's quotient for the colours is less
// exact than this one (within a few parts in 10^4), so a colour lying within
// that of half-way between two bytes may round to the other byte there.
inline void halveFloatBlock(const float* p1, const float* p2, const float* p3, const float* p4, float* out) {
    const float alpha = (p1[3] + p2[3] + p3[3] + p4[3]) / 4.0f;
    for (int c = 0; c < 3; ++c) {
        if (alpha > 0.0f)
            out[c] = (p1[c] * p1[3] + p2[c] * p2[3] + p3[c] * p3[3] + p4[c] * p4[3]) / 4.0f / alpha;
        else
            out[c] = (p1[c] + p2[c] + p3[c] + p4[c]) / 4.0f;
    }
    out[3] = alpha;
}

// A float as a byte: clamped to [0, 1] and rounded to the nearest of 0 to 255.
inline uint8_t byteOf(float value) {
    const float clamped = value > 0.0f ? (value < 1.0f ? value : 1.0f) : 0.0f;
    return uint8_t(clamped * 255.0f + 0.5f);
}

// Whether the child can be halved into the output on the CPU: RGBA bytes or
// half floats (unpacked) into RGBA bytes, square and of one size, the child's
// pixels in RAM or a plain colour.
bool halvesOnTheCPU(const KivStorage2& tile, const KivStorage2& output) {
    if (!KivGPUContext::rendersOnTheCPU() ||
        (tile.format() != KivPixelFormat::RGBA8 && tile.format() != KivPixelFormat::RGBAHalf) ||
        output.format() != KivPixelFormat::RGBA8 || tile.halfPacked() || output.halfPacked() ||
        tile.isCleanedUp() || output.isCleanedUp() || tile.width() != output.width() ||
        tile.height() != output.height() || tile.width() != tile.height() || tile.width() % 2 != 0)
        return false;
    return tile.plainColor() ||
           (tile.data8() && tile.framebuffer() == KivStorage2::kNoGLName && !tile.isSwapped());
}

// The output pixels of the child's quarter (from its origin) that its changed
// region reaches: the region's child pixels halved, a pixel more on each side
// for the rounding of the levels' rectangles; a change at or beyond the last
// visible child column (row) reaches every output column (row) that repeats it.
// Null when the whole quarter is to be made.
std::optional<QRect> changedPartOfQuarter(const KivStorage2& tile, int side, int lastX, int lastY) {
    const CGRect changed = tile.mipmapDirtyRectInDocumentSpace();
    const CGRect untrimmed = tile.untrimmedRectInDocumentSpace();
    if (tile.isAux() || CGRectIsNull(changed) || CGRectIsInfinite(changed) || untrimmed.size.width <= 0 ||
        untrimmed.size.height <= 0)
        return std::nullopt;
    const double scaleX = tile.width() / untrimmed.size.width, scaleY = tile.height() / untrimmed.size.height;
    const double x0 = std::floor((changed.origin.x - untrimmed.origin.x) * scaleX);
    const double x1 = std::ceil((CGRectGetMaxX(changed) - untrimmed.origin.x) * scaleX);
    const double y0 = std::floor((changed.origin.y - untrimmed.origin.y) * scaleY);
    const double y1 = std::ceil((CGRectGetMaxY(changed) - untrimmed.origin.y) * scaleY);
    const auto part = [side](double first, double end, int last) -> std::pair<int, int> {
        const double from = std::clamp(std::floor(first / 2) - 1, 0.0, double(side));
        const double to = end - 1 >= last ? double(side) : std::clamp(std::ceil(end / 2) + 1, 0.0, double(side));
        return {int(from), int(to)};
    };
    const auto [left, right] = part(x0, x1, lastX);
    const auto [top, bottom] = part(y0, y1, lastY);
    if (right <= left || bottom <= top) return QRect();
    return QRect(left, top, right - left, bottom - top);
}

}  // namespace

bool KivMipmapOperation::halveInRAM(KivStorage2& tile, KivStorage2& output, int corner, bool wholeQuarter) {
    if (!halvesOnTheCPU(tile, output) || !output.keepInRAM() || !output.data8()) return false;
    const int side = output.width() / 2;
    const int left = (corner == 2 || corner == 4) ? side : 0, top = (corner == 3 || corner == 4) ? side : 0;
    const std::size_t outRow = std::size_t(output.bytesPerRow());
    uint8_t* const quarter = output.data8() + std::size_t(top) * outRow + std::size_t(left) * 4;
    if (const std::optional<Color>& colour = tile.plainColor()) {
        // Every block of a plain child is its colour, which the quarter takes.
        const float value[4] = {float(colour->red()), float(colour->green()), float(colour->blue()),
                                float(colour->alpha())};
        uint8_t pixel[4];
        for (std::size_t c = 0; c < 4; ++c) pixel[c] = uint8_t(std::lround(std::clamp(value[c], 0.0f, 1.0f) * 255.0f));
        for (int y = 0; y < side; ++y)
            for (int x = 0; x < side; ++x) std::memcpy(quarter + std::size_t(y) * outRow + std::size_t(x) * 4, pixel, 4);
    } else {
        // The last child column and row inside the output's visible part: blocks
        // beyond it repeat them, as the program's do.
        const CGRect visible = output.textureCoords();
        const auto lastVisible = [](double shown, int origin) {
            return std::max(0, int(std::ceil(2.0 * (shown - origin))) - 1);
        };
        const int lastX = lastVisible(visible.size.width * output.width(), left);
        const int lastY = lastVisible(visible.size.height * output.height(), top);
        // Only the part the child's change reaches, unless the quarter is made whole.
        QRect part(0, 0, side, side);
        if (!wholeQuarter) {
            if (const std::optional<QRect> changed = changedPartOfQuarter(tile, side, lastX, lastY)) part = *changed;
        }
        if (!part.isEmpty()) halveRows(tile, quarter, outRow, part, lastX, lastY);
    }
    output.setPlainColor(std::nullopt);
    output.touch();
    return true;
}

void KivMipmapOperation::halveRows(const KivStorage2& tile, uint8_t* quarter, std::size_t outRow, QRect part,
                                   int lastX, int lastY) {
    const uint8_t* const in = tile.data8();
    const std::size_t inRow = std::size_t(tile.bytesPerRow());
    const bool halves = tile.format() == KivPixelFormat::RGBAHalf;
    static const HalvingReciprocals reciprocals;
    const int first = part.left(), count = part.width();
    // The child columns a row of the part reads, from its first block's.
    const int firstColumn = 2 * first, columns = std::min(2 * count, lastX + 1 - std::min(firstColumn, lastX));
    const auto halveBand = [&](int from, int end) {
        std::vector<float> widened;
        if (halves) widened.resize(std::size_t(2 * std::max(columns, 1)) * 4);
        for (int y = from; y < end; ++y) {
            const uint8_t* row0 = in + std::size_t(std::min(2 * y, lastY)) * inRow;
            const uint8_t* row1 = in + std::size_t(std::min(2 * y + 1, lastY)) * inRow;
            uint8_t* out = quarter + std::size_t(y) * outRow + std::size_t(first) * 4;
            if (!halves) {
                for (int x = first; x < first + count; ++x, out += 4) {
                    const std::size_t x0 = std::size_t(std::min(2 * x, lastX)) * 4;
                    const std::size_t x1 = std::size_t(std::min(2 * x + 1, lastX)) * 4;
                    halveBlock(row0 + x0, row0 + x1, row1 + x0, row1 + x1, out, reciprocals);
                }
                continue;
            }
            // The two child rows' columns widened to floats, then halved.
            const int from0 = std::min(firstColumn, lastX);
            const std::size_t n = std::size_t(std::max(columns, 1)) * 4;
            float* const w0 = widened.data();
            float* const w1 = widened.data() + n;
            KivHalfFloats::widenRow(reinterpret_cast<const uint16_t*>(row0) + std::size_t(from0) * 4, w0, n);
            KivHalfFloats::widenRow(reinterpret_cast<const uint16_t*>(row1) + std::size_t(from0) * 4, w1, n);
            for (int x = first; x < first + count; ++x, out += 4) {
                const std::size_t x0 = std::size_t(std::min(2 * x, lastX) - from0) * 4;
                const std::size_t x1 = std::size_t(std::min(2 * x + 1, lastX) - from0) * 4;
                float pixel[4];
                halveFloatBlock(w0 + x0, w0 + x1, w1 + x0, w1 + x1, pixel);
                for (std::size_t c = 0; c < 4; ++c) out[c] = byteOf(pixel[c]);
            }
        }
    };
    const int rows = part.height(), firstRow = part.top();
    if (std::int64_t(rows) * count < std::int64_t(kHalvedSideForWorkers) * kHalvedSideForWorkers) {
        halveBand(firstRow, firstRow + rows);
    } else {
        dispatchApply(std::size_t((rows + kHalvedRowsPerBand - 1) / kHalvedRowsPerBand), [&](std::size_t band) {
            const int from = firstRow + int(band) * kHalvedRowsPerBand;
            halveBand(from, std::min(firstRow + rows, from + kHalvedRowsPerBand));
        });
    }
}

int KivMipmapOperation::processingMode() const {
    if (parameter(KivParameterKey::level).intValue() != 1) return KivProcessingModeMipmap;
    // Asked for every tile: the first child's buffer is read without taking references.
    const std::shared_ptr<KivNode3> owner = node();
    const KivMipmapBuffer* buffer = nullptr;
    bool first = true;
    if (owner) {
        owner->forEachLinkedChild([&](const KivNode3& child) {
            if (first) buffer = child.mipmapBuffer().get();
            first = false;
        });
    }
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
    // An output whose every pixel may be stale is made whole; else a quarter is
    // made where its child changed since it was last halved.
    const bool wholeQuarter = !output->dirty() || CGRectIsInfinite(output->dirtyRectInDocumentSpace());
    if (halveInRAM(*tile, *output, corner, wholeQuarter)) return;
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
