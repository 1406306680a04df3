#include "engine/selection/KivSelectionMaskFilters.h"

#include "engine/storage/KivStorageManager.h"
#include "platform/Dispatch.h"

// GCC 12's AVX-512 header fills the unused lanes of some intrinsics from a
// deliberately undefined vector, and at -O3 warns of it where they are inlined.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wuninitialized"
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#include <immintrin.h>
#pragma GCC diagnostic pop

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <numeric>
#include <type_traits>
#include <utility>

namespace {
// The number of bands of rows the loops below split over: the storage manager's cores.
int32_t bandCount(int32_t count) { return std::clamp(KivStorageManager::sharedInstance().cpuCores(), 1, std::max(count, 1)); }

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

// The nearest byte, halves up; inlined, as the loops below call it per pixel.
uint8_t byteOf(float value) { return static_cast<uint8_t>(static_cast<int32_t>(std::clamp(value, 0.0f, 255.0f) + 0.5f)); }

// The whole-mask passes look at the mask in square blocks; the blocks within
// the reach of the pass (the radius and the rim, or the taps of the curve)
// around a block hold everything that can change it. A block whose
// neighbourhood settles its result (all selected, or nothing selected) is only
// filled, or left as it is when it holds that value already; the others are
// computed exactly. A selection of any size has few blocks along its edge, so
// most of the mask is only counted once and written at most once.
struct BlockGrid {
    int32_t width = 0, height = 0;
    int32_t size = 32;
    int32_t columns = 0, rows = 0;
    int32_t reach = 0;        // how far from a pixel the pass reads
    int32_t reachBlocks = 1;  // the blocks either side of a block that the reach crosses

