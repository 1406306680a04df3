/*
 * Turns a byte map of distances into a fill mask and keeps, beside it, a span for each row and
 * column. processCPU clears both, runs one of two fills, then may run an edge pass over the
 * result. The edge passes and filledRect look for pixels through the spans, so a fill that left
 * them too narrow would lose pixels there. Passes striped over cores share the spans of the other
 * direction, hence the atomic updates.
 */
#include "engine/graph/KivBucketFillOperation.h"

#include "engine/graph/KivParameterKey.h"
#include "engine/storage/KivStorage2.h"
#include "engine/storage/KivStorageManager.h"
#include "platform/Dispatch.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>

namespace {

// Span updates that cores running side by side must not lose.
void lowerTo(int32_t& slot, int32_t value) {
    std::atomic_ref<int32_t> ref(slot);
    int32_t current = ref.load(std::memory_order_relaxed);
    // A failed exchange reloads current, so the loop tests again against what another core stored
    // and stops once the slot is low enough.
    while (value < current && !ref.compare_exchange_weak(current, value, std::memory_order_relaxed)) {
    }
}

void raiseTo(int32_t& slot, int32_t value) {
    std::atomic_ref<int32_t> ref(slot);
    int32_t current = ref.load(std::memory_order_relaxed);
    while (value > current && !ref.compare_exchange_weak(current, value, std::memory_order_relaxed)) {
    }
}

// An empty span is (999999, −999999), so the first value sets both ends: 7 gives (7, 7), then 4
// gives (4, 7).
void widen(std::vector<int32_t>& first, std::vector<int32_t>& last, int index, int32_t value) {
    lowerTo(first[static_cast<std::size_t>(index)], value);
    raiseTo(last[static_cast<std::size_t>(index)], value);
}

bool isOneBytePerPixelInRAM(const std::shared_ptr<KivStorage2>& storage) {
    return storage && storage->data8() && storage->bytesPerPixel() == 1;
}

}  // namespace

template <class Body>
void KivBucketFillOperation::onCores(const Body& body) {
    const int cores = std::max(1, static_cast<int>(KivStorageManager::sharedInstance().cpuCores()));
    dispatchApply(static_cast<std::size_t>(cores), [&](std::size_t core) { body(static_cast<int>(core), cores); });
}

void KivBucketFillOperation::processCPU() {
    const std::shared_ptr<KivStorage2>& input = inputStorage1();
    const std::shared_ptr<KivStorage2>& output = outputStorage();
    // Emptied before the checks, so that after an early return filledRect gives the null rectangle
    // and not the last run's.
    w_ = h_ = 0;
    firstFilledPixelInRows_.clear();
    lastFilledPixelInRows_.clear();
    firstFilledPixelInCols_.clear();
    lastFilledPixelInCols_.clear();
    if (!isOneBytePerPixelInRAM(input) || !isOneBytePerPixelInRAM(output)) return;
    w_ = std::min(input->width(), output->width());
    h_ = std::min(input->height(), output->height());
    const bool contiguous = parameter(KivParameterKey::contiguous).boolValue();
    const int edge = parameter(KivParameterKey::edge).intValue();
    // The whole output is cleared, also where it is larger than the input: isClose takes Unvisited
    // to mean not filled yet.
    for (int y = 0; y < output->height(); ++y)
        std::memset(output->data8() + static_cast<std::ptrdiff_t>(y) * output->bytesPerRow(), 0,
                    static_cast<std::size_t>(output->width()));
    distances_ = input->data8();
    distanceStride_ = input->bytesPerRow();
    mask_ = output->data8();
    maskStride_ = output->bytesPerRow();
    tolerance_ = parameter(KivParameterKey::tolerance).intValue();
    firstFilledPixelInRows_.assign(static_cast<std::size_t>(h_), NoFirstPixel);
    lastFilledPixelInRows_.assign(static_cast<std::size_t>(h_), NoLastPixel);
    firstFilledPixelInCols_.assign(static_cast<std::size_t>(w_), NoFirstPixel);
    lastFilledPixelInCols_.assign(static_cast<std::size_t>(w_), NoLastPixel);

    if (contiguous)
        processContigous();
    else
        processByColor();
    if (edge == KivFillEdgeAntialias)
        processEdgeAntialias();
    else if (edge == KivFillEdgeSmart)
        processEdgeSmart();
    distances_ = nullptr;
    mask_ = nullptr;
}

