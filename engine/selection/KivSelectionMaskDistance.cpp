// The distance passes of the mask (expand, contract, border, smooth): an
// exact Euclidean distance transform over the blocks near the selection's edge.
#include "engine/selection/KivSelectionMaskFilters.h"

#include "engine/selection/KivSelectionMaskBlocks.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <type_traits>
#include <vector>

namespace kivmask {
namespace {

// A window of the plane: columns [x0, x0 + width), rows [y0, y0 + height).
struct Window {
    int32_t x0 = 0, y0 = 0, width = 0, height = 0;
};

// The first phase of the exact Euclidean distance transform (Meijster) over a
// window: the distance of every pixel to the nearest feature pixel in its own
// column, capped, by a sweep down and a sweep up, into `field` (the window's
// width by its height, rows `stride` apart). Features are the selected pixels or, with
// `toUnselected`, the unselected ones and everything beyond the plane. Beyond
// the window's top and bottom, where they are not the plane's, lie no features:
// the rows read from the field are at least the cap away from them.
//
// The window is swept 32 columns at a time, each sweep carrying its columns'
// running distances down (and then up) the rows in vector lanes, in 16 bits
// (the cap and one more fit in them).
__attribute__((target_clones("arch=x86-64-v4", "arch=x86-64-v3", "default"))) void columnDistances(
    const KivMaskPlane& plane, const Window& window, bool toUnselected, uint16_t cap, uint16_t* field, int64_t stride) {
    constexpr int32_t kLanes = 32;
    const auto beyond = [&](bool planeEdge) { return planeEdge && toUnselected ? uint16_t(0) : cap; };
    const uint16_t above = beyond(window.y0 == 0);
    const uint16_t below = beyond(window.y0 + window.height == plane.height);
    const uint8_t unselected = toUnselected ? 1 : 0;
    // Columns [x0, x0 + count); inlined with the whole chunk's constant count,
    // and once more for the rest.
    const auto sweep = [&](int32_t x0, auto count) {
        uint16_t running[kLanes];
        for (int32_t x = 0; x < count; ++x) running[x] = above;
        for (int32_t y = 0; y < window.height; ++y) {
            const uint8_t* row = plane.row(window.y0 + y) + window.x0 + x0;
            uint16_t* out = field + y * stride + x0;
            for (int32_t x = 0; x < count; ++x) {
                const bool feature = ((row[x] >> 7) ^ unselected) != 0;
                running[x] = feature ? uint16_t(0) : std::min(static_cast<uint16_t>(running[x] + 1), cap);
                out[x] = running[x];
            }
        }
        for (int32_t x = 0; x < count; ++x) running[x] = below;
        for (int32_t y = window.height - 1; y >= 0; --y) {
            uint16_t* out = field + y * stride + x0;
            for (int32_t x = 0; x < count; ++x) {
                running[x] = std::min(out[x], std::min(static_cast<uint16_t>(running[x] + 1), cap));
                out[x] = running[x];
            }
        }
    };
    int32_t x0 = 0;
    for (; x0 + kLanes <= window.width; x0 += kLanes) sweep(x0, std::integral_constant<int32_t, kLanes>());
    if (x0 < window.width) sweep(x0, window.width - x0);
}

// The second phase along one row of a window (Felzenszwalb and Huttenlocher's
// lower envelope of parabolas): the distance of the row's pixels in columns
// [from, to) of the window to the nearest feature anywhere, into `distance`.
// `g` is the row of column distances, `width` long; with `leftBeyond` or
// `rightBeyond` the column just beyond that side of the window (the plane's
// edge) is a feature too. Columns beyond the window are further than the cap.
//
// Only the columns that can be nearest to some other pixel take part: one at
// the cap is at the cap from everywhere, and inside a run of columns with a
// feature on the row itself only the run's two ends can be nearest to a pixel
// outside the run. Every pixel also weighs its own column, so the pixels the
// left-out columns were nearest to get the same distances as with all of them.
// All sums are whole numbers, so the result does not depend on which sites of
// equal distance the envelope keeps.
struct RowScratch {
    std::vector<int32_t> sites;
    std::vector<int64_t> heights;
    std::vector<double> bounds;
};

void rowDistances(const uint16_t* g, int32_t width, uint16_t cap, bool leftBeyond, bool rightBeyond, int32_t from,
                  int32_t to, RowScratch& scratch, uint32_t* squared) {
    const int32_t w = width;
    const uint32_t capSquared = uint32_t(cap) * cap;
    const int32_t count = to - from;
    // A row with no feature within reach of its columns is at the cap throughout.
    if (!leftBeyond && !rightBeyond && std::all_of(g, g + w, [&](uint16_t v) { return v == cap; })) {
        std::fill(squared, squared + count, capSquared);
        return;
    }
    scratch.sites.resize(static_cast<size_t>(w) + 2);
    scratch.heights.resize(static_cast<size_t>(w) + 2);
    scratch.bounds.resize(static_cast<size_t>(w) + 3);
    int32_t* v = scratch.sites.data();
    int64_t* f = scratch.heights.data();  // the site's height plus its column squared
    double* z = scratch.bounds.data();
    int32_t k = -1;
    const auto push = [&](int32_t q, int64_t height) {
        const int64_t fq = height + int64_t(q) * q;
        if (k < 0) {
            k = 0;
            v[0] = q;
            f[0] = fq;
            z[0] = -std::numeric_limits<double>::infinity();
            z[1] = std::numeric_limits<double>::infinity();
            return;
        }
        double s = 0;
        for (;;) {
            s = double(fq - f[k]) / (2.0 * double(q - v[k]));
            // z[0] is minus infinity, so the search ends at the first parabola at the latest.
            if (s > z[k]) break;
            --k;
        }
        ++k;
        v[k] = q;
        f[k] = fq;
        z[k] = s;
        z[k + 1] = std::numeric_limits<double>::infinity();
    };
    // Sites -1 and w (features beyond the plane when asked for) have height 0.
    if (leftBeyond) push(-1, 0);
    for (int32_t q = 0; q < w; ++q) {
        const uint16_t value = g[q];
        if (value >= cap) continue;
        if (value == 0 && q > 0 && q + 1 < w && g[q - 1] == 0 && g[q + 1] == 0) continue;
        push(q, int64_t(value) * value);
    }
    if (rightBeyond) push(w, 0);
    if (k < 0) {
        std::fill(squared, squared + count, capSquared);
        return;
    }
    int32_t j = 0;
    for (int32_t q = from; q < to; ++q) {
        while (z[j + 1] < double(q)) ++j;
        const int64_t dq = q - v[j];
        const int64_t own = int64_t(g[q]) * g[q];
        squared[q - from] =
            static_cast<uint32_t>(std::min({dq * dq + (f[j] - int64_t(v[j]) * v[j]), own, int64_t(capSquared)}));
    }
}

// The caps up to which the rows are measured by looking at every column within
// the cap of each pixel: the sums stay within 16 bits (twice 127² is below
// 2¹⁵), and the loops run in vector lanes.
constexpr uint16_t kNearCap = 127;

// The least of dx² + column[x + dx] for |dx| up to the cap, and the cap squared,
// for `count` pixels; a few dozen pixels at a time, held in vector registers.
__attribute__((target_clones("arch=x86-64-v4", "arch=x86-64-v3", "default"))) void nearestOfColumns(
    const int16_t* column, int32_t count, int32_t cap, int16_t capSquared, uint32_t* squared) {
    constexpr int32_t kChunk = 64;
    // Inlined with a whole chunk's constant length, and once more for the rest.
    const auto nearest = [&](const int16_t* centre, int32_t n, uint32_t* out) {
        int16_t best[kChunk];
        for (int32_t x = 0; x < n; ++x) best[x] = centre[x];
        for (int32_t dx = 1; dx <= cap; ++dx) {
            const auto step = static_cast<int16_t>(dx * dx);
            for (int32_t x = 0; x < n; ++x)
                best[x] = std::min(best[x], static_cast<int16_t>(step + std::min(centre[x - dx], centre[x + dx])));
        }
        for (int32_t x = 0; x < n; ++x) out[x] = static_cast<uint32_t>(std::min(best[x], capSquared));
    };
    int32_t start = 0;
    for (; start + kChunk <= count; start += kChunk) nearest(column + start, kChunk, squared + start);
    if (start < count) nearest(column + start, count - start, squared + start);
}

// The same distances as `rowDistances` for a cap up to `kNearCap`, by the
// least of dx² + g(x + dx)² over every dx within the cap.
void nearRowDistances(const uint16_t* g, int32_t width, uint16_t cap, bool leftBeyond, bool rightBeyond,
                      int32_t from, int32_t to, std::vector<int16_t>& scratch, uint32_t* squared) {
    const int32_t count = to - from;
    const auto capSquared = static_cast<int16_t>(cap * cap);
    // The squared column distances of columns from − cap to to + cap; beyond the
    // plane, where it is a feature, every column is one (the nearest is the
    // column just beyond the edge), and beyond the window the cap.
    scratch.resize(static_cast<size_t>(count + 2 * cap));
    int16_t* column = scratch.data();
    const int32_t first = from - cap, end = to + cap;
    const int32_t inFirst = std::max(first, 0), inEnd = std::min(end, width);
    std::fill(column, column + (inFirst - first), leftBeyond ? int16_t(0) : capSquared);
    for (int32_t x = inFirst; x < inEnd; ++x) column[x - first] = static_cast<int16_t>(g[x] * g[x]);
    std::fill(column + (inEnd - first), column + (end - first), rightBeyond ? int16_t(0) : capSquared);
    nearestOfColumns(column + cap, count, cap, capSquared, squared);
}

// Which of the two distances a block of a distance pass measures.
constexpr uint8_t kToSelected = 1;
constexpr uint8_t kToUnselected = 2;

// The column distances to one side of the edge (`toUnselected` or not) of every
// pixel that the rows of the blocks marked `side` in `measured` read: down the
// columns within the reach of those blocks, over their rows. The field holds
// the blocks that rows read, each packed on its own; the sweeps down a column
// of blocks run in a window of their own, widened by the cap, and only the
// blocks read are kept. Runs of blocks down a column whose widenings meet are
// swept as one.
struct ColumnField {
    std::vector<int32_t> places;  // each block's place in `values`, or −1 where no row reads it
    std::unique_ptr<uint16_t[]> values;
    int32_t size = 32, columns = 0;