    int32_t x0(int32_t bx) const { return bx * size; }
    int32_t x1(int32_t bx) const { return std::min(width, (bx + 1) * size); }
    int32_t y0(int32_t by) const { return by * size; }
    int32_t y1(int32_t by) const { return std::min(height, (by + 1) * size); }
    int64_t area(int32_t bx, int32_t by) const { return int64_t(x1(bx) - x0(bx)) * (y1(by) - y0(by)); }
    size_t at(int32_t bx, int32_t by) const {
        return static_cast<size_t>(by) * static_cast<size_t>(columns) + static_cast<size_t>(bx);
    }
};

// Blocks `size` wide for a pass reading `reach` pixels around each pixel.
BlockGrid gridFor(const KivMaskPlane& plane, int32_t reach, int32_t size) {
    BlockGrid grid;
    grid.width = plane.width;
    grid.height = plane.height;
    grid.size = size;
    grid.reach = reach;
    grid.reachBlocks = std::max(1, (reach + size - 1) / size);
    grid.columns = (plane.width + grid.size - 1) / grid.size;
    grid.rows = (plane.height + grid.size - 1) / grid.size;
    return grid;
}

// Runs body(i) for i in [0, count) over the worker pool, each index taken by
// the next free worker; on one core in order.
template <class Body>
void onEach(int32_t count, const Body& body) {
    if (count <= 0) return;
    if (bandCount(count) == 1) {
        for (int32_t i = 0; i < count; ++i) body(i);
        return;
    }
    dispatchApply(static_cast<size_t>(count), [&](size_t i) { body(static_cast<int32_t>(i)); });
}

// Calls body(first, end) for each run of consecutive indices of [0, count) where wanted(i) holds.
template <class Wanted, class Body>
void forRuns(int32_t count, const Wanted& wanted, const Body& body) {
    for (int32_t i = 0; i < count;) {
        if (!wanted(i)) {
            ++i;
            continue;
        }
        int32_t end = i + 1;
        while (end < count && wanted(end)) ++end;
        body(i, end);
        i = end;
    }
}

// The least and the greatest value of each block, a band of block rows per core.
struct BlockRange {
    uint8_t least = 255, greatest = 0;
};

// Folds a row into the least and greatest values seen so far in each column.
__attribute__((target_clones("arch=x86-64-v4", "arch=x86-64-v3", "default"))) void foldRow(
    const uint8_t* row, int32_t width, uint8_t* least, uint8_t* greatest) {
    for (int32_t x = 0; x < width; ++x) {
        least[x] = std::min(least[x], row[x]);
        greatest[x] = std::max(greatest[x], row[x]);
    }
}

// Folds `count` values into a range.
__attribute__((target_clones("arch=x86-64-v4", "arch=x86-64-v3", "default"))) void rangeOfRow(
    const uint8_t* values, int32_t count, BlockRange& range) {
    uint8_t least = range.least, greatest = range.greatest;
    for (int32_t x = 0; x < count; ++x) {
        least = std::min(least, values[x]);
        greatest = std::max(greatest, values[x]);
    }
    range.least = least;
    range.greatest = greatest;
}

// Halves `count` pairs of columns' ranges: each new column holds the range of
// two neighbouring ones.
__attribute__((target_clones("arch=x86-64-v4", "arch=x86-64-v3", "default"))) void halveColumns(
    const uint8_t* __restrict least, const uint8_t* __restrict greatest, int32_t count, uint8_t* __restrict leastOut,
    uint8_t* __restrict greatestOut) {
    for (int32_t x = 0; x < count; ++x) {
        leastOut[x] = std::min(least[2 * x], least[2 * x + 1]);
        greatestOut[x] = std::max(greatest[2 * x], greatest[2 * x + 1]);
    }
}

// Calls store(by, least, greatest) for each row of blocks by, over the worker
// pool, with the least and the greatest value of each of its blocks (one byte
// per column of blocks).
template <class Store>
void blockRowRanges(const KivMaskPlane& plane, const BlockGrid& grid, const Store& store) {
    // Blocks a power of two wide are narrowed to one column by halving the
    // columns, which runs in vector lanes; the columns past the plane's edge
    // hold an empty range.
    const bool halving = grid.size > 0 && (grid.size & (grid.size - 1)) == 0;
    const size_t span = halving ? static_cast<size_t>(grid.columns) * static_cast<size_t>(grid.size)
                                : static_cast<size_t>(grid.width);
    onEach(grid.rows, [&](int32_t by) {
        // The columns' ranges over the block row's rows, then each block's over its columns.
        std::vector<uint8_t> least(span, uint8_t(255)), greatest(span, uint8_t(0));
        for (int32_t y = grid.y0(by); y < grid.y1(by); ++y)
            foldRow(plane.row(y), grid.width, least.data(), greatest.data());
        if (halving) {
            std::vector<uint8_t> leastHalf(span / 2), greatestHalf(span / 2);
            for (size_t count = span / 2; count >= static_cast<size_t>(grid.columns); count /= 2) {
                halveColumns(least.data(), greatest.data(), static_cast<int32_t>(count), leastHalf.data(),
                             greatestHalf.data());
                std::swap(least, leastHalf);
                std::swap(greatest, greatestHalf);
                if (count == static_cast<size_t>(grid.columns)) break;
            }
            store(by, least.data(), greatest.data());
            return;
        }
        for (int32_t bx = 0; bx < grid.columns; ++bx) {
            uint8_t blockLeast = 255, blockGreatest = 0;
            for (int32_t x = grid.x0(bx); x < grid.x1(bx); ++x) {
                blockLeast = std::min(blockLeast, least[static_cast<size_t>(x)]);
                blockGreatest = std::max(blockGreatest, greatest[static_cast<size_t>(x)]);
            }
            least[static_cast<size_t>(bx)] = blockLeast;
            greatest[static_cast<size_t>(bx)] = blockGreatest;
        }
        store(by, least.data(), greatest.data());
    });
}

// The least and the greatest value of each block.
std::vector<BlockRange> blockRanges(const KivMaskPlane& plane, const BlockGrid& grid) {
    std::vector<BlockRange> ranges(static_cast<size_t>(grid.columns) * static_cast<size_t>(grid.rows));
    blockRowRanges(plane, grid, [&](int32_t by, const uint8_t* least, const uint8_t* greatest) {
        for (int32_t bx = 0; bx < grid.columns; ++bx)
            ranges[grid.at(bx, by)] = BlockRange{least[static_cast<size_t>(bx)], greatest[static_cast<size_t>(bx)]};
    });
    return ranges;
}

// The values of each block and the blocks within the reach around it, along
// the rows of blocks and then down their columns.
std::vector<BlockRange> neighbourhoodRanges(const BlockGrid& grid, const std::vector<BlockRange>& ranges) {
    const auto merge = [](BlockRange& a, const BlockRange& b) {
        a.least = std::min(a.least, b.least);
        a.greatest = std::max(a.greatest, b.greatest);
    };
    const int32_t k = grid.reachBlocks;
    std::vector<BlockRange> across(ranges.size()), around(ranges.size());
    for (int32_t by = 0; by < grid.rows; ++by)
        for (int32_t bx = 0; bx < grid.columns; ++bx) {
            BlockRange range;
            for (int32_t j = std::max(0, bx - k); j <= std::min(grid.columns - 1, bx + k); ++j)
                merge(range, ranges[grid.at(j, by)]);
            across[grid.at(bx, by)] = range;
        }
    for (int32_t by = 0; by < grid.rows; ++by)
        for (int32_t bx = 0; bx < grid.columns; ++bx) {
            BlockRange range;
            for (int32_t j = std::max(0, by - k); j <= std::min(grid.rows - 1, by + k); ++j)
                merge(range, across[grid.at(bx, j)]);
            around[grid.at(bx, by)] = range;
        }
    return around;
}

// Whether a block's neighbourhood is cut by the edge of the mask: the block
// lies within the reach of the edge.
bool clippedAt(const BlockGrid& grid, int32_t bx, int32_t by) {
    return grid.x0(bx) < grid.reach || grid.y0(by) < grid.reach || grid.x1(bx) + grid.reach > grid.width ||
           grid.y1(by) + grid.reach > grid.height;
}

// A block to be computed rather than filled, and one that holds its result already.
constexpr int16_t kComputeBlock = -1;
constexpr int16_t kKeepBlock = -2;

// The fill of a block of the range: `value`, or none when it holds that throughout.
int16_t fillOf(const BlockRange& range, uint8_t value) {
    return range.least == value && range.greatest == value ? kKeepBlock : int16_t(value);
}

// What each block of the pass becomes: `decide(own, around, clipped)` gives a
// fill value, kKeepBlock or kComputeBlock from the block's range, its
// neighbourhood's and whether the neighbourhood is cut by the mask's edge; the
// blocks' own ranges come with it.
struct BlockPlan {
    std::vector<int16_t> fills;
    std::vector<BlockRange> ranges;  // each block's own
    // Measured in cells: the range of each row of cells across the reach of
    // each column of blocks (the rows of cells by the columns of blocks).
    std::vector<BlockRange> across;
};

// The ranges of rangesByCells.
struct CellRanges {
    std::vector<BlockRange> own, around, across;
};

// out[j] = the lesser of x[j] and y[j], for j < count.
__attribute__((target_clones("arch=x86-64-v4", "arch=x86-64-v3", "default"))) void leastBytes(
    const uint8_t* __restrict x, const uint8_t* __restrict y, size_t count, uint8_t* __restrict out) {
    for (size_t j = 0; j < count; ++j) out[j] = std::min(x[j], y[j]);
}

// out[j] = the greater of x[j] and y[j], for j < count.
__attribute__((target_clones("arch=x86-64-v4", "arch=x86-64-v3", "default"))) void greatestBytes(
    const uint8_t* __restrict x, const uint8_t* __restrict y, size_t count, uint8_t* __restrict out) {
    for (size_t j = 0; j < count; ++j) out[j] = std::max(x[j], y[j]);
}

// The least (or greatest) of each window of `width` consecutive elements: out
// element i of `count` is that of `in` elements i … i + width − 1, an element
// being `lanes` bytes side by side, each lane on its own. `in` holds
// count + width − 1 elements. Windows of twice the width are made from two of
// the width until the next doubling would pass `width`, and each window is two
// of those overlapping; every step is one run over whole rows of bytes.
void windowExtremes(const uint8_t* in, int32_t count, int32_t width, size_t lanes, bool greatest,
                    std::vector<uint8_t>& scratch, uint8_t* out) {
    const auto merge = greatest ? greatestBytes : leastBytes;
    const size_t elements = static_cast<size_t>(count + width - 1);
    scratch.resize(2 * elements * lanes);
    uint8_t* rooms[2] = {scratch.data(), scratch.data() + elements * lanes};
    const uint8_t* level = in;
    int32_t span = 1;
    for (int32_t k = 0; 2 * span <= width; ++k, span *= 2) {
        // level[i] covers elements [i, i + span) for i < count + width − span.
        uint8_t* next = rooms[k % 2];
        merge(level, level + static_cast<size_t>(span) * lanes,
              static_cast<size_t>(count + width - 2 * span) * lanes, next);
        level = next;
    }
    merge(level, level + static_cast<size_t>(width - span) * lanes, static_cast<size_t>(count) * lanes, out);
}

// The blocks' own ranges and their neighbourhoods' measured in square cells
// `cell` pixels wide (a divisor of the block size): a block's neighbourhood is
// then the cells within the reach of its own, which overshoot the reach by less
// than a cell where whole blocks overshoot it by up to a block.
//
// The cells' least and greatest values are kept as two planes of bytes with
// room of nothing (255 least, 0 greatest) around them; a block's ranges are
// windows of those along the rows of cells, then down the columns of blocks.
CellRanges rangesByCells(const KivMaskPlane& plane, const BlockGrid& grid, int32_t cell) {
    const BlockGrid cells = gridFor(plane, grid.reach, cell);
    const int32_t per = grid.size / cell, k = cells.reachBlocks;
    const int32_t columns = grid.columns, rows = grid.rows;
    const auto lanes = static_cast<size_t>(columns);
    // Along each row of cells, as soon as its cells are measured: the reach
    // around each block's columns (from its first column less k) and its own
    // columns (from its first column), from the row padded with k cells of
    // nothing on either side. The rows of cells are padded above and below like
    // the columns, for the windows down the columns of blocks.
    const int32_t padded = columns * per + 2 * k;
    const int32_t paddedRows = rows * per + 2 * k;
    const auto planeSize = static_cast<size_t>(paddedRows) * lanes;
    std::vector<uint8_t> acrossPlanes[2], ownPlanes[2];
    for (int32_t side = 0; side < 2; ++side) {
        acrossPlanes[side].assign(planeSize, side == 0 ? uint8_t(255) : uint8_t(0));
        ownPlanes[side].assign(planeSize, side == 0 ? uint8_t(255) : uint8_t(0));
    }
    blockRowRanges(plane, cells, [&](int32_t cy, const uint8_t* least, const uint8_t* greatest) {
        std::vector<uint8_t> row(static_cast<size_t>(padded)), windows(static_cast<size_t>(padded)), scratch;
        const auto sample = [&](uint8_t* into) {
            for (int32_t bx = 0; bx < columns; ++bx) into[bx] = windows[static_cast<size_t>(bx * per)];
        };
        for (int32_t side = 0; side < 2; ++side) {
            std::fill(row.begin(), row.end(), side == 0 ? uint8_t(255) : uint8_t(0));
            std::memcpy(row.data() + k, side == 0 ? least : greatest, static_cast<size_t>(cells.columns));
            windowExtremes(row.data(), columns * per - per + 1, per + 2 * k, 1, side == 1, scratch, windows.data());
            sample(acrossPlanes[side].data() + static_cast<size_t>(cy + k) * lanes);
            windowExtremes(row.data() + k, columns * per - per + 1, per, 1, side == 1, scratch, windows.data());
            sample(ownPlanes[side].data() + static_cast<size_t>(cy) * lanes);
        }
    });
    std::vector<uint8_t> scratch;
    // Down the columns of blocks, whole rows of blocks at a time.
    const int32_t starts = rows * per - per + 1;
    std::vector<uint8_t> aroundPlanes[2], ownBlocks[2];
    for (int32_t side = 0; side < 2; ++side) {
        aroundPlanes[side].resize(static_cast<size_t>(starts) * lanes);
        ownBlocks[side].resize(static_cast<size_t>(starts) * lanes);
        windowExtremes(acrossPlanes[side].data(), starts, per + 2 * k, lanes, side == 1, scratch,
                       aroundPlanes[side].data());
        windowExtremes(ownPlanes[side].data(), starts, per, lanes, side == 1, scratch, ownBlocks[side].data());
    }
    const size_t blocks = static_cast<size_t>(columns) * static_cast<size_t>(rows);
    std::vector<BlockRange> own(blocks), around(blocks);
    for (int32_t by = 0; by < rows; ++by)
        for (int32_t bx = 0; bx < columns; ++bx) {
            const size_t at = static_cast<size_t>(by * per) * lanes + static_cast<size_t>(bx);
            around[grid.at(bx, by)] = BlockRange{aroundPlanes[0][at], aroundPlanes[1][at]};
            own[grid.at(bx, by)] = BlockRange{ownBlocks[0][at], ownBlocks[1][at]};
        }
    // The rows of cells across each column of blocks' reach, without the padding.
    std::vector<BlockRange> across(static_cast<size_t>(cells.rows) * lanes);
    for (size_t at = 0; at < across.size(); ++at)
        across[at] = BlockRange{acrossPlanes[0][static_cast<size_t>(k) * lanes + at],
                                acrossPlanes[1][static_cast<size_t>(k) * lanes + at]};
    return {std::move(own), std::move(around), std::move(across)};
}

// `known` gives the blocks' ranges when a previous pass found them, else they
// are counted; with a `cell` size the neighbourhoods are measured in cells of
// that size (see rangesByCells).
template <class Decide>
BlockPlan planBlocks(const KivMaskPlane& plane, const BlockGrid& grid, const Decide& decide,
                     std::vector<BlockRange> known = {}, int32_t cell = 0) {
    BlockPlan plan;
    std::vector<BlockRange> around;
    if (cell > 0) {
        CellRanges cells = rangesByCells(plane, grid, cell);
        plan.ranges = std::move(cells.own);
        around = std::move(cells.around);
        plan.across = std::move(cells.across);
    } else {
        plan.ranges = known.size() == static_cast<size_t>(grid.columns) * static_cast<size_t>(grid.rows)
                          ? std::move(known)
                          : blockRanges(plane, grid);
        around = neighbourhoodRanges(grid, plan.ranges);
    }
    plan.fills.assign(plan.ranges.size(), kComputeBlock);
    for (int32_t by = 0; by < grid.rows; ++by)
        for (int32_t bx = 0; bx < grid.columns; ++bx) {
            const size_t b = static_cast<size_t>(by) * static_cast<size_t>(grid.columns) + static_cast<size_t>(bx);
            plan.fills[b] = decide(plan.ranges[b], around[b], clippedAt(grid, bx, by));
        }
    return plan;
}

// Writes the pass's result into the plane: each block with a fill value in
// `fills` gets it, one to keep is left as it is, and the others what
// `compute(bx, out)` writes for the column of blocks bx into `out(by)` (block
// by's width by its height) from the plane as it was. All computing is done
// before the first write; the columns of blocks are shared out over the worker
// pool to compute, and the rows of blocks to write.
template <class Compute>
void writeBlocks(const KivMaskPlane& plane, const BlockGrid& grid, const std::vector<int16_t>& fills,
                 const Compute& compute) {
    std::vector<int32_t> computed;
    std::vector<size_t> offsets, offsetOf(fills.size(), 0);
    size_t total = 0;
    for (size_t b = 0; b < fills.size(); ++b) {
        if (fills[b] != kComputeBlock) continue;
        const auto bx = static_cast<int32_t>(b % static_cast<size_t>(grid.columns));
        const auto by = static_cast<int32_t>(b / static_cast<size_t>(grid.columns));
        computed.push_back(static_cast<int32_t>(b));
        offsets.push_back(total);
        offsetOf[b] = total;
        total += static_cast<size_t>(grid.area(bx, by));
    }
    std::unique_ptr<uint8_t[]> results(total > 0 ? new uint8_t[total] : nullptr);
    // The columns are taken in order of their work, the most first, so that
    // the last ones taken are short: each block to compute and, for the rows
    // read around them, each run of them counts.
    std::vector<int64_t> work(static_cast<size_t>(grid.columns), 0);
    for (int32_t bx = 0; bx < grid.columns; ++bx)
        forRuns(grid.rows, [&](int32_t by) { return fills[grid.at(bx, by)] == kComputeBlock; },
                [&](int32_t b0, int32_t b1) {
                    work[static_cast<size_t>(bx)] += int64_t(grid.y1(b1 - 1) - grid.y0(b0)) + 2 * int64_t(grid.reach);
                });
    std::vector<int32_t> order(static_cast<size_t>(grid.columns));
    std::iota(order.begin(), order.end(), 0);
    std::stable_sort(order.begin(), order.end(), [&](int32_t a, int32_t b) {
        return work[static_cast<size_t>(a)] > work[static_cast<size_t>(b)];
    });
    order.resize(static_cast<size_t>(std::count_if(work.begin(), work.end(), [](int64_t w) { return w > 0; })));
    onEach(static_cast<int32_t>(order.size()), [&](int32_t i) {
        const int32_t bx = order[static_cast<size_t>(i)];
        compute(bx, [&](int32_t by) { return results.get() + offsetOf[grid.at(bx, by)]; });
    });
    onEach(grid.rows, [&](int32_t by) {
        const size_t first = static_cast<size_t>(by) * static_cast<size_t>(grid.columns);
        // The first block of this row among those computed.
        const auto rowStart = static_cast<size_t>(
            std::lower_bound(computed.begin(), computed.end(), static_cast<int32_t>(first)) - computed.begin());
        for (int32_t y = grid.y0(by); y < grid.y1(by); ++y) {
            uint8_t* row = plane.row(y);
            size_t next = rowStart;
            for (int32_t bx = 0; bx < grid.columns;) {
                const size_t b = first + static_cast<size_t>(bx);
                const int32_t x0 = grid.x0(bx);
                if (fills[b] == kComputeBlock) {
                    const int32_t span = grid.x1(bx) - x0;
                    std::memcpy(row + x0,
                                results.get() + offsets[next++] + static_cast<size_t>(y - grid.y0(by)) * size_t(span),
                                static_cast<size_t>(span));
                    ++bx;
                    continue;
                }
                // One fill for the run of blocks of the same value.
                int32_t end = bx + 1;
                while (end < grid.columns && fills[first + static_cast<size_t>(end)] == fills[b]) ++end;
                if (fills[b] != kKeepBlock)
                    std::memset(row + x0, fills[b], static_cast<size_t>(grid.x1(end - 1) - x0));
                bx = end;
            }
        }
    });
}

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

// Room for values that are all written before they are read, grown without
// clearing it.
template <class T>
struct Room {
    std::unique_ptr<T[]> values;
    size_t size = 0;

