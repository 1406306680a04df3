/*
 * Fills selected pixels by copying colours from places whose surroundings look alike. processCPU()
 * copies the input to the output, prepare() sorts the pixels into points to fill and points to
 * copy from, and runPasses() goes over the points to fill several times, refining earlier choices.
 * Within a pass, each worker scores candidates for its own points in synthesize() while reading
 * colours, flags and sources that other workers may be writing, so those arrays are accessed
 * atomically. The result reaches the output only after the last pass, and release() then ends the
 * memory reservation.
 */
#include "engine/adjustments/KivInpaintOperation.h"

#include "engine/storage/KivStorage2.h"
#include "engine/storage/KivStorage2Lock.h"
#include "engine/storage/KivStorageManager.h"
#include "platform/Error.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>

namespace {

// Would unpack to x = y = 65535, which no pixel can have while sides are limited to 65535.
constexpr uint32_t kNoSource = 0xFFFFFFFFu;
// As much as one colour channel being wrong by its full range, 65025.
constexpr int64_t kOutsideCost = 255 * 255;
constexpr int32_t kLargestScore = std::numeric_limits<int32_t>::max();
constexpr int kMaxRing = 4095;
constexpr int kRandomDraws = 10;
constexpr int kAttemptsPerDraw = 3;
// Points and sources are kept as 16-bit coordinates.
constexpr int32_t kLargestSide = 0xFFFF;

int channel(uint32_t color, int shift) { return int((color >> shift) & 0xFF); }

// Squared distance over the three colour channels, alpha ignored: (10, 20, 30) against (13, 16,
// 30) gives 9 + 16 = 25.
int64_t colorDistance(uint32_t a, uint32_t b) {
    int64_t sum = 0;
    for (const int shift : {0, 8, 16}) {
        const int64_t d = channel(a, shift) - channel(b, shift);
        sum += d * d;
    }
    return sum;
}

// Workers read cells that others may be writing, so plain reads would be a data race. The cast is
// needed because atomic_ref takes a non-const object; nothing is written through it.
uint32_t load(const uint32_t& cell) {
    return std::atomic_ref<uint32_t>(const_cast<uint32_t&>(cell)).load(std::memory_order_relaxed);
}

void store(uint32_t& cell, uint32_t value) { std::atomic_ref<uint32_t>(cell).store(value, std::memory_order_relaxed); }

}  // namespace

void KivInpaintOperation::init() { KivOperation2::init(); }

uint32_t KivInpaintOperation::targetAt(Point p) const { return load(target_[indexOf(p)]); }

// Gives 0 outside the rectangle or where no colour may be taken yet, 1 for an original usable
// pixel and 2 for a filled one. The acquire pairs with the release in synthesize(): whoever sees 2
// for a newly filled point also sees its colour and source.
uint8_t KivInpaintOperation::hasValueAt(Point p) const {
    if (!inside(p)) return 0;
    return std::atomic_ref<uint8_t>(hasValue_[indexOf(p)]).load(std::memory_order_acquire);
}

// x sits in the low 16 bits and y in the high ones: 131077 is 2 × 65536 + 5, the point (5, 2).
// Original pixels have no source and give (−1, −1).
KivInpaintOperation::Point KivInpaintOperation::sourceAt(Point p) const {
    const uint32_t packed = load(sourceOf_[indexOf(p)]);
    if (packed == kNoSource) return {-1, -1};
    return {int32_t(packed & 0xFFFF), int32_t(packed >> 16)};
}

