/*
 * Chooses the winning handle in one pass, comparing a key made from each handle's nearer axis and
 * then the snap distance.
 */
#include "engine/tools/KivBestSnap.h"

#include <algorithm>
#include <cmath>
#include <limits>

std::optional<std::size_t> KivBestSnap::bestIndex(const std::vector<CGSize>& distances) {
    constexpr double kNone = std::numeric_limits<double>::max();
    std::optional<std::size_t> best;
    double bestKey = kNone;
    double bestDistance = kNone;
    bool bestBoth = false;
    for (std::size_t i = 0; i < distances.size(); ++i) {
        const double dX = distances[i].width;
        const double dY = distances[i].height;
        const bool onX = dX < kNone;
        const bool onY = dY < kNone;
        if (!onX && !onY) continue;
        const bool both = onX && onY;
        const double m = std::min(dX, dY);
        // The deduction favours handles that snap on both axes: after a single-axis handle at 0.3,
        // one at 0.7 and 0.9 gets the key 0.19 and wins.
        const double key = both ? m - 0.51 : m;
        // An axis without a guide holds the largest double, so its square must stay out of the
        // sum.
        const double distance = both ? std::sqrt(dX * dX + dY * dY) : m;
        if (key > bestKey) continue;
        if (!both && bestBoth) {
            bestKey = key;
        } else if ((both && !bestBoth) || distance < bestDistance) {
            best = i;
            bestKey = key;
            bestDistance = distance;
            bestBoth = both;
        } else {
            bestKey = key;
        }
    }
    return best;
}