    T* hold(size_t count) {
        if (count > size) {
            values.reset(new T[count]);
            size = count;
        }
        return values.get();
    }
};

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

// Along a row: into[x] = w0·c[x] + Σ wᵢ·(c[x − i] + c[x + i]) for the taps i
// from the centre out, where c[x + k·stride] is the k-th neighbour of x; a few
// dozen pixels at a time, held in vector registers, each summed in the same
// order as one at a time. With `known` the sums of the taps before `firstTap`
// are given, one per pixel, and the sums go on from there.
template <class Store>
inline void sumTaps(const float* centre, int64_t stride, const float* weights, const float* known, int32_t firstTap,
                    int32_t taps, int32_t count, const Store& store) {
    constexpr int32_t kChunk = 32;
    int32_t start = 0;
    for (; start + kChunk <= count; start += kChunk) {
        const float* c = centre + start;
        float sum[kChunk];
        if (known)
            for (int32_t x = 0; x < kChunk; ++x) sum[x] = known[start + x];
        else
            for (int32_t x = 0; x < kChunk; ++x) sum[x] = weights[0] * c[x];
        for (int32_t i = firstTap; i < taps; ++i) {
            const float weight = weights[i];
            const float *before = c - i * stride, *after = c + i * stride;
            for (int32_t x = 0; x < kChunk; ++x) sum[x] += weight * (before[x] + after[x]);
        }
        for (int32_t x = 0; x < kChunk; ++x) store(start + x, sum[x]);
    }
    for (int32_t x = start; x < count; ++x) {
        float sum = known ? known[x] : weights[0] * centre[x];
        for (int32_t i = firstTap; i < taps; ++i) sum += weights[i] * (centre[x - i * stride] + centre[x + i * stride]);
        store(x, sum);
    }
}

// The sums of the first taps of `count` pixels of values v whose neighbours out
// to `deepest` taps on either side are of their own value: row i of `into`
// (`count` wide) holds w0·v + Σ wⱼ·(v + v) over the taps j up to i, each added
// as the tap loops add it, so that a pixel's loop may go on from there with
// the same sum.
__attribute__((target_clones("arch=x86-64-v4", "arch=x86-64-v3", "default"))) void sumsOfLevelTaps(
    const float* values, int32_t count, const float* weights, int32_t deepest, float* into) {
    for (int32_t x = 0; x < count; ++x) into[x] = weights[0] * values[x];
    for (int32_t i = 1; i <= deepest; ++i) {
        const float weight = weights[i];
        const float* previous = into + int64_t(i - 1) * count;
        float* next = into + int64_t(i) * count;
        for (int32_t x = 0; x < count; ++x) next[x] = previous[x] + weight * (values[x] + values[x]);
    }
}

// How many of the `count` bytes just before `end`, going back, are `value`:
// eight at a time, then one at a time.
int32_t bytesBefore(const uint8_t* end, int32_t count, uint8_t value) {
    const uint64_t pattern = 0x0101010101010101ull * value;
    int32_t n = 0;
    for (uint64_t word = 0; n + 8 <= count; n += 8) {
        std::memcpy(&word, end - n - 8, sizeof word);
        if (word != pattern) break;
    }
    while (n < count && end[-n - 1] == value) ++n;
    return n;
}

// How many of the `count` bytes from `begin` on are `value`.
int32_t bytesFrom(const uint8_t* begin, int32_t count, uint8_t value) {
    const uint64_t pattern = 0x0101010101010101ull * value;
    int32_t n = 0;
    for (uint64_t word = 0; n + 8 <= count; n += 8) {
        std::memcpy(&word, begin + n, sizeof word);
        if (word != pattern) break;
    }
    while (n < count && begin[n] == value) ++n;
    return n;
}

// The bytes as floats.
__attribute__((target_clones("arch=x86-64-v4", "arch=x86-64-v3", "default"))) void floatsOfBytes(
    const uint8_t* bytes, int32_t count, float* into) {
    for (int32_t x = 0; x < count; ++x) into[x] = bytes[x];
}

// A row's sums of the taps on either side of each pixel, from `firstTap` on
// when `known` gives the sums of the taps before it.
__attribute__((target_clones("arch=x86-64-v4", "arch=x86-64-v3", "default"))) void blurAlongRow(
    const float* centre, const float* weights, const float* known, int32_t firstTap, int32_t taps, int32_t count,
    float* into) {
    sumTaps(centre, 1, weights, known, firstTap, taps, count, [into](int32_t x, float sum) { into[x] = sum; });
}

// The sums of the taps above and below each pixel of `rows` rows of row sums,
// `stride` apart, as rows of bytes `count` apart. A block's full width is summed four rows at a time: each
// pixel's sum is added up in the same order, but the four rows' additions do
// not wait on each other. Row y's sums of its first `skips[y]` taps past the
// centre are known: row `skips[y]` of `known[y]` (`count` wide) holds them.
__attribute__((target_clones("arch=x86-64-v4", "arch=x86-64-v3", "default"))) void blurBlockDownColumns(
    const float* middle, int64_t stride, const float* weights, int32_t taps, int32_t count, int32_t rows,
    const int32_t* skips, const float* const* known, uint8_t* out) {
    constexpr int32_t kChunk = 32, kRows = 4;
    const auto knownAt = [&](int32_t y, int32_t skip) {
        return skip > 0 ? known[y] + int64_t(skip) * count : static_cast<const float*>(nullptr);
    };
    int32_t y = 0;
    if (count == kChunk)
        for (; y + kRows <= rows; y += kRows) {
            // The four rows go on from the fewest taps known to all of them.
            const int32_t skip = std::min(std::min(skips[y], skips[y + 1]), std::min(skips[y + 2], skips[y + 3]));
            float sum[kRows][kChunk];
            for (int32_t r = 0; r < kRows; ++r) {
                const float* c = middle + (y + r) * stride;
                if (const float* from = knownAt(y + r, skip))
                    for (int32_t x = 0; x < kChunk; ++x) sum[r][x] = from[x];
                else
                    for (int32_t x = 0; x < kChunk; ++x) sum[r][x] = weights[0] * c[x];
            }
            for (int32_t i = skip + 1; i < taps; ++i) {
                const float weight = weights[i];
                for (int32_t r = 0; r < kRows; ++r) {
                    const float *before = middle + (y + r - i) * stride, *after = middle + (y + r + i) * stride;
                    for (int32_t x = 0; x < kChunk; ++x) sum[r][x] += weight * (before[x] + after[x]);
                }
            }
            for (int32_t r = 0; r < kRows; ++r)
                for (int32_t x = 0; x < kChunk; ++x) out[(y + r) * count + x] = byteOf(sum[r][x]);
        }
    for (; y < rows; ++y)
        sumTaps(middle + y * stride, stride, weights, knownAt(y, skips[y]), skips[y] + 1, taps, count,
                [out, y, count](int32_t x, float sum) { out[y * count + x] = byteOf(sum); });
}

// blurBlockDownColumns's four rows at a time for a block 32 pixels wide, on
// AVX-512, with the same additions in the same order. A row read above or
// below a pixel at one tap is read again for the next pixel down at the next
// tap, so the four rows' reads move along in registers and each tap loads
// one new row above and one below, where blurBlockDownColumns loads four of
// each. Returns how many rows it made (a multiple of four).
__attribute__((target("avx512f"))) int32_t blurBlockDownColumnsWithAVX512(const float* middle, const float* weights,
                                                                         int32_t taps, int32_t rows,
                                                                         const int32_t* skips,
                                                                         const float* const* known, uint8_t* out) {
    constexpr int32_t kWidth = 32, kRows = 4;
    const __m512 zero = _mm512_setzero_ps(), most = _mm512_set1_ps(255.0f), half = _mm512_set1_ps(0.5f);
    int32_t y = 0;
    for (; y + kRows <= rows; y += kRows) {
        // The four rows go on from the fewest taps known to all of them.
        const int32_t skip = std::min(std::min(skips[y], skips[y + 1]), std::min(skips[y + 2], skips[y + 3]));
        __m512 sum[kRows][2], above[kRows][2], below[kRows][2];
        for (int32_t r = 0; r < kRows; ++r)
            for (int32_t h = 0; h < 2; ++h) {
                const float* centre = middle + (y + r) * kWidth + 16 * h;
                sum[r][h] = skip > 0 ? _mm512_loadu_ps(known[y + r] + skip * kWidth + 16 * h)
                                     : _mm512_mul_ps(_mm512_set1_ps(weights[0]), _mm512_loadu_ps(centre));
            }
        int32_t i = skip + 1;
        if (i < taps) {
            for (int32_t r = 0; r < kRows; ++r)
                for (int32_t h = 0; h < 2; ++h) {
                    above[r][h] = _mm512_loadu_ps(middle + (y + r - i) * kWidth + 16 * h);
                    below[r][h] = _mm512_loadu_ps(middle + (y + r + i) * kWidth + 16 * h);
                }
            for (;; ++i) {
                const __m512 weight = _mm512_set1_ps(weights[i]);
                for (int32_t r = 0; r < kRows; ++r)
                    for (int32_t h = 0; h < 2; ++h) {
                        const __m512 pair = _mm512_add_ps(above[r][h], below[r][h]);
                        sum[r][h] = _mm512_add_ps(sum[r][h], _mm512_mul_ps(weight, pair));
                    }
                if (i + 1 == taps) break;
                for (int32_t h = 0; h < 2; ++h) {
                    for (int32_t r = kRows - 1; r > 0; --r) above[r][h] = above[r - 1][h];
                    above[0][h] = _mm512_loadu_ps(middle + (y - i - 1) * kWidth + 16 * h);
                    for (int32_t r = 0; r + 1 < kRows; ++r) below[r][h] = below[r + 1][h];
                    below[kRows - 1][h] = _mm512_loadu_ps(middle + (y + kRows + i) * kWidth + 16 * h);
                }
            }
        }
        // The nearest bytes, halves up, as byteOf makes them.
        for (int32_t r = 0; r < kRows; ++r)
            for (int32_t h = 0; h < 2; ++h) {
                const __m512 clamped = _mm512_min_ps(_mm512_max_ps(sum[r][h], zero), most);
                const __m128i bytes = _mm512_cvtepi32_epi8(_mm512_cvttps_epi32(_mm512_add_ps(clamped, half)));
                _mm_storeu_si128(reinterpret_cast<__m128i*>(out + (y + r) * kWidth + 16 * h), bytes);
            }
    }
    return y;
}

// Whether the processor runs blurBlockDownColumnsWithAVX512.
const bool hasAVX512 = [] {
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx512f") != 0;
}();

// The sums of the first taps of a pixel amid its own value along a row, for
// each byte value, found when first asked for.
class LevelTapSums {
public:
    // The sum out to tap `skip` of a pixel of the value.
    float of(uint8_t value, const std::vector<float>& weights, int32_t skip) {
        std::vector<float>& sums = sums_[value];
        if (sums.empty()) {
            sums.resize(weights.size());
            const auto level = static_cast<float>(value);
            sumsOfLevelTaps(&level, 1, weights.data(), static_cast<int32_t>(weights.size()) - 1, sums.data());
        }
        return sums[static_cast<size_t>(skip)];
    }

private:
    std::array<std::vector<float>, 256> sums_;
};

}  // namespace

