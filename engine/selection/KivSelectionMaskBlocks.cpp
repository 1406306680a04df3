#include "engine/selection/KivSelectionMaskBlocks.h"

#include "engine/storage/KivStorageManager.h"

#include <algorithm>
#include <cstring>
#include <utility>

namespace kivmask {

int32_t bandCount(int32_t count) { return std::clamp(KivStorageManager::sharedInstance().cpuCores(), 1, std::max(count, 1)); }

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

namespace {

// Folds a row into the least and greatest values seen so far in each column.
__attribute__((target_clones("arch=x86-64-v4", "arch=x86-64-v3", "default"))) void foldRow(
    const uint8_t* row, int32_t width, uint8_t* least, uint8_t* greatest) {
    for (int32_t x = 0; x < width; ++x) {
        least[x] = std::min(least[x], row[x]);
        greatest[x] = std::max(greatest[x], row[x]);
    }
}

}  // namespace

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

namespace {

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
// per column of blocks), and `eachRow` with each row after folding it.
template <class Store>
void blockRowRanges(const KivMaskPlane& plane, const BlockGrid& grid, const Store& store,
                    const RowVisitor* eachRow = nullptr) {
    // Blocks a power of two wide are narrowed to one column by halving the
    // columns, which runs in vector lanes; the columns past the plane's edge
    // hold an empty range.
    const bool halving = grid.size > 0 && (grid.size & (grid.size - 1)) == 0;
    const size_t span = halving ? static_cast<size_t>(grid.columns) * static_cast<size_t>(grid.size)
                                : static_cast<size_t>(grid.width);
    onEach(grid.rows, [&](int32_t by) {
        // The columns' ranges over the block row's rows, begun as its first row
        // (no room is cleared only to be folded into), then each block's over
        // its columns.
        const auto width = static_cast<size_t>(grid.width);
        std::unique_ptr<uint8_t[]> room(new uint8_t[3 * span]);
        uint8_t *least = room.get(), *greatest = least + span;
        std::memcpy(least, plane.row(grid.y0(by)), width);
        std::memcpy(greatest, plane.row(grid.y0(by)), width);
        std::memset(least + width, 255, span - width);
        std::memset(greatest + width, 0, span - width);
        for (int32_t y = grid.y0(by); y < grid.y1(by); ++y) {
            if (y > grid.y0(by)) foldRow(plane.row(y), grid.width, least, greatest);
            if (eachRow) (*eachRow)(y, plane.row(y));
        }
        if (halving) {
            uint8_t *leastHalf = greatest + span, *greatestHalf = leastHalf + span / 2;
            for (size_t count = span / 2; count >= static_cast<size_t>(grid.columns); count /= 2) {
                halveColumns(least, greatest, static_cast<int32_t>(count), leastHalf, greatestHalf);
                std::swap(least, leastHalf);
                std::swap(greatest, greatestHalf);
                if (count == static_cast<size_t>(grid.columns)) break;
            }
            store(by, least, greatest);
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
        store(by, least, greatest);
    });
}

}  // namespace

std::vector<BlockRange> blockRanges(const KivMaskPlane& plane, const BlockGrid& grid) {
    std::vector<BlockRange> ranges(static_cast<size_t>(grid.columns) * static_cast<size_t>(grid.rows));
    blockRowRanges(plane, grid, [&](int32_t by, const uint8_t* least, const uint8_t* greatest) {
        for (int32_t bx = 0; bx < grid.columns; ++bx)
            ranges[grid.at(bx, by)] = BlockRange{least[static_cast<size_t>(bx)], greatest[static_cast<size_t>(bx)]};
    });
    return ranges;
}

std::vector<BlockRange> neighbourhoodRanges(const BlockGrid& grid, const std::vector<BlockRange>& ranges) {
    const auto merge = [](BlockRange& a, const BlockRange& b) {
        a.least = std::min(a.least, b.least);
        a.greatest = std::max(a.greatest, b.greatest);
    };
    const int32_t k = grid.reachBlocks;
    // Each block's range merged with those of the blocks within the reach along the rows, or down the columns.
    const auto spread = [&](const std::vector<BlockRange>& from, bool down) {
        std::vector<BlockRange> to(from.size());
        for (int32_t by = 0; by < grid.rows; ++by)
            for (int32_t bx = 0; bx < grid.columns; ++bx) {
                const int32_t at = down ? by : bx, last = (down ? grid.rows : grid.columns) - 1;
                BlockRange range;
                for (int32_t j = std::max(0, at - k); j <= std::min(last, at + k); ++j)
                    merge(range, from[down ? grid.at(bx, j) : grid.at(j, by)]);
                to[grid.at(bx, by)] = range;
            }
        return to;
    };
    return spread(spread(ranges, false), true);
}

namespace {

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

}  // namespace

CellRanges rangesByCells(const KivMaskPlane& plane, const BlockGrid& grid, int32_t cell, const RowVisitor* eachRow) {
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
    }, eachRow);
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

}  // namespace kivmask
