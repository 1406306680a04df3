/*
 * Builds a table per channel from one shared linear map, by finding where that map sends the
 * channel's own extremes and stretching the channel between those two targets.
 */
#include "engine/adjustments/KivAutoContrastAdjustment.h"

#include <algorithm>
#include <cmath>

void KivAutoContrastAdjustment::prepareWithStatistics(const Statistics& statistics) {
    const int low = std::min({statistics.low[0], statistics.low[1], statistics.low[2]});
    const int high = std::max({statistics.high[0], statistics.high[1], statistics.high[2]});
    for (std::size_t c = 0; c < 3; ++c) {
        // With 50 to 200 overall and a channel spanning 50 to 150, its targets are 0 and 255 - 50
        // × 255 / 150 = 170, so its byte 100 becomes 85, as on the common map.
        const float range = float(high - low);
        // The channel's own ends on the common map, in single precision.
        const float targetLow =
            range > 0 ? std::round(std::clamp(float(statistics.low[c] - low) * 255.0f / range, 0.0f, 255.0f)) : 0.0f;
        const float targetHigh =
            range > 0 ? std::round(std::clamp(255.0f - float(high - statistics.high[c]) * 255.0f / range, 0.0f, 255.0f))
                      : 255.0f;
        for (int v = 0; v < 256; ++v)
            tables_[c][std::size_t(v)] = range > 0 ? stretched(v, statistics.low[c], statistics.high[c], targetLow, targetHigh)
                                                   : uint8_t(v);
    }
}