std::vector<float> KivGaussianWeights(float radius, float* curveSum) {
    const float q = (radius + 1) * (radius + 1);
    const double sigma = std::sqrt(static_cast<double>(q) / 11.082527090316852);
    const double a = 2 * sigma * sigma;
    const auto n = static_cast<int32_t>(std::ceil(std::sqrt(a * 5.541263545158426)));
    std::vector<float> weights(static_cast<size_t>(std::max(n, 1)), 1.0f);
    float sum = 0;
    for (int32_t i = 1; i < n; ++i) {
        const float exponent = -static_cast<float>(i) * static_cast<float>(i);
        const auto e = static_cast<float>(std::exp(static_cast<double>(exponent) / a));
        weights[static_cast<size_t>(i)] = static_cast<float>(static_cast<double>(e) - 0.00392156862745098);
        sum += weights[static_cast<size_t>(i)];
    }
    if (curveSum) *curveSum = sum;
    return weights;
}

void KivInvertMask(const KivMaskPlane& plane) {
    if (!plane.data || plane.width <= 0 || plane.height <= 0) return;
    onBands(plane.height, [&](int32_t y0, int32_t y1) {
        for (int32_t y = y0; y < y1; ++y)
            for (uint8_t *p = plane.row(y), *end = p + plane.width; p < end; ++p) *p = static_cast<uint8_t>(255 - *p);
    });
}

