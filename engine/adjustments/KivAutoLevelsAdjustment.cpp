/*
 * Fills one table per channel that sends the channel's own extremes to 0 and 255.
 */
#include "engine/adjustments/KivAutoLevelsAdjustment.h"

#include <algorithm>

void KivAutoLevelsAdjustment::prepareWithStatistics(const Statistics& statistics) {
    // One grey over the whole area: nothing to stretch.
    const bool flat = std::min({statistics.low[0], statistics.low[1], statistics.low[2]}) ==
                      std::max({statistics.high[0], statistics.high[1], statistics.high[2]});
    // In a coloured area, a channel holding a single value keeps it, since stretched returns its
    // input for equal ends.
    for (std::size_t c = 0; c < 3; ++c)
        for (int v = 0; v < 256; ++v)
            tables_[c][std::size_t(v)] = flat ? uint8_t(v) : stretched(v, statistics.low[c], statistics.high[c], 0, 255);
}
