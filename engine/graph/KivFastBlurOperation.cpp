/*
 * Blurs an alpha channel in place of a Gaussian by running three box passes, each over rows and
 * then columns, on several cores. The rect methods tell how far the blur reaches, and processCPU
 * does the work: lock, prepare the rows, run the passes, colour the result. The last column pass
 * also applies hardness and inversion.
 */
#include "engine/graph/KivFastBlurOperation.h"

#include "engine/graph/KivEffectAlphaPixels.h"
#include "engine/graph/KivParameterKey.h"
#include "engine/graph/KivThreeBoxBlur.h"
#include "engine/storage/KivStorage2.h"
#include "engine/storage/KivStorageManager.h"
#include "platform/Dispatch.h"

#include <algorithm>
#include <cmath>
#include <functional>

namespace {

const QString kHardness = QStringLiteral("hardness");
const QString kPosition = QStringLiteral("position");
const QString kSourceOffset = QStringLiteral("sourceOffset");

}  // namespace

// Grows by whole pixels, so radius 2.5 gives a margin of 3. The offset is subtracted here and
// added in sourceRectFromRect, as the two map in opposite directions.
CGRect KivFastBlurOperation::destRectFromRect(CGRect rect) const {
    const double margin = std::ceil(parameter(KivParameterKey::radius).doubleValue());
    CGRect grown = CGRectInset(rect, -margin, -margin);
    if (hasParameter(kSourceOffset)) {
        const CGPoint offset = parameter(kSourceOffset).pointValue();
        grown = CGRectOffset(grown, -offset.x, -offset.y);
    }
    return grown;
}

CGRect KivFastBlurOperation::sourceRectFromRect(CGRect rect, int) const {
    const double radius = parameter(KivParameterKey::radius).doubleValue();
    CGRect grown = CGRectInset(rect, -radius, -radius);
    if (hasParameter(kSourceOffset)) {
        const CGPoint offset = parameter(kSourceOffset).pointValue();
        // Rounded to whole pixels, so the source moves without resampling: an offset of 2.6 shifts
        // it by 3.
        grown = CGRectOffset(grown, double(std::lround(offset.x)), double(std::lround(offset.y)));
    }
    return grown;
}

// Leaves "sourceOffset" out, unlike the other two rects: only the blur margin counts here.
CGRect KivFastBlurOperation::processingRectFromRect(CGRect rect, int) const {
    const double margin = std::ceil(parameter(KivParameterKey::radius).doubleValue());
    return CGRectInset(rect, -margin, -margin);
}

std::array<int, 3> KivFastBlurOperation::getBlurBoxes(int radius) { return KivThreeBoxBlur::boxesForRadius(radius); }

void KivFastBlurOperation::processCPU() {
    // Cleared first, so that a failure of an earlier run is not reported after a good one.
    error_ = Error();
    const auto pixels = KivEffectAlphaPixels::lock(inputStorage1().get(), outputStorage().get(), &error_);
    if (!pixels) return;
    contentBounds_ = inputStorage1()->contentBounds();
    const KivThreeBoxBlur::Area area{0, 0, pixels->width(), pixels->height()};
    // At least 1, because the band width below divides by it.
    const int cores = std::max(1, KivStorageManager::sharedInstance().cpuCores());
    // Shares the rows of the full height among the cores; the callback must touch only its own
    // row, since others run at the same time.
    const auto onRows = [&](const std::function<void(int)>& row) {
        dispatchApply(std::size_t(cores), [&](std::size_t core) { forEachRowOfCore(int(core), cores, area.y1, row); });
    };
    onRows([&](int y) { KivThreeBoxBlur::prepare(*pixels, {0, y, area.x1, y + 1}); });

    const double levelRadius = value(parameter(KivParameterKey::radius).doubleValue(), mipmapLevelOfInputStorage());
    // Rounded up after scaling to the input's level, so 2.3 becomes 3. The upper bound keeps the
    // conversion to int in range.
    const auto boxes = getBlurBoxes(int(std::ceil(std::clamp(levelRadius, 0.0, double(1 << 20)))));
    KivThreeBoxBlur::Finish finish;
    finish.invert = parameter(kPosition).intValue() == 2;
    // Hardness is clamped to 0 … 1 before it is reversed: 0.25 gives 0.75, and anything above 1
    // gives 0.
    finish.smoothness = 1.0 - std::clamp(parameter(kHardness).doubleValue(), 0.0, 1.0);

    // Rows go to the cores in turn; columns in contiguous bands, so that each
    // core walks its band row by row through memory.
    const int band = (area.x1 + cores - 1) / cores;
    for (std::size_t k = 0; k < boxes.size(); ++k) {
        const int w = boxes[k];
        onRows([&](int y) { KivThreeBoxBlur::horizontalRow(*pixels, area, y, w); });
        // A separate dispatch, because a column crosses rows that different cores have blurred.
        // With 10 columns and 4 cores the band is 3, giving 0–3, 3–6, 6–9 and 9–10, ends excluded.
        dispatchApply(std::size_t(cores), [&](std::size_t core) {
            const int x0 = int(core) * band, x1 = std::min(area.x1, x0 + band);
            // Only the last pass gets the finish; applied earlier, the hardened or inverted alpha
            // would be blurred again.
            KivThreeBoxBlur::verticalColumns(*pixels, area, x0, x1, w, k + 1 == boxes.size() ? &finish : nullptr);
        });
    }
    onRows([&](int y) { pixels->colorRows(y, y + 1, 0, 0, 200); });
}
