#pragma once

// What the whole-mask passes share: the worker pool's shares of rows and
// blocks, the square blocks a pass plans from the ranges of values around them,
// and the write-back of the blocks it fills and computes.
#include "engine/selection/KivSelectionMaskFilters.h"

#include "platform/Dispatch.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <numeric>
#include <vector>

namespace kivmask {

// The number of bands of rows the passes' loops split over: the storage manager's cores.
int32_t bandCount(int32_t count);

// The nearest byte, halves up; inlined, as the passes' loops call it per pixel.
inline uint8_t byteOf(float value) { return static_cast<uint8_t>(static_cast<int32_t>(std::clamp(value, 0.0f, 255.0f) + 0.5f)); }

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
BlockGrid gridFor(const KivMaskPlane& plane, int32_t reach, int32_t size);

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

// Folds `count` values into a range.
void rangeOfRow(const uint8_t* values, int32_t count, BlockRange& range);

// The least and the greatest value of each block.
std::vector<BlockRange> blockRanges(const KivMaskPlane& plane, const BlockGrid& grid);

// The values of each block and the blocks within the reach around it, along
// the rows of blocks and then down their columns.
std::vector<BlockRange> neighbourhoodRanges(const BlockGrid& grid, const std::vector<BlockRange>& ranges);

// Whether a block's neighbourhood is cut by the edge of the mask: the block
// lies within the reach of the edge.
inline bool clippedAt(const BlockGrid& grid, int32_t bx, int32_t by) {
    return grid.x0(bx) < grid.reach || grid.y0(by) < grid.reach || grid.x1(bx) + grid.reach > grid.width ||
           grid.y1(by) + grid.reach > grid.height;
}

// A block to be computed rather than filled, and one that holds its result already.
inline constexpr int16_t kComputeBlock = -1;
inline constexpr int16_t kKeepBlock = -2;

// The fill of a block of the range: `value`, or none when it holds that throughout.
inline int16_t fillOf(const BlockRange& range, uint8_t value) {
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

// Called with each row of the plane and its index while the row is at hand
// (from any of the pool's threads, each row once).
using RowVisitor = std::function<void(int32_t y, const uint8_t* row)>;

// The blocks' own ranges and their neighbourhoods' measured in square cells
// `cell` pixels wide (a divisor of the block size): a block's neighbourhood is
// then the cells within the reach of its own, which overshoot the reach by less
// than a cell where whole blocks overshoot it by up to a block.
//
// The cells' least and greatest values are kept as two planes of bytes with
// room of nothing (255 least, 0 greatest) around them; a block's ranges are
// windows of those along the rows of cells, then down the columns of blocks.
// `eachRow`, if any, sees every row as its cells are measured.
CellRanges rangesByCells(const KivMaskPlane& plane, const BlockGrid& grid, int32_t cell,
                         const RowVisitor* eachRow = nullptr);

// `known` gives the blocks' ranges when a previous pass found them, else they
// are counted; with a `cell` size the neighbourhoods are measured in cells of
// that size (see rangesByCells), and `eachRow` sees every row on the way.
template <class Decide>
BlockPlan planBlocks(const KivMaskPlane& plane, const BlockGrid& grid, const Decide& decide,
                     std::vector<BlockRange> known = {}, int32_t cell = 0, const RowVisitor* eachRow = nullptr) {
    BlockPlan plan;
    std::vector<BlockRange> around;
    if (cell > 0) {
        CellRanges cells = rangesByCells(plane, grid, cell, eachRow);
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

}  // namespace kivmask
