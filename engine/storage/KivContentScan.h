#pragma once

#include "platform/CGRect.h"

#include <cstdint>
#include <optional>

class KivStorage2;

// Finds where pixels show by reading their one-byte alphas row by row: the
// content bounds of a whole buffer, or of an area of one, as a commit that
// changed only that area needs them.
class KivContentScan {
public:
    // The bounds of the pixels of [left, right) x [top, bottom) whose alpha is
    // above the threshold; null where none is. `alphas` is the first pixel's
    // alpha, `step` the bytes from one pixel to the next.
    static CGRect boundsOfAlphasAbove(const uint8_t* alphas, int64_t bytesPerRow, int64_t step, int32_t left,
                                      int32_t top, int32_t right, int32_t bottom, int threshold);
    // The bounds of the content (as KivStorage2::contentBounds finds it) among
    // the buffer's pixels within the area alone (clipped to the buffer, whole
    // pixels), in the buffer's pixels; null where nothing shows there. Reads
    // only the area's pixels and marks nothing. None where the pixels are not
    // in RAM (a texture, a swap file) or have no one-byte alpha.
    static std::optional<CGRect> contentBoundsIn(KivStorage2& storage, CGRect area);
};