void KivInpaintOperation::processCPU() {
    outcome_ = Outcome::NotRun;
    passesRun_ = 0;
    reservedBytes_ = 0;
    const auto& input = inputStorage1();
    const auto& output = outputStorage();
    // The row copies below use the input's size for both buffers, so a mismatch has to end here,
    // with the outcome left at NotRun.
    if (!input || !output || input->width() != output->width() || input->height() != output->height()) return;
    const auto inputLock = KivStorage2Lock::unlessLocked(*input, KivStorage2Lock::Access::Read);
    const auto outputLock = KivStorage2Lock::unlessLocked(*output, KivStorage2Lock::Access::Write);
    if (!input->data8() || !output->data8()) return;
    const auto& mask = maskStorage();
    std::optional<KivStorage2Lock> maskLock;
    if (mask) maskLock.emplace(KivStorage2Lock::unlessLocked(*mask, KivStorage2Lock::Access::Read));

    // Whatever happens below, the output starts as the input: a refusal leaves it so.
    const int w = input->width(), h = input->height();
    for (int y = 0; y < h; ++y)
        std::memcpy(output->data8() + std::ptrdiff_t(y) * output->bytesPerRow(),
                    input->data8() + std::ptrdiff_t(y) * input->bytesPerRow(), std::size_t(w) * 4);
    output->setPlainColor(std::nullopt);

    if (!mask || !mask->data8() || w <= 0 || h <= 0) {
        outcome_ = Outcome::NothingSelected;
        return;
    }
    // Larger coordinates would not fit the packed sources, so such a picture is refused before
    // anything is allocated.
    if (w > kLargestSide || h > kLargestSide) {
        outcome_ = Outcome::OutOfMemory;
        return;
    }
    const int maskStep = std::max(1, mask->bytesPerPixel());
    // prepare() sets the outcome itself when it refuses.
    if (!prepare(input->data8(), input->bytesPerRow(), mask->data8(), mask->bytesPerRow(), maskStep, mask->width(),
                 mask->height())) {
        release();
        return;
    }
    // The seeds come from random(), so two runs over the same input can fill differently.
    std::minstd_rand ordering(static_cast<std::minstd_rand::result_type>(::random()));
    orderTargetPoints(ordering);
    const int workers = std::clamp(workers_ > 0 ? workers_ : KivStorageManager::sharedInstance().cpuCores(), 1, kMaxWorkers);
    runPasses(workers);
    // target_ has no row padding, unlike the buffers, hence the different strides. Unselected
    // pixels come back unchanged, since the passes write only to selected points. This has to
    // precede release(), which empties target_.
    for (int y = 0; y < h; ++y)
        std::memcpy(output->data8() + std::ptrdiff_t(y) * output->bytesPerRow(),
                    target_.data() + std::ptrdiff_t(y) * w, std::size_t(w) * 4);
    outcome_ = Outcome::Filled;
    release();
}

bool KivInpaintOperation::prepare(const uint8_t* corpus, int corpusBytesPerRow, const uint8_t* mask,
                                  int maskBytesPerRow, int maskStep, int maskWidth, int maskHeight) {
    const auto& input = *inputStorage1();
    width_ = input.width();
    height_ = input.height();
    // Pixels beyond the mask count as unselected. Masks of four or more bytes per pixel are read
    // from their fourth byte, narrower ones from their first, and a value above 0 selects fully.
    const auto selectedAt = [&](int x, int y) {
        if (x >= maskWidth || y >= maskHeight) return false;
        const uint8_t* m = mask + std::ptrdiff_t(y) * maskBytesPerRow + std::ptrdiff_t(x) * maskStep;
        return (maskStep >= 4 ? m[3] : m[0]) != 0;
    };
    const auto alphaAt = [&](int x, int y) { return corpus[std::ptrdiff_t(y) * corpusBytesPerRow + x * 4 + 3]; };

    // Counted first, so that what is allocated is known and checked before anything is.
    uint64_t selected = 0, usable = 0;
    for (int y = 0; y < height_; ++y)
        for (int x = 0; x < width_; ++x) {
            // Unselected pixels with alpha 0 fall into neither group: they are not filled and not
            // copied from.
            if (selectedAt(x, y)) ++selected;
            else if (alphaAt(x, y) != 0) ++usable;
        }
    if (selected == 0) {
        outcome_ = Outcome::NothingSelected;
        return false;
    }
    if (usable == 0) {
        outcome_ = Outcome::NoUsableSurroundings;
        return false;
    }
    const uint64_t pixels = uint64_t(width_) * uint64_t(height_);
    // The 21 × 21 is the most areas prepareCorpusAreas() can make, as it cuts the longer side into
    // at most 20 steps and adds one column and row.
    const uint64_t bytes = pixels * (sizeof(uint32_t) + sizeof(uint8_t) + sizeof(uint32_t)) +
                           (selected + usable) * sizeof(Point) + 21 * 21 * sizeof(Area);
    KivStorageManager& storage = KivStorageManager::sharedInstance();
    Error error;
    if (!storage.reserveWorkingMemory(pixels, bytes, &error)) {
        outcome_ = Outcome::OutOfMemory;
        return false;
    }
    storage.reserveMemory(bytes);
    // Tells release() that there is a reservation to give back.
    reservedBytes_ = bytes;

    target_.resize(pixels);
    hasValue_.assign(pixels, 0);
    sourceOf_.assign(pixels, kNoSource);
    targetPoints_.clear();
    targetPoints_.reserve(selected);
    corpusPoints_.clear();
    corpusPoints_.reserve(usable);
    for (int y = 0; y < height_; ++y) {
        // Selected pixels keep their old colour in target_ for now; their flag of 0 stops them
        // from being taken as neighbours or candidates until they are filled.
        std::memcpy(target_.data() + std::ptrdiff_t(y) * width_, corpus + std::ptrdiff_t(y) * corpusBytesPerRow,
                    std::size_t(width_) * 4);
        for (int x = 0; x < width_; ++x) {
            if (selectedAt(x, y)) {
                targetPoints_.push_back({x, y});
            } else if (alphaAt(x, y) != 0) {
                hasValue_[std::size_t(y) * std::size_t(width_) + std::size_t(x)] = 1;
                corpusPoints_.push_back({x, y});
            }
        }
    }
    prepareCorpusAreas();
    return true;
}

