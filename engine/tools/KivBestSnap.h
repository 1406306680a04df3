#pragma once

#include "platform/CGSize.h"

#include <cstddef>
#include <optional>
#include <vector>

// Picks, among handles that were each offered to the guidelines, the one whose
// snap wins: per handle the distance to the guide on each axis (the largest
// double where none is in reach). A handle snapping on both axes is preferred
// to one snapping on a single axis unless its nearer axis is at least 0.51
// farther; among equals the shorter distance wins, the earlier handle on a tie.
// The move, crop, free transform and selection tools all choose this way.
class KivBestSnap {
public:
    // The index of the winning handle; none when no handle has a guide in reach.
    static std::optional<std::size_t> bestIndex(const std::vector<CGSize>& distances);
};