// The cells the blur measures its blocks' neighbourhoods in (see rangesByCells).
constexpr int32_t kBlurCell = 8;

// How many rows ahead the blur's row sums ask for the bytes they will read.
constexpr int32_t kRowsAhead = 4;

void KivBlurMask(const KivMaskPlane& plane, int32_t radius, bool clampEdges) {
    if (!plane.data || plane.width <= 0 || plane.height <= 0) return;
    float sum = 0;
    std::vector<float> weights = KivGaussianWeights(static_cast<float>(std::max(radius, 0)), &sum);
    const float divider = 2 * sum + 1;
    for (float& weight : weights) weight /= divider;
    const auto taps = static_cast<int32_t>(weights.size());
    const int32_t w = plane.width, h = plane.height;
    const int32_t reach = taps - 1;
    float weightTotal = weights[0];
    for (int32_t i = 1; i < taps; ++i) weightTotal += 2 * weights[static_cast<size_t>(i)];
    const BlockGrid grid = gridFor(plane, reach, 32);
    // A neighbourhood all of one value blurs to that value (the weights sum to
    // one); beyond the plane lie zeros, or with `clampEdges` the edge pixels,
    // which belong to the neighbourhood.
    const auto plan = planBlocks(plane, grid, [&](const BlockRange& own, const BlockRange& around, bool clipped) {
        if (around.greatest == 0) return fillOf(own, 0);
        if (around.least == 255 && (clampEdges || !clipped)) return fillOf(own, 255);
        return kComputeBlock;
    }, {}, kBlurCell);
    // A run of blocks down a column is the sums of its rows and of the taps
    // above and below it along its columns, then the sums of those down its
    // columns, in the order of the curve's weights from the centre out.
    //
    // A pixel amid its own value needs none of the loops' additions out to where
    // the value ends: its sums of the first taps are those of a pixel of that
    // value with the same neighbours, found once for the value (along a row) or
    // for the run of equal rows (down a column), and its loop goes on from there.
    writeBlocks(plane, grid, plan.fills, [&](int32_t bx, const auto& out) {
        Room<float> sumsRoom, paddedRoom, knownRoom, levelsRoom;
        Room<int32_t> skipsRoom;
        Room<const float*> runsRoom;
        LevelTapSums levelTaps;
        const int32_t x0 = grid.x0(bx), bw = grid.x1(bx) - x0;
        float* padded = paddedRoom.hold(static_cast<size_t>(bw + 2 * reach));
        float* known = knownRoom.hold(static_cast<size_t>(bw));
        // The range of row y's row of cells across the block's reach (the edge row's beyond the plane).
        const auto cellsAcross = [&](int32_t y) -> const BlockRange& {
            return plan.across[static_cast<size_t>(std::clamp(y, 0, h - 1) / kBlurCell) *
                                   static_cast<size_t>(grid.columns) +
                               static_cast<size_t>(bx)];
        };
        forRuns(grid.rows, [&](int32_t by) { return plan.fills[grid.at(bx, by)] == kComputeBlock; },
                [&](int32_t b0, int32_t b1) {
                    const int32_t y0 = grid.y0(b0), y1 = grid.y1(b1 - 1);
                    const int32_t rows = y1 - y0 + 2 * reach;
                    float* sums = sumsRoom.hold(static_cast<size_t>(rows) * static_cast<size_t>(bw));
                    for (int32_t r = 0; r < rows; ++r) {
                        const int32_t y = y0 - reach + r;
                        float* into = sums + static_cast<int64_t>(r) * bw;
                        // The rows read lie a whole row of the plane apart: the reach of one
                        // a few rows on is asked for from memory ahead of need, unless its
                        // row of cells says it is of one value.
                        if (r + kRowsAhead < rows) {
                            const BlockRange& cells = cellsAcross(y + kRowsAhead);
                            if (cells.least != cells.greatest) {
                                const uint8_t* next = plane.row(std::clamp(y + kRowsAhead, 0, h - 1));
                                for (int32_t x = std::max(0, x0 - reach); x < std::min(w, x0 + bw + reach); x += 64)
                                    __builtin_prefetch(next + x);
                                __builtin_prefetch(next + std::min(w, x0 + bw + reach) - 1);
                            }
                        }
                        if (!clampEdges && (y < 0 || y >= h)) {
                            std::fill(into, into + bw, 0.0f);
                            continue;
                        }
                        const uint8_t* row = plane.row(std::clamp(y, 0, h - 1));
                        const int32_t first = std::max(0, x0 - reach), end = std::min(w, x0 + bw + reach);
                        // Beyond the plane's sides: zeros or the edge pixels.
                        const uint8_t before = clampEdges ? row[0] : 0, after = clampEdges ? row[w - 1] : 0;
                        // A row of one value along the whole reach sums to that value. Its
                        // row of cells across the reach tells most such rows without
                        // reading them.
                        BlockRange range = cellsAcross(y);
                        if (range.least != range.greatest) {
                            range = BlockRange{};
                            rangeOfRow(row + first, end - first, range);
                        }
                        if (first > x0 - reach) range = {std::min(range.least, before), std::max(range.greatest, before)};
                        if (end < x0 + bw + reach) range = {std::min(range.least, after), std::max(range.greatest, after)};
                        if (range.least == range.greatest) {
                            std::fill(into, into + bw, static_cast<float>(range.least) * weightTotal);
                            continue;
                        }
                        std::fill(padded, padded + (first - (x0 - reach)), static_cast<float>(before));
                        floatsOfBytes(row + first, end - first, padded + (first - (x0 - reach)));
                        std::fill(padded + (end - (x0 - reach)), padded + bw + 2 * reach, static_cast<float>(after));
                        // The block's stretch of one value and how far the value goes on either side of it.
                        BlockRange own;
                        rangeOfRow(row + x0, bw, own);
                        int32_t skip = 0;
                        if (own.least == own.greatest) {
                            // Beyond the plane the value goes on where the edge's stand-in is of it.
                            int32_t left = bytesBefore(row + x0, x0 - first, own.least);
                            if (left == x0 - first && before == own.least) left = reach;
                            int32_t right = bytesFrom(row + x0 + bw, end - (x0 + bw), own.least);
                            if (right == end - (x0 + bw) && after == own.least) right = reach;
                            skip = std::min(left, right);
                            if (skip > 0) std::fill(known, known + bw, levelTaps.of(own.least, weights, skip));
                        }
                        blurAlongRow(padded + reach, weights.data(), skip > 0 ? known : nullptr, skip + 1, taps, bw,
                                     into);
                    }
                    // The runs of equal rows of sums, each row's taps within its run and the run's sums of them.
                    int32_t* skips = skipsRoom.hold(static_cast<size_t>(rows));
                    const float** runs = runsRoom.hold(static_cast<size_t>(rows));
                    float* levels = levelsRoom.hold(static_cast<size_t>(rows) * static_cast<size_t>(bw));
                    const auto rowOf = [&](int32_t r) { return sums + static_cast<int64_t>(r) * bw; };
                    for (int32_t a = 0; a < rows;) {
                        int32_t b = a + 1;
                        while (b < rows && std::memcmp(rowOf(b), rowOf(a), static_cast<size_t>(bw) * sizeof(float)) == 0)
                            ++b;
                        int32_t deepest = 0;
                        for (int32_t r = a; r < b; ++r) {
                            skips[r] = std::min({r - a, b - 1 - r, reach});
                            deepest = std::max(deepest, skips[r]);
                            runs[r] = levels;
                        }
                        if (deepest > 0) {
                            sumsOfLevelTaps(rowOf(a), bw, weights.data(), deepest, levels);
                            levels += static_cast<int64_t>(deepest + 1) * bw;
                        }
                        a = b;
                    }
                    for (int32_t by = b0; by < b1; ++by) {
                        const int32_t r = grid.y0(by) - y0 + reach;
                        const int32_t blockRows = grid.y1(by) - grid.y0(by);
                        const int32_t made =
                            hasAVX512 && bw == 32
                                ? blurBlockDownColumnsWithAVX512(rowOf(r), weights.data(), taps, blockRows, skips + r,
                                                                 runs + r, out(by))
                                : 0;
                        if (made < blockRows)
                            blurBlockDownColumns(rowOf(r + made), bw, weights.data(), taps, bw, blockRows - made,
                                                 skips + r + made, runs + r + made, out(by) + made * bw);
                    }
                });
    });
}

namespace {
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
void distancePass(const KivMaskPlane& plane, int32_t radius, KivMaskDistance position,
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

void KivDistanceMask(const KivMaskPlane& plane, int32_t radius, KivMaskDistance position) {
    if (!plane.data || plane.width <= 0 || plane.height <= 0) return;
    std::vector<BlockRange> ranges;
    distancePass(plane, radius, position, ranges);
}

void KivSmoothMask(const KivMaskPlane& plane, int32_t radius) {
    if (!plane.data || plane.width <= 0 || plane.height <= 0) return;
    // The expand plans its blocks from the ranges the contract leaves.
    std::vector<BlockRange> ranges;
    distancePass(plane, radius, KivMaskDistance::Inside, ranges);
    distancePass(plane, radius, KivMaskDistance::Outside, ranges);
}
