#include "engine/storage/KivContentScan.h"

#include "engine/storage/KivPixelFormat.h"
#include "engine/storage/KivStorage2.h"
#include "engine/storage/KivStorage2Lock.h"

#include <algorithm>

namespace {

// A row of one-byte alphas `step` bytes apart (`alphas` at the first pixel's):
// the first pixel of [from, to) whose alpha is above the threshold, or `to`.
// Pixels of four bytes are tested thirty-two at a time with no branch, which
// the compiler turns into vector steps: most of a painted tile's rows hold no
// content at all, or only a short run of it.
int32_t firstAbove(const uint8_t* alphas, int64_t step, int32_t from, int32_t to, int threshold) {
    constexpr int32_t kGroup = 32;
    int32_t x = from;
    if (step == 4)
        for (; x + kGroup <= to; x += kGroup) {
            const uint8_t* group = alphas + int64_t(x) * 4;
            int above = 0;
            for (int32_t i = 0; i < kGroup; ++i) above |= int(group[i * 4] > threshold);
            if (above) break;
        }
    for (; x < to; ++x)
        if (alphas[int64_t(x) * step] > threshold) return x;
    return to;
}

// The last pixel of [from, to) whose alpha is above the threshold, or from - 1.
int32_t lastAbove(const uint8_t* alphas, int64_t step, int32_t from, int32_t to, int threshold) {
    constexpr int32_t kGroup = 32;
    int32_t x = to;
    if (step == 4)
        for (; x - kGroup >= from; x -= kGroup) {
            const uint8_t* group = alphas + int64_t(x - kGroup) * 4;
            int above = 0;
            for (int32_t i = 0; i < kGroup; ++i) above |= int(group[i * 4] > threshold);
            if (above) break;
        }
    for (; x > from; --x)
        if (alphas[int64_t(x - 1) * step] > threshold) return x - 1;
    return from - 1;
}

}  // namespace

CGRect KivContentScan::boundsOfAlphasAbove(const uint8_t* alphas, int64_t bytesPerRow, int64_t step, int32_t left,
                                           int32_t top, int32_t right, int32_t bottom, int threshold) {
    if (left >= right || top >= bottom) return CGRectNull;
    const auto rowAt = [&](int32_t y) { return alphas + int64_t(y) * bytesPerRow; };
    int32_t first = top;
    while (first < bottom && firstAbove(rowAt(first), step, left, right, threshold) == right) ++first;
    if (first >= bottom) return CGRectNull;
    int32_t last = bottom - 1;
    while (last > first && firstAbove(rowAt(last), step, left, right, threshold) == right) --last;
    // Row by row, as the pixels lie: each row is only searched beyond the
    // columns the rows above already reached.
    int32_t from = right, to = left - 1;
    for (int32_t y = first; y <= last; ++y) {
        const uint8_t* row = rowAt(y);
        if (from > left) from = std::min(from, firstAbove(row, step, left, from, threshold));
        if (to < right - 1) to = std::max(to, lastAbove(row, step, std::max(to + 1, left), right, threshold));
    }
    return CGRectMake(from, first, to - from + 1, last - first + 1);
}

std::optional<CGRect> KivContentScan::contentBoundsIn(KivStorage2& storage, CGRect area) {
    const CGRect inside = CGRectIntersection(CGRectIntegral(area), CGRectMake(0, 0, storage.width(), storage.height()));
    if (storage.isCleanedUp() || CGRectIsNull(inside) || CGRectIsEmpty(inside)) return CGRectNull;
    if (const auto& plain = storage.plainColor()) return plain->alpha() > 0.0 ? inside : CGRectNull;
    const int64_t format = storage.format();
    if (!storage.data8() || storage.isSwapped() ||
        (format != KivPixelFormat::RGBA8 && format != KivPixelFormat::OneComponent8))
        return std::nullopt;
    const auto lock = KivStorage2Lock::unlessLocked(storage, KivStorage2Lock::Access::Read);
    return boundsOfAlphasAbove(storage.data8() + (format == KivPixelFormat::RGBA8 ? 3 : 0), storage.bytesPerRow(),
                               storage.bytesPerPixel(), int32_t(inside.origin.x), int32_t(inside.origin.y),
                               int32_t(CGRectGetMaxX(inside)), int32_t(CGRectGetMaxY(inside)), 0);
}