// Summarises the usable pixels in square tiles, with their count and mean colour, for choosing
// where to search. A 1000 × 600 picture gets tiles of 50; column 20 starts at x = 1000, holds
// nothing and is dropped. Runs once before the passes, so filled pixels never change the summary.
void KivInpaintOperation::prepareCorpusAreas() {
    const int s = std::max(1, int(std::ceil(double(std::max(width_, height_)) / 20.0)));
    corpusAreaSize_ = s;
    corpusAreas_.clear();
    for (int row = 0; row <= height_ / s; ++row)
        for (int column = 0; column <= width_ / s; ++column) {
            Area area;
            area.x0 = column * s;
            area.y0 = row * s;
            int64_t r = 0, g = 0, b = 0;
            for (int y = area.y0; y < std::min(area.y0 + s, height_); ++y)
                for (int x = area.x0; x < std::min(area.x0 + s, width_); ++x) {
                    const std::size_t at = std::size_t(y) * std::size_t(width_) + std::size_t(x);
                    if (hasValue_[at] != 1) continue;
                    const uint32_t c = target_[at];
                    r += channel(c, 0);
                    g += channel(c, 8);
                    b += channel(c, 16);
                    ++area.pixelsCount;
                }
            // Dropping empty tiles avoids a division by 0 and guarantees that each kept tile has a
            // pixel to offer.
            if (area.pixelsCount == 0) continue;
            area.r = int32_t(r / area.pixelsCount);
            area.g = int32_t(g / area.pixelsCount);
            area.b = int32_t(b / area.pixelsCount);
            corpusAreas_.push_back(area);
        }
}

// Mixes the order so that the shortened later passes cover points from all over the selection
// rather than its top rows.
void KivInpaintOperation::orderTargetPoints(std::minstd_rand& random) {
    const std::size_t n = targetPoints_.size();
    for (std::size_t i = 0; i < n; ++i) std::swap(targetPoints_[i], targetPoints_[random() % n]);
}