CGRect KivBucketFillOperation::filledRect() const {
    // Reads the row spans alone. Rows 2 to 4 filled from column 3 to 7 give x 3, y 2, width 7 − 3
    // + 1 = 5 and height 3.
    int32_t minX = NoFirstPixel, maxX = NoLastPixel, minY = -1, maxY = -1;
    for (int y = 0; y < static_cast<int>(lastFilledPixelInRows_.size()); ++y) {
        if (lastFilledPixelInRows_[static_cast<std::size_t>(y)] < 0) continue;
        minX = std::min(minX, firstFilledPixelInRows_[static_cast<std::size_t>(y)]);
        maxX = std::max(maxX, lastFilledPixelInRows_[static_cast<std::size_t>(y)]);
        if (minY < 0) minY = y;
        maxY = y;
    }
    if (minY < 0) return CGRectNull;
    return CGRectMake(minX, minY, maxX - minX + 1, maxY - minY + 1);
}

// --- Contiguous fill -----------------------------------------------------------------------------

void KivBucketFillOperation::processContigous() {
    const double seedX = parameter(KivParameterKey::seedX).doubleValue();
    const double seedY = parameter(KivParameterKey::seedY).doubleValue();
    // A seed outside the input (or not a number) fills nothing.
    if (!(seedX >= 0 && seedY >= 0 && seedX < w_ && seedY < h_)) return;
    // Truncation comes after the range test: 3.9 becomes 3, while −0.5, which would become 0, has
    // been turned away already.
    const int x = static_cast<int>(seedX), y = static_cast<int>(seedY);
    // The seed is filled whatever its distance; the run grows from it.
    mask(x, y) = Filled;
    runsToFill_.clear();
    runsToFill_.emplace_back(x, y);
    while (!runsToFill_.empty()) {
        const auto [runX, runY] = runsToFill_.back();
        // Copied out and popped first, since fillRunFrom pushes onto the same vector and may move
        // its contents.
        runsToFill_.pop_back();
        fillRunFrom(runX, runY);
    }
    runsToFill_ = {};
}

void KivBucketFillOperation::fillRunFrom(int x, int y) {
    // The walk also stops at pixels already filled, so a run pushed earlier may have shrunk to its
    // first pixel by now; the rows beside that pixel still have to be searched.
    int x0 = x, x1 = x;
    while (x0 > 0 && isClose(x0 - 1, y)) --x0;
    while (x1 + 1 < w_ && isClose(x1 + 1, y)) ++x1;
    std::memset(&mask(x0, y), Filled, static_cast<std::size_t>(x1 - x0 + 1));
    const auto row = static_cast<std::size_t>(y);
    firstFilledPixelInRows_[row] = std::min(firstFilledPixelInRows_[row], x0);
    lastFilledPixelInRows_[row] = std::max(lastFilledPixelInRows_[row], x1);
    int32_t* firstInCols = firstFilledPixelInCols_.data();
    int32_t* lastInCols = lastFilledPixelInCols_.data();
    for (int i = x0; i <= x1; ++i) {
        firstInCols[i] = std::min(firstInCols[i], y);
        lastInCols[i] = std::max(lastInCols[i], y);
    }
    // Each close run beside this one is marked where it is found, so it is pushed once.
    for (const int ny : {y - 1, y + 1}) {
        if (ny < 0 || ny >= h_) continue;
        // With this run at 2 to 6 and close pixels at 2, 3 and 5 in the next row, 2 and 5 are
        // pushed. A run reaching past x0 or x1 is followed to its ends when popped.
        bool inRun = false;
        for (int i = x0; i <= x1; ++i) {
            const bool close = isClose(i, ny);
            if (close && !inRun) {
                mask(i, ny) = Filled;
                runsToFill_.emplace_back(i, ny);
            }
            inRun = close;
        }
    }
}

// --- Fill by colour ------------------------------------------------------------------------------

void KivBucketFillOperation::processByColor() {
    onCores([this](int core, int cores) { processByColorCore(core, cores); });
}

