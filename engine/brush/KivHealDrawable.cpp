/*
 * Corrects the colour of a cloned stroke just before it is committed. blit() calls
 * finalizePaintedArea(), which copies the layer, the coverage and the source to RAM over one
 * rectangle, fills healStorage_ with start values, relaxes them with solveLaplace() and writes
 * source plus correction back into the aux buffer. The solver's state lives in the two storages
 * passed down through healLaplaceIterationSolution() to doLaplaceCore(). Those storages exist only
 * while a heal runs, and the base commit has to come after the write-back, since it is the aux
 * source that was changed.
 */
#include "engine/brush/KivHealDrawable.h"

#include "engine/document/KivCanvas.h"
#include "engine/document/KivImage3.h"
#include "engine/graph/KivNode3.h"
#include "engine/properties/KivRequests.h"
#include "engine/storage/KivMipmapBuffer.h"
#include "engine/storage/KivPixelFormat.h"
#include "engine/storage/KivStorage2.h"
#include "engine/storage/KivStorageManager.h"
#include "engine/storage/KivTiledBuffer.h"
#include "platform/Dispatch.h"
#include "platform/Error.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

namespace {

// Float nearest to 1 / 2550²: a change of a tenth of a level, squared, per pixel.
constexpr float ThresholdPerPixel = 1.53787e-7f;

// The three float channels of pixel (x, y).
float* channels(KivStorage2& field, int x, int y) {
    // bytesPerRow() counts bytes, so the row offset is added before the cast and the pixel offset,
    // in floats, after it.
    return reinterpret_cast<float*>(field.data8() + std::size_t(y) * std::size_t(field.bytesPerRow())) +
           std::size_t(x) * 3;
}

bool painted(const KivStorage2& mask, int x, int y) {
    // Any alpha above 0 counts as painted, so a faint edge pixel with alpha 1 is solved for just
    // like one with alpha 255.
    return mask.data8()[std::size_t(y) * std::size_t(mask.bytesPerRow()) + std::size_t(x) * 4 + 3] != 0;
}

std::shared_ptr<KivStorage2> ramCopy(KivTiledBuffer& buffer, CGRect rect) {
    auto copy = buffer.getRAMStorageWithRect(rect);
    if (copy && !copy->data8()) copy->lockInRAMToReadAndWrite();
    return copy;
}

// The loops of finalizePaintedArea() index the copies by the rectangle's width and height with
// four bytes a pixel, so a copy of another size or format must not get through.
bool fits(const std::shared_ptr<KivStorage2>& copy, int width, int height) {
    return copy && copy->data8() && copy->width() == width && copy->height() == height &&
           copy->format() == KivPixelFormat::RGBA8;
}

// Resets the caller's own pointer, so a second call on it does nothing.
void cleanUp(std::shared_ptr<KivStorage2>& storage) {
    if (!storage) return;
    storage->cleanup();
    storage.reset();
}

}  // namespace

KivHealDrawable::~KivHealDrawable() {
    // The qualified call states that this class's cleanup() runs; virtual dispatch inside a
    // destructor would not reach a derived override anyway.
    if (!cleanedUp_) KivHealDrawable::cleanup();
}

void KivHealDrawable::cleanup() {
    if (cleanedUp_) return;
    cleanedUp_ = true;
    dropHealStorages();
    KivCloneDrawable::cleanup();
}

void KivHealDrawable::dropHealStorages() {
    cleanUp(paintedAreaStorage_);
    cleanUp(healStorage_);
}

void KivHealDrawable::blit() {
    // Predicted paint is never healed into the source.
    discardPredicted();
    Error error;
    // False comes back only when the memory reservation is refused. The commit below runs in
    // either case.
    if (!finalizePaintedArea(&error))
        KivRequestShowAlert(QStringLiteral("Not Enough Memory"),
                            QStringLiteral("The stroke is too large to heal with the memory available, so it was "
                                           "cloned without healing. Try a smaller stroke."));
    KivCloneDrawable::blit();
}