    uint16_t* block(int32_t bx, int32_t by) const {
        return values.get() +
               static_cast<int64_t>(places[static_cast<size_t>(by) * static_cast<size_t>(columns) +
                                          static_cast<size_t>(bx)]) *
                   size * size;
    }
    // Copies columns [from, to) of row y into `out`.
    void gather(int32_t y, int32_t from, int32_t to, uint16_t* out) const {
        const int32_t by = y / size;
        const int64_t rowOffset = static_cast<int64_t>(y - by * size) * size;
        for (int32_t x = from; x < to;) {
            const int32_t bx = x / size, end = std::min(to, (bx + 1) * size);
            std::memcpy(out + (x - from), block(bx, by) + rowOffset + (x - bx * size),
                        static_cast<size_t>(end - x) * sizeof(uint16_t));
            x = end;
        }
    }
};

// Both sides' fields, each for the blocks marked with it in `measured`, in one
// round over the worker pool; a side no block measures gets no field.
void columnFields(const KivMaskPlane& plane, const BlockGrid& grid, const std::vector<uint8_t>& measured,
                  uint16_t cap, ColumnField& toSelected, ColumnField& toUnselected) {
    const int32_t k = grid.reachBlocks;
    ColumnField* const fields[2] = {&toSelected, &toUnselected};
    bool wanted[2] = {false, false};
    for (int32_t f = 0; f < 2; ++f) {
        const uint8_t side = f == 0 ? kToSelected : kToUnselected;
        ColumnField& field = *fields[f];
        field.size = grid.size;
        field.columns = grid.columns;
        field.places.assign(measured.size(), -1);
        for (int32_t by = 0; by < grid.rows; ++by)
            for (int32_t bx = 0; bx < grid.columns; ++bx)
                if (measured[grid.at(bx, by)] & side)
                    for (int32_t j = std::max(0, bx - k); j <= std::min(grid.columns - 1, bx + k); ++j)
                        field.places[grid.at(j, by)] = 0;
        int32_t count = 0;
        for (int32_t& place : field.places)
            if (place == 0) place = count++;
        wanted[f] = count > 0;
        if (wanted[f])
            field.values.reset(new uint16_t[static_cast<size_t>(count) * static_cast<size_t>(grid.size * grid.size)]);
    }
    onEach(2 * grid.columns, [&](int32_t item) {
        const int32_t f = item / grid.columns, bx = item % grid.columns;
        if (!wanted[f]) return;
        ColumnField& field = *fields[f];
        const auto read = [&](int32_t by) { return field.places[grid.at(bx, by)] >= 0; };
        Room<uint16_t> room;
        int32_t start = -1, end = -1;
        const auto measure = [&] {
            if (start < 0) return;
            Window window;
            window.x0 = grid.x0(bx);
            window.y0 = std::max(0, start - cap);
            window.width = grid.x1(bx) - window.x0;
            window.height = std::min(plane.height, end + cap) - window.y0;
            uint16_t* swept = room.hold(static_cast<size_t>(window.height) * static_cast<size_t>(grid.size));
            columnDistances(plane, window, f == 1, cap, swept, grid.size);
            for (int32_t by = start / grid.size; by * grid.size < end; ++by)
                if (read(by))
                    std::memcpy(field.block(bx, by), swept + static_cast<int64_t>(grid.y0(by) - window.y0) * grid.size,
                                static_cast<size_t>(grid.y1(by) - grid.y0(by)) * static_cast<size_t>(grid.size) *
                                    sizeof(uint16_t));
        };
        forRuns(grid.rows, read, [&](int32_t b0, int32_t b1) {
            const int32_t y0 = grid.y0(b0), y1 = grid.y1(b1 - 1);
            if (start >= 0 && y0 - cap <= end + cap) {
                end = y1;
                return;
            }
            measure();
            start = y0;
            end = y1;
        });
        measure();
    });
}

// What one row of blocks of a distance pass keeps while it measures its rows.
struct DistanceScratch {
    Room<uint16_t> columns;  // the column distances of a run and the cap around it
    Room<uint32_t> toSelectedRow, toUnselectedRow;
    RowScratch row;
    std::vector<int16_t> near;
};

// Settles more blocks of a distance pass from the blocks around them: for each
// block to be computed, bounds on how far its pixels are from the nearest
// pixel of each side of the edge, from the blocks within the reach that hold
// some of that side (the least distance) or only that side (the greatest),
// and from the mask's border where beyond it counts as unselected. A block
// whose pixels all lie within the full distance of the side it is measured
// from is filled, and so is one whose pixels all lie past the rim. Blocks
// reaching further than kBoundBlocks are left as they are.
constexpr int32_t kBoundBlocks = 12;

void settleByBounds(const BlockGrid& grid, BlockPlan& plan, KivMaskDistance position, double radius) {
    const int32_t k = grid.reachBlocks;
    if (k > kBoundBlocks) return;
    const double full = position == KivMaskDistance::Centre ? radius / 2 : radius;
    const double fullSquared = full * full, pastSquared = (full + 1) * (full + 1);
    const int64_t s = grid.size;
    const auto lower = [&](int32_t d) { return d == 0 ? int64_t(0) : (std::abs(int64_t(d)) - 1) * s + 1; };
    const auto upper = [&](int32_t d) { return std::abs(int64_t(d)) * s; };
    for (int32_t by = 0; by < grid.rows; ++by)
        for (int32_t bx = 0; bx < grid.columns; ++bx) {
            const size_t b = grid.at(bx, by);
            if (plan.fills[b] != kComputeBlock) continue;
            const BlockRange& own = plan.ranges[b];
            // Squared bounds to the selected and to the unselected pixels.
            int64_t nearSelected = INT64_MAX, farSelected = INT64_MAX;
            int64_t nearUnselected = INT64_MAX, farUnselected = INT64_MAX;
            const int64_t x0 = grid.x0(bx), x1 = grid.x1(bx), y0 = grid.y0(by), y1 = grid.y1(by);
            const int64_t edgeNear = std::min({x0 + 1, y0 + 1, grid.width - x1 + 1, grid.height - y1 + 1});
            const int64_t edgeFar = std::min({x1, y1, grid.width - x0, grid.height - y0});
            nearUnselected = edgeNear * edgeNear;
            farUnselected = edgeFar * edgeFar;
            for (int32_t j = std::max(0, by - k); j <= std::min(grid.rows - 1, by + k); ++j)
                for (int32_t i = std::max(0, bx - k); i <= std::min(grid.columns - 1, bx + k); ++i) {
                    const BlockRange& other = plan.ranges[grid.at(i, j)];
                    const int64_t ly = lower(j - by), lx = lower(i - bx);
                    const int64_t near = lx * lx + ly * ly;
                    const int64_t uy = upper(j - by), ux = upper(i - bx);
                    const int64_t far = ux * ux + uy * uy;
                    if (other.greatest >= 128) nearSelected = std::min(nearSelected, near);
                    if (other.least >= 128) farSelected = std::min(farSelected, far);
                    if (other.least < 128) nearUnselected = std::min(nearUnselected, near);
                    if (other.greatest < 128) farUnselected = std::min(farUnselected, far);
                }
            // The fill of a block measured from one side: full within the
            // distance, none past the rim; for contract the other way round.
            const auto settle = [&](int64_t nearSquared, int64_t farSquared, int16_t within, int16_t past) {
                if (double(farSquared) <= fullSquared) return within;
                if (double(nearSquared) >= pastSquared) return past;
                return kComputeBlock;
            };
            int16_t fill = kComputeBlock;
            switch (position) {
                case KivMaskDistance::Outside: fill = settle(nearSelected, farSelected, 255, 0); break;
                case KivMaskDistance::Inside: fill = settle(nearUnselected, farUnselected, 0, 255); break;
                case KivMaskDistance::Centre:
                    if (own.least >= 128) fill = settle(nearUnselected, farUnselected, 255, 0);
                    else if (own.greatest < 128) fill = settle(nearSelected, farSelected, 255, 0);
                    break;
            }
            if (fill != kComputeBlock) plan.fills[b] = fillOf(own, uint8_t(fill));
        }
}

// One distance pass. `ranges` holds the blocks' ranges of the plane as it
// comes when a previous pass of the same radius found them (else it is empty),
// and receives those of the result.
void maskDistancePass(const KivMaskPlane& plane, int32_t radius, KivMaskDistance position,
                      std::vector<BlockRange>& ranges) {
    const int32_t clampedRadius = std::clamp(radius, 0, 65000);
    const float r = static_cast<float>(clampedRadius);
    // Distances are only needed up to the radius (half of it for border) and
    // the one pixel of the rim, so they are kept up to a cap beyond that: a
    // distance found below the cap is exact, and one at the cap stands for any
    // distance at least that long.
    const auto cap = static_cast<uint16_t>(
        (position == KivMaskDistance::Centre ? clampedRadius / 2 : clampedRadius) + 2);
    // Full up to the distance, falling to none one pixel further.
    const auto falloff = [](float reach, float distance) { return std::clamp(reach + 1 - distance, 0.0f, 1.0f); };
    const BlockGrid grid = gridFor(plane, cap, 32);
    // A block further than the cap from anything that differs from it is at the
    // cap from it throughout, which leaves nothing selected but a contracted
    // inside; a selected pixel is at no distance from the selection.
    auto plan = planBlocks(plane, grid, [&](const BlockRange& own, const BlockRange& around, bool clipped) {
        const bool none = around.greatest < 128;
        const bool all = around.least >= 128 && !clipped;
        switch (position) {
            case KivMaskDistance::Outside:
                if (own.least >= 128) return fillOf(own, 255);
                if (none) return fillOf(own, 0);
                break;
            case KivMaskDistance::Inside:
                if (own.greatest < 128) return fillOf(own, 0);
                if (all) return fillOf(own, 255);
                break;
            case KivMaskDistance::Centre:
                if (none || all) return fillOf(own, 0);
                break;
        }
        return kComputeBlock;
    }, std::move(ranges));
    settleByBounds(grid, plan, position, r);
    // The ranges of the result: the fills' values, the kept blocks' own, and the
    // computed blocks' as they are written.
    ranges = plan.ranges;
    for (size_t b = 0; b < ranges.size(); ++b)
        if (plan.fills[b] >= 0) ranges[b] = BlockRange{uint8_t(plan.fills[b]), uint8_t(plan.fills[b])};
        else if (plan.fills[b] == kComputeBlock) ranges[b] = BlockRange{};
    // The level of a pixel from its squared distance, kept in a table for the
    // caps whose squares are few.
    const uint32_t capSquared = uint32_t(cap) * cap;
    const auto levelOf = [&](uint32_t squared) {
        const float distance = squared == 0             ? 0.0f
                               : squared >= capSquared ? static_cast<float>(cap)
                                                       : static_cast<float>(std::sqrt(static_cast<double>(squared)));
        switch (position) {
            case KivMaskDistance::Outside: return byteOf(255.0f * falloff(r, distance));
            case KivMaskDistance::Inside: return byteOf(255.0f * (1.0f - falloff(r, distance)));
            case KivMaskDistance::Centre: return byteOf(255.0f * falloff(r / 2, distance));
        }
        return uint8_t(0);
    };
    std::vector<uint8_t> levels;
    if (capSquared <= (1u << 20)) {
        levels.resize(size_t(capSquared) + 1);
        for (uint32_t squared = 0; squared <= capSquared; ++squared) levels[squared] = levelOf(squared);
    }
    const auto measureRow = [&](const uint16_t* g, int32_t width, bool left, bool right, int32_t from, int32_t to,
                                DistanceScratch& scratch, uint32_t* squared) {
        if (cap <= kNearCap)
            nearRowDistances(g, width, cap, left, right, from, to, scratch.near, squared);
        else
            rowDistances(g, width, cap, left, right, from, to, scratch.row, squared);
    };
    // Border measures each pixel from the side of the edge it is not on: a
    // block all on one side needs one of the distances only.
    std::vector<uint8_t> measured(plan.fills.size(), 0);
    for (size_t b = 0; b < measured.size(); ++b) {
        if (plan.fills[b] != kComputeBlock) continue;
        const BlockRange& own = plan.ranges[b];
        switch (position) {
            case KivMaskDistance::Outside: measured[b] = kToSelected; break;
            case KivMaskDistance::Inside: measured[b] = kToUnselected; break;
            case KivMaskDistance::Centre:
                measured[b] = static_cast<uint8_t>((own.least < 128 ? kToSelected : 0) |
                                                   (own.greatest >= 128 ? kToUnselected : 0));
                break;
        }
    }
    // All column distances are found before the first row is written.
    ColumnField toSelected, toUnselected;
    columnFields(plane, grid, measured, cap, toSelected, toUnselected);
    // Writes the levels of `count` pixels from their squared distances to
    // either side; border measures from the side of the edge a pixel is not on.
    const uint8_t* table = levels.empty() ? nullptr : levels.data();
    const auto writeLevels = [&](uint8_t* pixels, int32_t count, const uint32_t* toSelectedSquares,
                                 const uint32_t* toUnselectedSquares) {
        const auto level = [&](uint32_t squared) {
            return table ? table[std::min(squared, capSquared)] : levelOf(squared);
        };
        switch (position) {
            case KivMaskDistance::Outside:
                for (int32_t x = 0; x < count; ++x) pixels[x] = level(toSelectedSquares[x]);
                break;
            case KivMaskDistance::Inside:
                for (int32_t x = 0; x < count; ++x) pixels[x] = level(toUnselectedSquares[x]);
                break;
            case KivMaskDistance::Centre:
                for (int32_t x = 0; x < count; ++x)
                    pixels[x] = level(pixels[x] < 128 ? toSelectedSquares[x] : toUnselectedSquares[x]);
                break;
        }
    };
    const int32_t w = plane.width;
    onEach(grid.rows, [&](int32_t by) {
        DistanceScratch scratch;
        uint32_t* const toSelectedRow = scratch.toSelectedRow.hold(static_cast<size_t>(w));
        uint32_t* const toUnselectedRow = scratch.toUnselectedRow.hold(static_cast<size_t>(w));
        uint16_t* const columns = scratch.columns.hold(static_cast<size_t>(w));
        const size_t first = grid.at(0, by);
        for (int32_t y = grid.y0(by); y < grid.y1(by); ++y) {
            // The distances along the runs of blocks measuring each side, each
            // from the columns within the cap of the run.
            for (const uint8_t side : {kToSelected, kToUnselected}) {
                const ColumnField& field = side == kToSelected ? toSelected : toUnselected;
                if (!field.values) continue;
                uint32_t* squared =
                    side == kToSelected ? toSelectedRow : toUnselectedRow;
                forRuns(grid.columns, [&](int32_t bx) { return (measured[first + size_t(bx)] & side) != 0; },
                        [&](int32_t b0, int32_t b1) {
                            const int32_t x0 = grid.x0(b0), x1 = grid.x1(b1 - 1);
                            const int32_t from = std::max(0, x0 - cap), to = std::min(w, x1 + cap);
                            const bool beyond = side == kToUnselected;
                            field.gather(y, from, to, columns);
                            measureRow(columns, to - from, beyond && from == 0,
                                       beyond && to == w, x0 - from, x1 - from, scratch, squared + x0);
                        });
            }
            uint8_t* row = plane.row(y);
            for (int32_t bx = 0; bx < grid.columns;) {
                const size_t b = first + static_cast<size_t>(bx);
                const int32_t x0 = grid.x0(bx);
                if (plan.fills[b] == kComputeBlock) {
                    int32_t end = bx + 1;
                    while (end < grid.columns && plan.fills[first + static_cast<size_t>(end)] == kComputeBlock) ++end;
                    writeLevels(row + x0, grid.x1(end - 1) - x0, toSelectedRow + x0, toUnselectedRow + x0);
                    for (; bx < end; ++bx) {
                        BlockRange& range = ranges[first + static_cast<size_t>(bx)];
                        rangeOfRow(row + grid.x0(bx), grid.x1(bx) - grid.x0(bx), range);
                    }
                    continue;
                }
                // One fill for the run of blocks of the same value.
                int32_t end = bx + 1;
                while (end < grid.columns && plan.fills[first + static_cast<size_t>(end)] == plan.fills[b]) ++end;
                if (plan.fills[b] != kKeepBlock)
                    std::memset(row + x0, plan.fills[b], static_cast<size_t>(grid.x1(end - 1) - x0));
                bx = end;
            }
        }
    });
}

}  // namespace
}  // namespace kivmask

void KivDistanceMask(const KivMaskPlane& plane, int32_t radius, KivMaskDistance position) {
    if (!plane.data || plane.width <= 0 || plane.height <= 0) return;
    using namespace kivmask;
    std::vector<BlockRange> ranges;
    maskDistancePass(plane, radius, position, ranges);
}

void KivSmoothMask(const KivMaskPlane& plane, int32_t radius) {
    if (!plane.data || plane.width <= 0 || plane.height <= 0) return;
    using namespace kivmask;
    // The expand plans its blocks from the ranges the contract leaves.
    std::vector<BlockRange> ranges;
    maskDistancePass(plane, radius, KivMaskDistance::Inside, ranges);
    maskDistancePass(plane, radius, KivMaskDistance::Outside, ranges);
}