void KivBucketFillOperation::processByColorCore(int core, int cores) {
    // A row belongs to one core, so its span is gathered in locals and stored once; columns are
    // crossed by several cores, so theirs go through widen.
    forEachRowOfCore(core, cores, h_, [this](int y) {
        int32_t first = NoFirstPixel, last = NoLastPixel;
        for (int x = 0; x < w_; ++x) {
            if (distance(x, y) > tolerance_) {
                mask(x, y) = Unvisited;
                continue;
            }
            mask(x, y) = Filled;
            widen(firstFilledPixelInCols_, lastFilledPixelInCols_, x, y);
            first = std::min(first, x);
            last = std::max(last, x);
        }
        firstFilledPixelInRows_[static_cast<std::size_t>(y)] = first;
        lastFilledPixelInRows_[static_cast<std::size_t>(y)] = last;
    });
}

// --- Antialiased edge ----------------------------------------------------------------------------

int KivBucketFillOperation::getFirstRowToAntialias() const {
    // The row above the fill may touch it, so it counts too: a fill from row 5 starts at 4, one
    // from row 0 at 0.
    for (int y = 0; y < h_; ++y)
        if (lastFilledPixelInRows_[static_cast<std::size_t>(y)] >= 0) return std::max(0, y - 1);
    return -1;
}

int KivBucketFillOperation::getLastRowToAntialias() const {
    for (int y = h_ - 1; y >= 0; --y)
        if (lastFilledPixelInRows_[static_cast<std::size_t>(y)] >= 0) return std::min(h_ - 1, y + 1);
    return -1;
}

void KivBucketFillOperation::processEdgeAntialias() {
    const int y0 = getFirstRowToAntialias();
    if (y0 < 0) return;
    processEdgeAntialiasCore(0, 1, y0, getLastRowToAntialias());
}

void KivBucketFillOperation::processEdgeAntialiasCore(int core, int cores, int y0, int y1) {
    const auto isFilled = [this](int x, int y) { return x >= 0 && y >= 0 && x < w_ && y < h_ && mask(x, y) == Filled; };
    for (int y = y0 + core; y <= y1; y += cores) {
        // A pixel's eight neighbours lie in these three rows, so one pixel either side of their
        // joint span is enough: spans 4 to 6 and 5 to 9 search 3 to 10.
        int32_t a = NoFirstPixel, b = NoLastPixel;
        for (int ny = std::max(0, y - 1); ny <= std::min(h_ - 1, y + 1); ++ny) {
            a = std::min(a, firstFilledPixelInRows_[static_cast<std::size_t>(ny)]);
            b = std::max(b, lastFilledPixelInRows_[static_cast<std::size_t>(ny)]);
        }
        if (b < 0) continue;
        const int xEnd = std::min(b + 1, w_ - 1);
        for (int x = std::max(a - 1, 0); x <= xEnd; ++x) {
            if (mask(x, y) == Filled) continue;
            bool nextToFill = false;
            for (int dy = -1; dy <= 1 && !nextToFill; ++dy)
                for (int dx = -1; dx <= 1 && !nextToFill; ++dx)
                    nextToFill = (dx != 0 || dy != 0) && isFilled(x + dx, y + dy);
            if (!nextToFill) continue;
            // 255 − (distance − tolerance) beyond the tolerance, taken modulo 256.
            mask(x, y) = static_cast<uint8_t>((tolerance_ - distance(x, y) - 1) & 0xFF);
            widen(firstFilledPixelInRows_, lastFilledPixelInRows_, y, x);
        }
    }
}

// --- Smart edge ----------------------------------------------------------------------------------

void KivBucketFillOperation::processEdgeSmart() {
    // Each round goes right, left, down and up, every pass building on the ones before. After a
    // round that writes nothing the next would find the same mask, so the loop ends.
    for (int iteration = 0; iteration < 8; ++iteration) {
        std::atomic<int64_t> written{0};
        for (const int direction : {1, -1})
            onCores([&](int core, int cores) { written += processSmartHorizontalCore(core, cores, direction); });
        for (const int direction : {1, -1})
            onCores([&](int core, int cores) { written += processSmartVerticalCore(core, cores, direction); });
        if (written.load() == 0) break;
    }
}

namespace {

// One line of pixels (a row or a column) for the smart edge's walk.
struct SmartLine {
    uint8_t* mask;
    const uint8_t* distances;
    // Bytes from one pixel to the next: 1 along a row, the stride down a column, so one walk
    // serves both.
    std::ptrdiff_t maskStep;
    std::ptrdiff_t distanceStep;
    int length;