bool KivHealDrawable::finalizePaintedArea(Error* error) {
    lastIterationCount_ = 0;
    const auto owner = layer();
    const auto shown = image();
    const auto& aux = auxDrawable();
    // A missing layer, image or buffer counts as nothing to heal, so blit() raises no alert for
    // it.
    if (!owner || !shown || !aux || !owner->contentBuffer() || !contentBuffer() || !aux->contentBuffer()) return true;
    KivTiledBuffer& layerBuffer = *owner->contentBuffer()->bufferInLevel(1);
    KivTiledBuffer& coverageBuffer = *contentBuffer()->bufferInLevel(1);
    KivTiledBuffer& sourceBuffer = *aux->contentBuffer()->bufferInLevel(1);

    // The painted area's bounds, grown by a pixel so that its edge has fixed values, within the document.
    CGRect rect = coverageBuffer.contentBounds();
    if (CGRectIsNull(rect) || CGRectIsEmpty(rect)) return true;
    const CGPoint origin = contentBuffer()->rectInDocumentSpace().origin;
    // contentBounds() is shifted by the drawable's origin before it is clipped to the document,
    // whose rectangle starts at 0,0.
    rect = CGRectOffset(rect, origin.x, origin.y);
    const CGSize size = shown->size();
    rect = CGRectIntersection(CGRectInset(rect, -1, -1), CGRectMake(0, 0, size.width, size.height));
    if (CGRectIsNull(rect) || CGRectIsEmpty(rect)) return true;
    if (!CGRectIntersectsRect(rect, aux->rectInDocumentSpace())) return true;

    const int width = int(rect.size.width), height = int(rect.size.height);
    KivStorageManager& manager = KivStorageManager::sharedInstance();
    // Widened to 64 bits before multiplying, so a large rectangle can't overflow int. At 24 bytes
    // a pixel, 1000 × 1000 pixels ask for 24,000,000 bytes. The request precedes the copies, so a
    // refusal leaves nothing to release.
    const uint64_t pixels = uint64_t(width) * uint64_t(height);
    const uint64_t bytes = pixels * HealBytesPerPixel;
    if (!manager.reserveWorkingMemory(pixels, bytes, error)) return false;

    auto layerCopy = ramCopy(layerBuffer, rect);
    paintedAreaStorage_ = ramCopy(coverageBuffer, rect);
    auto sourceCopy = ramCopy(sourceBuffer, rect);
    if (!fits(layerCopy, width, height) || !fits(paintedAreaStorage_, width, height) ||
        !fits(sourceCopy, width, height)) {
        // Only 8-bit layers are healed; anything else is committed as cloned.
        cleanUp(layerCopy);
        cleanUp(sourceCopy);
        dropHealStorages();
        return true;
    }
    healStorage_ = KivStorage2::initWithSize(rect.size, std::nullopt, KivPixelFormat::RGBFloat);
    healStorage_->setName(QStringLiteral("Healing"));
    healStorage_->allocRAM();

    // Outside the painted area the correction is fixed at layer − source.
    for (int y = 0; y < height; ++y) {
        const uint8_t* l = layerCopy->data8() + std::size_t(y) * std::size_t(layerCopy->bytesPerRow());
        const uint8_t* s = sourceCopy->data8() + std::size_t(y) * std::size_t(sourceCopy->bytesPerRow());
        for (int x = 0; x < width; ++x) {
            float* v = channels(*healStorage_, x, y);
            // With layer 120 and source 100 an unpainted pixel holds +20, which later turns the
            // source into 120, the layer's own value. Painted pixels start at 0 and are left to
            // the solver, except on the rectangle's border, which it skips.
            const bool inside = painted(*paintedAreaStorage_, x, y);
            for (int c = 0; c < 3; ++c)
                v[c] = inside ? 0.0f : float(int(l[x * 4 + c]) - int(s[x * 4 + c]));
        }
    }
    // Only the differences are needed from here on, so the layer's copy is released before the
    // long solve.
    cleanUp(layerCopy);

    lastIterationCount_ = solveLaplace(*healStorage_, *paintedAreaStorage_);

    for (int y = 0; y < height; ++y) {
        uint8_t* s = sourceCopy->data8() + std::size_t(y) * std::size_t(sourceCopy->bytesPerRow());
        for (int x = 0; x < width; ++x) {
            const float* v = channels(*healStorage_, x, y);
            for (int c = 0; c < 3; ++c) {
                // Only the three colour channels are changed; the source keeps its alpha. A source
                // of 100 with a correction of 20.6 gives 120.6, stored as 121.
                const double healed = double(s[x * 4 + c]) + double(v[c]);
                // NaN clamps to 0 rather than reaching the cast.
                const double level = std::isnan(healed) ? 0.0 : std::clamp(healed, 0.0, 255.0);
                s[x * 4 + c] = uint8_t(std::lround(level));
            }
        }
    }
    dropHealStorages();
    sourceBuffer.applyRAMStorage(*sourceCopy, rect);
    cleanUp(sourceCopy);

    // The aux drawable and this one both have content over the rectangle, so both nodes are marked
    // dirty before the canvas is refreshed.
    for (const auto& holder : {aux, std::static_pointer_cast<KivDrawableMerger>(shared_from_this())})
        if (const auto node = holder->contentNode()) node->dirtyRect(rect);
    if (const auto full = document())
        if (const auto canvas = full->canvas()) canvas->refreshSynchronously();
    return true;
}