void KivInpaintOperation::runPasses(int workers) {
    const int64_t n = int64_t(targetPoints_.size());
    int64_t ends[kPasses];
    ends[0] = n;
    ends[1] = n;
    // The first two passes visit every point and the later ones a shrinking front part: 1000
    // points give 1000, 1000, 750, 562, 421 and so on.
    for (int k = 1; k + 1 < kPasses; ++k) ends[k + 1] = 3 * ends[k] / 4;
    perfectMatchDiff_ = 500;
    slots_.assign(std::size_t(workers), Worker{});
    // Each worker has its own generator, so drawing numbers needs no locking.
    for (Worker& worker : slots_) worker.random.seed(static_cast<std::minstd_rand::result_type>(::random()));
    for (int pass = 0; pass < kPasses; ++pass) {
        for (Worker& worker : slots_) worker.matchSum = worker.matchCount = worker.written = 0;
        // Has to be set before the workers start, because processCore() reads it.
        passEnd_ = int32_t(ends[pass]);
        processOnCores(workers);
        ++passesRun_;
        int64_t matchSum = 0, matchCount = 0, written = 0;
        for (const Worker& worker : slots_) {
            matchSum += worker.matchSum;
            matchCount += worker.matchCount;
            written += worker.written;
        }
        // A pass that wrote nothing would write nothing again.
        if (matchCount == 0) break;
        // The score that counts as good enough follows the last pass: a sum of 90000 over 300
        // matches averages 300, giving 150. It never exceeds 500, and at 0 only an exact match
        // ends a search early.
        perfectMatchDiff_ = std::min<int64_t>(500, matchSum / matchCount / 2);
        // Measured against all points, not just those of this pass: with 10,000 points, 49 changes
        // end the run.
        if (float(written) / float(n) < 0.005f) break;
    }
}

void KivInpaintOperation::release() {
    // A refusal before the reservation leaves reservedBytes_ at 0, and then there is nothing to
    // give back.
    if (reservedBytes_ > 0) KivStorageManager::sharedInstance().unreserveMemory();
    target_ = {};
    hasValue_ = {};
    sourceOf_ = {};
    targetPoints_ = {};
    corpusPoints_ = {};
    corpusAreas_ = {};
    slots_ = {};
}

void KivInpaintOperation::processCore(int core, int cores) {
    if (core < 0 || std::size_t(core) >= slots_.size()) return;
    // cores is the stride of the loop in synthesize(), so 0 would never advance.
    synthesize(passEnd_, core, std::max(cores, 1));
}

// Worker 1 of 4 takes points 1, 5, 9 and so on, so no two workers write the same point. Each point
// first tries the places its neighbours' sources suggest, then random draws if none was good
// enough. Returns how many points changed.
int32_t KivInpaintOperation::synthesize(int32_t end, int core, int cores) {
    Worker& worker = slots_[std::size_t(core)];
    Neighbor neighbors[kMaxNeighbors];
    for (int32_t l = core; l < end; l += cores) {
        const Point p = targetPoints_[std::size_t(l)];
        const int count = prepareNeighbors(p, neighbors);
        int64_t bestDiff = kLargestScore;
        // 1 means that no candidate was accepted; computeBestFit() replaces it with 3 for a
        // neighbour's suggestion or 4 for a random draw.
        int lastBetterment = 1;
        Point bestMatch{-1, -1};
        // Where p would have come from had it continued a neighbour's patch.
        for (int i = 0; i < count; ++i) {
            const Neighbor& n = neighbors[i];
            if (n.source.x == -1) continue;
            // A right-hand neighbour (dx = 1) copied from (40, 12) suggests (39, 12). Entry 0 has
            // no offset, so the point's own earlier source competes first.
            const Point candidate{n.source.x - n.dx, n.source.y - n.dy};
            if (hasValueAt(candidate) == 0) continue;
            if (computeBestFit(candidate, count, neighbors, bestDiff, lastBetterment, 3, bestMatch)) break;
        }
        if (bestDiff >= perfectMatchDiff_) {
            const uint32_t color = averageColor(count, neighbors);
            const int32_t weightSum = calculateAreasWeights(color, p, worker);
            for (int draw = 0; draw < kRandomDraws; ++draw) {
                const Point candidate = getAreaRandomCorpusPoint(color, weightSum, worker);
                if (computeBestFit(candidate, count, neighbors, bestDiff, lastBetterment, 4, bestMatch)) break;
            }
        }
        if (lastBetterment == 1 || !inside(bestMatch)) continue;
        const std::size_t at = indexOf(p);
        // An unchanged source is not counted as written, which lets runPasses() notice that the
        // fill has settled.
        if (bestMatch == sourceAt(p)) continue;
        worker.matchSum += bestDiff;
        ++worker.matchCount;
        store(target_[at], targetAt(bestMatch));
        store(sourceOf_[at], uint32_t(bestMatch.x) | (uint32_t(bestMatch.y) << 16));
        // Stored last and with release, so that the flag is not seen before the colour and source
        // it vouches for.
        std::atomic_ref<uint8_t>(hasValue_[at]).store(2, std::memory_order_release);
        ++worker.written;
    }
    return worker.written;
}