    uint8_t& m(int i) const { return mask[i * maskStep]; }
    uint8_t d(int i) const { return distances[i * distanceStep]; }
};

// Walks the line's filled span from its start in the direction and climbs the
// rising distances beyond every boundary of the fill; `wrote(i)` is told each
// pixel written, `widenSpan(i)` each end the line's span takes in. Returns the
// number of pixels written.
template <class Wrote, class Widen>
int64_t smartLine(const SmartLine& line, int32_t first, int32_t last, int d, const Wrote& wrote,
                  const Widen& widenSpan) {
    if (last < 0) return 0;
    const int far = d > 0 ? line.length - 1 : 0;
    const int end = d > 0 ? last : first;
    int64_t count = 0;
    int x = d > 0 ? first : last;
    while (d > 0 ? x <= end : x >= end) {
        const int k = x;
        // At the line's end the clamp makes n equal to k, so a filled k is skipped and nothing
        // outside is read.
        const int n = std::clamp(k + d, 0, line.length - 1);
        if (line.m(k) != KivBucketFillOperation::Filled || line.m(n) == KivBucketFillOperation::Filled ||
            line.d(n) < line.d(k)) {
            x += d;
            continue;
        }
        // v is the last distance climbed, p the last pixel reached, e one step past the last rise.
        // Going right from a filled k = 0 over distances 10, 20, 30, 30, 25, 25, the climb ends
        // with p = 3 and e = 3: pixels 0 to 2 are written, but not the flat pixel 3, as no rise
        // follows it.
        int v = line.d(k), e = k, p = k;
        for (;;) {
            const int q = p + d;
            // Stopping short of the far pixel keeps e = q + d inside the line; a span running past
            // it would send the next pass outside the mask.
            if (q < 0 || q >= line.length || q == far) break;
            if (line.m(q) == KivBucketFillOperation::Filled || line.d(q) == 255 || line.d(q) < v) break;
            if (line.d(q) > v) e = q + d;
            v = line.d(q);
            p = q;
        }
        if ((e - k) * d > 0) {
            // k is written again and counted, but e moves only after a rise beyond k, so a count
            // above zero means that the mask changed.
            for (int i = k; i != e; i += d) {
                line.m(i) = KivBucketFillOperation::Filled;
                wrote(i);
                ++count;
            }
            widenSpan(k);
            widenSpan(e);
        }
        // p is still k when nothing was climbed, so x moves on by at least one pixel.
        x = p + d;
    }
    return count;
}

}  // namespace

int64_t KivBucketFillOperation::processSmartHorizontalCore(int core, int cores, int direction) {
    int64_t count = 0;
    forEachRowOfCore(core, cores, h_, [&](int y) {
        const auto row = static_cast<std::size_t>(y);
        const SmartLine line{mask_ + static_cast<std::ptrdiff_t>(y) * maskStride_,
                             distances_ + static_cast<std::ptrdiff_t>(y) * distanceStride_, 1, 1, w_};
        // Each written pixel widens its column's span, which other cores may be widening too; the
        // row's own span needs just the two ends.
        count += smartLine(
            line, firstFilledPixelInRows_[row], lastFilledPixelInRows_[row], direction,
            [&](int x) { widen(firstFilledPixelInCols_, lastFilledPixelInCols_, x, y); },
            [&](int x) { widen(firstFilledPixelInRows_, lastFilledPixelInRows_, y, x); });
    });
    return count;
}

int64_t KivBucketFillOperation::processSmartVerticalCore(int core, int cores, int direction) {
    int64_t count = 0;
    forEachRowOfCore(core, cores, w_, [&](int x) {
        const auto column = static_cast<std::size_t>(x);
        // Starts at row 0 of column x. The spans swap roles here, and the row spans widened by
        // written pixels keep filledRect up to date.
        const SmartLine line{mask_ + x, distances_ + x, maskStride_, distanceStride_, h_};
        count += smartLine(
            line, firstFilledPixelInCols_[column], lastFilledPixelInCols_[column], direction,
            [&](int y) { widen(firstFilledPixelInRows_, lastFilledPixelInRows_, y, x); },
            [&](int y) { widen(firstFilledPixelInCols_, lastFilledPixelInCols_, x, y); });
    });
    return count;
}
