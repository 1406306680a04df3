#pragma once

#include "engine/graph/KivDabRasterizer.h"

#include <cstddef>
#include <memory>
#include <vector>

class KivStorage2;

// The dabs of one drawing call on the CPU, gathered tile by tile and laid at
// once: every tile is brought into RAM once for the whole call, and the work is
// cut into bands of rows of one tile, each band laying its tile's dabs in the
// order they were added. Bands share no pixel, so they run on the worker pool
// when there is enough work to pay for waking it; a call of a few small dabs is
// laid on the calling thread. Main thread only.
class KivDabBatch {
public:
    // Rows of one tile laid by one worker at a time.
    static constexpr int kRowsPerBand = 32;
    // Pixels (summed over the dabs' boxes) below which the calling thread lays everything.
    static constexpr double kPixelsForWorkers = 64.0 * 1024.0;

    // Queues the dab for the tile; `planes` (the tip, the pattern) stay alive until laid.
    void add(const std::shared_ptr<KivStorage2>& tile, const KivDabRasterizer::Dab& dab,
             std::vector<std::shared_ptr<KivStorage2>> planes);
    bool empty() const { return tiles_.empty(); }
    // Lays every queued dab and empties the batch.
    void lay();

private:
    struct TileDabs {
        std::shared_ptr<KivStorage2> tile;
        std::vector<KivDabRasterizer::Dab> dabs;
    };
    std::vector<TileDabs> tiles_;
    std::vector<std::shared_ptr<KivStorage2>> planes_;
    double pixels_ = 0;
};
