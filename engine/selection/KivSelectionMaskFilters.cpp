// The inversion of the mask; the blur and the distance passes have files of
// their own beside it.
#include "engine/selection/KivSelectionMaskFilters.h"

#include "engine/selection/KivSelectionMaskBlocks.h"
#include "platform/Dispatch.h"

#include <utility>

namespace kivmask {
namespace {

// Band k of n over [0, count): its first index and the one after its last.
std::pair<int32_t, int32_t> band(int32_t count, int32_t bands, int32_t k) {
    return {static_cast<int32_t>(int64_t(count) * k / bands), static_cast<int32_t>(int64_t(count) * (k + 1) / bands)};
}

// Runs body(first, end) on the bands of [0, count), one per core, over the worker pool.
template <class Body>
void onBands(int32_t count, const Body& body) {
    if (count <= 0) return;
    const int32_t bands = bandCount(count);
    if (bands == 1) {
        body(0, count);
        return;
    }
    dispatchApply(static_cast<std::size_t>(bands), [&](std::size_t k) {
        const auto [first, end] = band(count, bands, static_cast<int32_t>(k));
        body(first, end);
    });
}

}  // namespace
}  // namespace kivmask

void KivInvertMask(const KivMaskPlane& plane) {
    using namespace kivmask;
    if (!plane.data || plane.width <= 0 || plane.height <= 0) return;
    onBands(plane.height, [&](int32_t y0, int32_t y1) {
        for (int32_t y = y0; y < y1; ++y)
            for (uint8_t *p = plane.row(y), *end = p + plane.width; p < end; ++p) *p = static_cast<uint8_t>(255 - *p);
    });
}
