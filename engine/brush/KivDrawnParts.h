#pragma once

#include "platform/CGRect.h"

#include <optional>
#include <vector>

// Where a drawable's tiles were drawn into since they were last emptied: for
// each tile drawn into (its untrimmed rectangle in document space), the part of
// it drawn, in document space, and within that part, band by band of rows,
// what was drawn there. A commit merges, and then empties, only those parts.
// Unknown (known() false) until a drawable that notes every draw takes it up
// with start(); forget() makes it unknown again.
class KivDrawnParts {
public:
    // The height of a band of a tile's rows that rowsIn answers apart.
    static constexpr int kBandRows = 16;

    // Known and empty: the tiles are clear.
    void start();
    void forget();
    bool known() const { return known_; }
    bool empty() const { return parts_.empty(); }
    // Notes a draw within `drawn` into the tile whose untrimmed rectangle is `tile`.
    void note(CGRect tile, CGRect drawn);
    // The tile whose untrimmed rectangle is `tile` was emptied.
    void emptied(CGRect tile);
    // The part drawn of the tile whose untrimmed rectangle is `tile` (any tile
    // of any grid lying over the same document), in that tile's own pixels
    // (origin its top-left corner), whole pixels; null when nothing was drawn
    // there. Meaningless unless known().
    CGRect pixelsIn(CGRect tile) const;
    // The same part as rectangles, one for each band of rows drawn into,
    // holding every pixel drawn there: along a curve they leave out most of
    // what pixelsIn's one rectangle takes in. Empty when nothing was drawn.
    std::vector<CGRect> rowsIn(CGRect tile) const;

private:
    struct Part {
        CGRect tile;
        CGRect drawn;
        // For each band of kBandRows rows from the tile's top, the part drawn
        // there; null where nothing was.
        std::vector<CGRect> bands;
    };
    std::vector<Part> parts_;
    bool known_ = false;
};