int KivHealDrawable::solveLaplace(KivStorage2& solution, const KivStorage2& mask) {
    const double area = double(solution.width()) * double(solution.height());
    // The over-relaxation factor nears 2 as the field grows, which large fields need to converge
    // quickly. For 100 × 100 pixels it is 2 − 1 / 16.55, about 1.94, and relaxation, a quarter of
    // it, is about 0.485.
    const double omega = 2.0 - 1.0 / (0.1575 * std::sqrt(area) + 0.8);
    const float relaxation = float(omega / 4.0);
    const float threshold = float(solution.width()) * ThresholdPerPixel * float(solution.height());
    int iterations = 0;
    while (iterations < MaxIterations) {
        const float sum = healLaplaceIterationSolution(solution, mask, relaxation);
        ++iterations;
        // The threshold scales with the area because the sum runs over the whole field. A NaN sum
        // fails this comparison, so the loop then ends at MaxIterations.
        if (sum < threshold) break;
    }
    return iterations;
}

float KivHealDrawable::healLaplaceIterationSolution(KivStorage2& solution, const KivStorage2& mask, float relaxation) {
    const std::size_t cores = std::size_t(std::max<int32_t>(1, KivStorageManager::sharedInstance().cpuCores()));
    float total = 0.0f;
    std::vector<float> partial(cores);
    // The second pass reads the values the first has just written, so the passes can't be merged
    // or run side by side.
    for (const int parity : {0, 1}) {
        // Each worker keeps its own sum; they are added up once all have finished.
        std::fill(partial.begin(), partial.end(), 0.0f);
        dispatchApply(cores, [&](std::size_t core) {
            partial[core] = doLaplaceCore(core, cores, solution, mask, relaxation, parity);
        });
        for (const float sum : partial) total += sum;
    }
    return total;
}

float KivHealDrawable::doLaplaceCore(std::size_t core, std::size_t cores, KivStorage2& solution,
                                     const KivStorage2& mask, float relaxation, int parity) {
    const int width = solution.width(), height = solution.height();
    const float r = relaxation;
    const std::size_t stride = std::size_t(solution.bytesPerRow()) / sizeof(float);
    double sum = 0.0;
    // Each worker relaxes one band of neighbouring rows, so the rows it reads stay in its own cache.
    const int first = int(std::size_t(height) * core / cores), last = int(std::size_t(height) * (core + 1) / cores);
    for (int y = first; y < last; ++y) {
        // The border rows have no neighbour on one side, so they stay fixed and the reads below
        // stay inside the field.
        if (y == 0 || y == height - 1) continue;
        float* row = channels(solution, 0, y);
        const uint8_t* paintedRow = mask.data8() + std::size_t(y) * std::size_t(mask.bytesPerRow());
        // Starts at the first x where x + y has the wanted parity: row 3 in pass 0 starts at x =
        // 1. The four neighbours read below are of the other parity, so no worker writes them
        // during this pass.
        for (int x = (parity + y) % 2; x < width; x += 2) {
            if (x == 0 || x == width - 1 || paintedRow[std::size_t(x) * 4 + 3] == 0) continue;
            float* v = row + std::size_t(x) * 3;
            for (int c = 0; c < 3; ++c) {
                const float neighbours = v[c - 3] + v[c + 3] + v[std::ptrdiff_t(c) - std::ptrdiff_t(stride)] + v[c + stride];
                // delta is the over-relaxation factor times the distance from the neighbours'
                // mean. With r = 0.485, a value of 0 among neighbours of 10 gives −19.4 and so
                // moves to 19.4, past the mean on purpose.
                const float delta = 4.0f * r * v[c] - r * neighbours;
                v[c] -= delta;
                sum += double(delta) * double(delta);
            }
        }
    }
    return float(sum);
}