// Collects the nearest pixels that have a value, ring by ring, until the array is full. Colours
// are copied here, so all candidates for p are judged against the same values even if other
// workers change those pixels meanwhile.
int KivInpaintOperation::prepareNeighbors(Point p, Neighbor* neighbors) const {
    int count = 0;
    // Entry 0 is p itself, listed whether or not it has a value; computeBestFit() leaves its
    // colour out of the score.
    neighbors[count++] = {targetAt(p), 0, 0, sourceAt(p)};
    const auto take = [&](int dx, int dy) {
        const Point at{p.x + dx, p.y + dy};
        if (count >= kMaxNeighbors || hasValueAt(at) == 0) return;
        neighbors[count++] = {targetAt(at), dx, dy, sourceAt(at)};
    };
    // Rings beyond the rectangle hold nothing.
    const int lastRing = std::min(kMaxRing, std::max(width_, height_));
    for (int r = 1; r <= lastRing && count < kMaxNeighbors; ++r) {
        for (int dx = std::max(-r, -p.x); dx <= r && p.x + dx < width_ && count < kMaxNeighbors; ++dx) {
            // The outer columns of a ring are walked in full, the ones between only at top and
            // bottom: ring 1 gives 3 + 2 + 3 = 8 positions, none twice.
            if (dx == -r || dx == r) {
                for (int dy = std::max(-r, -p.y); dy <= r && p.y + dy < height_; ++dy) take(dx, dy);
            } else {
                take(dx, -r);
                take(dx, r);
            }
        }
    }
    return count;
}

// Compares the surroundings of the candidate with those of the point and keeps it only if strictly
// better, so ties stay with the earlier one. The return value says whether to stop searching: with
// a threshold of 150 and a best of 300, a score of 200 becomes the best but returns false, while
// 120 returns true.
bool KivInpaintOperation::computeBestFit(Point candidate, int count, const Neighbor* neighbors, int64_t& bestDiff,
                                         int& lastBetterment, int bettermentKind, Point& bestMatch) const {
    int64_t diff = 0;
    for (int i = 0; i < count; ++i) {
        const Point at{candidate.x + neighbors[i].dx, candidate.y + neighbors[i].dy};
        // Positions outside are charged rather than read, so candidates near the edge are at a
        // disadvantage but still possible.
        if (!inside(at)) diff += kOutsideCost;
        else if (i > 0) diff += colorDistance(neighbors[i].color, targetAt(at));
        if (diff >= bestDiff) return false;
    }
    bestDiff = diff;
    lastBetterment = bettermentKind;
    bestMatch = candidate;
    return diff <= perfectMatchDiff_;
}

uint32_t KivInpaintOperation::averageColor(int count, const Neighbor* neighbors) {
    int64_t r = 0, g = 0, b = 0, n = 0;
    for (int i = 0; i < count; ++i) {
        const uint32_t c = neighbors[i].color;
        // Fully transparent neighbours would pull the mean towards a colour nobody sees.
        if (channel(c, 24) == 0) continue;
        r += channel(c, 0);
        g += channel(c, 8);
        b += channel(c, 16);
        ++n;
    }
    if (n == 0) return 0;
    // Rounded to the nearest, halves up (the sums are never negative).
    const auto mean = [n](int64_t sum) { return uint32_t((2 * sum + n) / (2 * n)); };
    return mean(r) | (mean(g) << 8) | (mean(b) << 16);
}

