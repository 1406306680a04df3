#pragma once

#include "platform/CGRect.h"

#include <cstdint>

class KivLoadContentMerger;

// Which side of the selection a clear empties.
enum class KivSelectionClear {
    Inside,   // the selected pixels ("Clear", "Cut")
    Outside,  // everything the selection does not cover (cropping to it)
};

// Empties the layer's pixels on one side of the selection mask, partly where
// the mask is soft: a pixel keeps the share of its alpha that the cleared side
// leaves it. Where the mask has no pixels nothing is selected; without a mask
// nothing is selected anywhere. The layer keeps its rectangle. Only RGBA
// layers are changed; the caller records the undo step first.
void clearLayerWithSelection(KivLoadContentMerger& layer, KivLoadContentMerger* mask, KivSelectionClear side);

// Lays the opaque colour (8-bit R, G, B) over the layer's pixels inside the
// rectangle, at the opacity the selection covers (everywhere without a mask),
// blending normally. The caller records the undo step first.
void fillLayerWithSelection(KivLoadContentMerger& layer, KivLoadContentMerger* mask, const uint8_t (&rgb)[3],
                            CGRect limit);