// Picks up to four tiles whose centres are nearest to p and weights them by how full they are and
// how close their mean colour is to the given one. The sum can be 0, which
// getAreaRandomCorpusPoint() has to handle.
int32_t KivInpaintOperation::calculateAreasWeights(uint32_t color, Point p, Worker& worker) const {
    const int s = corpusAreaSize_;
    worker.chosenLength = 0;
    for (int step = 0; step < 4; ++step) {
        double best = double(kLargestScore);
        int found = kNoArea;
        for (int i = 0; i < int(corpusAreas_.size()); ++i) {
            if (std::find(worker.chosen, worker.chosen + worker.chosenLength, i) != worker.chosen + worker.chosenLength)
                continue;
            const double cx = corpusAreas_[std::size_t(i)].x0 + s / 2.0 - p.x;
            const double cy = corpusAreas_[std::size_t(i)].y0 + s / 2.0 - p.y;
            const double d = cx * cx + cy * cy;
            // Truncating does not change the choice: the squared distances all end in .0 for an
            // even s and in .5 for an odd one. Equal distances keep the earlier tile.
            if (d < std::trunc(best)) {
                best = d;
                found = i;
            }
        }
        if (found == kNoArea) break;
        worker.chosen[worker.chosenLength++] = found;
    }
    int32_t sum = 0;
    for (int k = 0; k < worker.chosenLength; ++k) {
        const Area& a = corpusAreas_[std::size_t(worker.chosen[k])];
        const int d = std::abs(channel(color, 0) - a.r) + std::abs(channel(color, 8) - a.g) +
                      std::abs(channel(color, 16) - a.b);
        const double likeness = 1.0 - d / 765.0;
        // Between 0 and 1000: a half-full tile with a colour difference of 153 has a likeness of
        // 0.8 and weighs 0.5 × 0.64 × 1000 = 320.
        worker.weights[k] = int32_t(std::floor(double(a.pixelsCount) / (double(s) * s) * likeness * likeness * 1000.0));
        sum += worker.weights[k];
    }
    return sum;
}

// Makes a few weighted draws and returns the usable pixel closest to the given colour, falling
// back to a scan of the last tile drawn and then to a random original pixel.
KivInpaintOperation::Point KivInpaintOperation::getAreaRandomCorpusPoint(uint32_t color, int32_t weightSum,
                                                                        Worker& worker) const {
    const int s = corpusAreaSize_;
    uint32_t a = worker.random(), b = worker.random();
    int examined = kNoArea;
    int64_t bestScore = -1;
    Point best{-1, -1};
    for (int attempt = 0; attempt < kAttemptsPerDraw; ++attempt) {
        const uint32_t g = worker.random();
        // Avoids a modulo by 0; with no tile drawn, the last line of the method supplies the
        // point.
        if (weightSum <= 0) continue;
        const int64_t h = int64_t(g % uint32_t(weightSum));
        int picked = kNoArea;
        int64_t total = 0;
        for (int k = 0; k < worker.chosenLength && picked == kNoArea; ++k) {
            // Each tile owns a stretch as long as its weight: with weights 320, 80, 0 and 100, h =
            // 350 falls into the second, and the third can never be picked.
            if (h >= total && h < total + worker.weights[k]) picked = worker.chosen[k];
            total += worker.weights[k];
        }
        if (picked == kNoArea) continue;
        examined = picked;
        const Area& area = corpusAreas_[std::size_t(picked)];
        // In tiles cut off by the edge this can land outside the picture, where hasValueAt() gives
        // 0.
        const Point candidate{area.x0 + int32_t(a % uint32_t(s)), area.y0 + int32_t(b % uint32_t(s))};
        // The next attempt uses the offsets mirrored, so it looks elsewhere even in the same tile.
        std::swap(a, b);
        if (hasValueAt(candidate) == 0) continue;
        const int64_t score = colorDistance(color, targetAt(candidate));
        if (bestScore < 0 || score < bestScore) {
            bestScore = score;
            best = candidate;
        }
    }
    if (bestScore >= 0) return best;
    if (examined != kNoArea) {
        // The first usable position of the area, from the drawn offset on, wrapping inside it.
        const Area& area = corpusAreas_[std::size_t(examined)];
        // With s = 50 and ox = 48 the columns run 48, 49, 0, 1 and on. The scan finds a pixel,
        // because tiles without usable ones were never kept.
        const int32_t ox = int32_t(a % uint32_t(s)), oy = int32_t(b % uint32_t(s));
        for (int k = 0; k < s; ++k)
            for (int l = 0; l < s; ++l) {
                const Point at{area.x0 + (ox + l) % s, area.y0 + (oy + k) % s};
                if (hasValueAt(at) != 0) return at;
            }
    }
    // Never empty: a run without usable pixels is refused before the passes.
    return corpusPoints_[worker.random() % corpusPoints_.size()];
}
