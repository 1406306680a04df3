#include "engine/brush/KivDabBatch.h"

#include "engine/graph/KivBandRunner.h"
#include "engine/graph/KivSpinLock.h"
#include "engine/storage/KivStorage2.h"
#include "engine/storage/KivStorage2Lock.h"
#include "platform/Dispatch.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <cstring>
#include <limits>
#include <mutex>
#include <optional>
#include <thread>

void KivDabBatch::add(const std::shared_ptr<KivStorage2>& tile, const KivDabRasterizer::Dab& dab,
                      std::initializer_list<const std::shared_ptr<KivStorage2>*> planes) {
    if (!tile) return;
    // Dabs come tile after tile in sorted drawing, so the last tile is the likely one.
    auto at = std::find_if(tiles_.rbegin(), tiles_.rend(), [&](const TileDabs& each) { return each.tile == tile; });
    if (at == tiles_.rend()) {
        tiles_.push_back({tile, {}, {}});
        if (!spareDabs_.empty()) {
            tiles_.back().dabs = std::move(spareDabs_.back());
            spareDabs_.pop_back();
        }
        at = tiles_.rbegin();
    }
    at->dabs.push_back(dab);
    at->stages.push_back(int(pickUps_.size()));
    // The dabs of a call share a few planes (the tip at a few scales): each is held once.
    for (const std::shared_ptr<KivStorage2>* plane : planes)
        if (plane && *plane && std::find(planes_.begin(), planes_.end(), *plane) == planes_.end())
            planes_.push_back(*plane);
    pixels_ += std::abs(dab.acrossX * dab.downY - dab.acrossY * dab.downX);
    if (dab.accumulation == KivDabRasterizer::Accumulation::Wet) wet_ = true;
}

KivDabBatch::Copy* KivDabBatch::copyOf(const std::shared_ptr<KivStorage2>& tile) {
    const auto known = copies_.constFind(tile->identifier());
    if (known != copies_.constEnd() && (*known)->tile == tile) return known->get();
    auto made = std::make_shared<Copy>();
    made->tile = tile;
    const std::size_t bytes = tile->sizeInBytes();
    // A tile still clear everywhere is not read back: its pixels are zeros.
    if (tile->plainColor() && *tile->plainColor() == Color::clearColor()) {
        made->pixels.reset(static_cast<uint8_t*>(std::calloc(std::max<std::size_t>(bytes, 1), 1)));
        if (!made->pixels) return nullptr;
    } else {
        made->pixels.reset(static_cast<uint8_t*>(std::malloc(std::max<std::size_t>(bytes, 1))));
        if (!made->pixels) return nullptr;
        const KivStorage2Lock lock(*tile, KivStorage2Lock::Access::Read);
        if (!tile->data8()) return nullptr;
        std::memcpy(made->pixels.get(), tile->data8(), bytes);
        made->sent = true;
    }
    copies_.insert(tile->identifier(), made);
    return made.get();
}

bool KivDabBatch::laysInPlace(KivStorage2& tile) { return keepsTilesInRAM_ && tile.keepInRAM() && tile.data8(); }

void KivDabBatch::findTargets() {
    laid_.clear();
    for (const TileDabs& each : tiles_) {
        const auto& tile = each.tile;
        if (tile->isCleanedUp() || tile->halfPacked() || !KivDabRasterizer::laysInto(tile->format())) continue;
        // A tile kept in RAM is laid into where it is; any other through its copy.
        Copy* copy = nullptr;
        KivDabRasterizer::Target target{nullptr, tile->width(), tile->height(),
                                        KivStorage2::fixBytesPerRow(int64_t(tile->width()) * tile->bytesPerPixel()),
                                        tile->format()};
        if (laysInPlace(*tile)) {
            forget(*tile);
            target.pixels = tile->data8();
            target.bytesPerRow = tile->bytesPerRow();
        } else {
            copy = copyOf(tile);
            if (!copy) continue;
            target.pixels = copy->pixels.get();
        }
        int top = target.height, bottom = 0;
        for (const auto& dab : each.dabs) {
            const auto [first, end] = KivDabRasterizer::rowsOf(dab, target);
            if (first >= end) continue;
            top = std::min(top, first);
            bottom = std::max(bottom, end);
        }
        laid_.push_back({&each, target, copy, int(tile->untrimmedRectInDocumentSpace().origin.y), top, bottom});
    }
}

void KivDabBatch::lay() {
    if (!pickUps_.empty()) {
        layWithPickUps();
        return;
    }
    if (tiles_.empty() && written_.empty()) return;
    std::vector<Band>& bands = bands_;
    bands.clear();
    const bool wetTeam = wet_ && pixels_ >= kWetPixelsForHelpers;
    const int rowsPerBand = wetTeam ? kWetRowsPerBand : kRowsPerBand;
    findTargets();
    // Dabs the caller lays alone are laid over all their rows at once: cut
    // into bands, a small dab straddling two would be set up twice for a few
    // rows more (a wet one's columns worked out and its tip's rows filtered
    // again). Each pixel takes its tile's dabs in the same order either way.
    if (!wetTeam && KivBandRunner::helpersFor(pixels_, 2) == 0) {
        for (const Laid& each : laid_)
            KivDabRasterizer::lay(each.tile->dabs, each.target, each.top, each.bottom);
        finish();
        return;
    }
    for (const Laid& each : laid_)
        for (int row = each.top; row < each.bottom; row += rowsPerBand)
            bands.push_back({each.tile, &each, each.target, row, std::min(each.bottom, row + rowsPerBand)});
    if (wetTeam) {
        // A wet dab's columns are worked out once, not once a band.
        findWetColumns();
        bandTeam_.runPiece(bands.size(), std::size_t(pixels_ / kWetPixelsPerHelper), [&](std::size_t index) {
            const Band& band = bands[index];
            const std::size_t at = std::size_t(band.laid - laid_.data());
            for (std::size_t k = 0; k < band.tile->dabs.size(); ++k)
                KivDabRasterizer::lay(band.tile->dabs[k], band.target, wetColumnsOf(at, k), band.first, band.end);
        });
    } else {
        KivBandRunner::run(bands.size(), KivBandRunner::helpersFor(pixels_, bands.size()), [&bands](std::size_t index) {
            const Band& band = bands[index];
            KivDabRasterizer::lay(band.tile->dabs, band.target, band.first, band.end);
        });
    }
    finish();
}

void KivDabBatch::findWetColumns() {
    wetColumnsMade_.clear();
    wetColumns_.clear();
    firstWetColumns_.clear();
    for (const Laid& each : laid_) {
        firstWetColumns_.push_back(wetColumns_.size());
        // A tile under another takes the same columns of the dab.
        for (const auto& dab : each.tile->dabs) wetColumns_.push_back(wetColumnsMade_.of(dab, each.target));
    }
}

const KivDabRasterizer::WetColumns* KivDabBatch::wetColumnsOf(std::size_t laid, std::size_t dab) const {
    return laid < firstWetColumns_.size() ? wetColumns_[firstWetColumns_[laid] + dab] : nullptr;
}

bool KivDabBatch::layFollowedBy(int top, int rows, int count, double followPixels,
                                const std::function<std::pair<int, int>(int)>& writes,
                                const std::function<void(int)>& follow) {
    if (tiles_.empty() || !pickUps_.empty() || rows < 1 || count < 1) return false;
    findTargets();
    // The document rows the dabs change, and the bands that hold them.
    int dabsTop = std::numeric_limits<int>::max(), dabsBottom = std::numeric_limits<int>::min();
    for (const Laid& each : laid_)
        if (each.top < each.bottom) {
            dabsTop = std::min(dabsTop, each.documentY + each.top);
            dabsBottom = std::max(dabsBottom, each.documentY + each.bottom);
        }
    const auto bandOf = [&](int row) { return int(std::floor(double(row - top) / rows)); };
    const int firstLaid = dabsTop < dabsBottom ? bandOf(dabsTop) : 0;
    const int lastLaid = dabsTop < dabsBottom ? bandOf(dabsBottom - 1) : -1;
    // Lays the dabs over the document rows of band b.
    const auto layBand = [&](int b) { layRows(top + b * rows, top + (b + 1) * rows, -1); };
    // Every wet row a band's dabs read and a follower rewrites is read no further than a band from it.
    std::vector<int>& followerOf = followerOfRow_;
    followerOf.clear();
    for (int f = 0; f < count; ++f) {
        const auto [from, to] = writes(f);
        if (from < 0 || from >= to) continue;
        if (followerOf.size() < std::size_t(to)) followerOf.resize(std::size_t(to), -1);
        std::fill(followerOf.begin() + from, followerOf.begin() + to, f);
    }
    for (int b = firstLaid; b <= lastLaid; ++b) {
        const int first = top + b * rows;
        for (const Laid& each : laid_)
            for (const auto& dab : each.tile->dabs) {
                const auto read =
                    KivDabRasterizer::wetRowsOf(dab, each.target, first - each.documentY, first + rows - each.documentY);
                if (!read) return false;
                for (int row = std::max(read->first, 0); row < std::min(read->second, int(followerOf.size())); ++row)
                    if (followerOf[std::size_t(row)] >= 0 && std::abs(followerOf[std::size_t(row)] - b) > 1) return false;
            }
    }
    // The dabs' columns are worked out once, not once a band.
    findWetColumns();
    // Step s lays band s (nothing beyond the dabs' rows); whoever lays the last
    // of bands b − 1, b and b + 1 follows band b, so no step waits for another.
    const int firstStep = std::min(firstLaid, -1), lastStep = std::max(lastLaid, count);
    const std::size_t steps = std::size_t(lastStep - firstStep + 1);
    const std::unique_ptr<std::atomic<bool>[]> laid(new std::atomic<bool>[steps]);
    const std::unique_ptr<std::atomic<bool>[]> followed(new std::atomic<bool>[steps]);
    for (std::size_t i = 0; i < steps; ++i) {
        laid[i].store(false, std::memory_order_relaxed);
        followed[i].store(false, std::memory_order_relaxed);
    }
    const auto index = [&](int band) { return std::size_t(band - firstStep); };
    const auto step = [&](std::size_t at) {
        const int s = firstStep + int(at);
        if (s >= firstLaid && s <= lastLaid) layBand(s);
        laid[at].store(true);
        for (int b = std::max(s - 1, 0); b <= std::min(s + 1, count - 1); ++b)
            if (laid[index(b - 1)].load() && laid[index(b)].load() && laid[index(b + 1)].load() &&
                !followed[index(b)].exchange(true))
                follow(b);
    };
    try {
        bandTeam_.runPiece(steps, std::size_t((pixels_ + followPixels) / kWetPixelsPerHelper), step);
    } catch (...) {
        // A step threw and the steps after it were skipped: the rows laid so
        // far go up and the batch is emptied all the same, so that no dab stays
        // queued to be laid again by the next call; the caller gets the error.
        finish();
        throw;
    }
    finish();
    return true;
}

void KivDabBatch::layRows(int first, int end, int stage) const {
    for (std::size_t at = 0; at < laid_.size(); ++at) {
        const Laid& each = laid_[at];
        const int from = std::max(first - each.documentY, each.top), to = std::min(end - each.documentY, each.bottom);
        if (from >= to) continue;
        for (std::size_t k = 0; k < each.tile->dabs.size(); ++k)
            if (stage < 0 || each.tile->stages[k] == stage)
                KivDabRasterizer::lay(each.tile->dabs[k], each.target, wetColumnsOf(at, k), from, to);
    }
}

namespace {

// The band of kRowsPerLinkedBand document rows holding the row, counted from the document's row 0.
int linkedBandOf(int row) {
    constexpr int rows = KivDabBatch::kRowsPerLinkedBand;
    return row >= 0 ? row / rows : -((rows - 1 - row) / rows);
}

// The band of the document row the pick-up's wet row reads.
int linkedBandOf(const KivDabBatch::PickUp& pickUp, int wetRow) {
    return linkedBandOf(std::clamp(pickUp.originY + wetRow, pickUp.top, pickUp.bottom - 1));
}

}  // namespace

std::pair<int, int> KivDabBatch::bandsOf(const PickUp& pickUp) {
    return {linkedBandOf(pickUp, 0), linkedBandOf(pickUp, pickUp.height - 1)};
}

std::pair<int, int> KivDabBatch::wetRowsOf(const PickUp& pickUp, int band) {
    const auto [firstBand, lastBand] = bandsOf(pickUp);
    if (band < firstBand || band > lastBand) return {0, 0};
    // The first band takes in too the rows above the document, the last those below it.
    const int first = band == firstBand ? 0 : band * kRowsPerLinkedBand - pickUp.originY;
    const int end = band == lastBand ? pickUp.height : (band + 1) * kRowsPerLinkedBand - pickUp.originY;
    return {std::clamp(first, 0, pickUp.height), std::clamp(end, 0, pickUp.height)};
}

bool KivDabBatch::laidNear(int stage, const PickUp& pickUp, const PickUp* also) const {
    // The pick-up's bands grow with its rows: the ends of those read are the farthest.
    const auto near = [](const PickUp& each, int band, std::pair<int, int> read) {
        return read.first >= 0 && read.second <= each.height && linkedBandOf(each, read.first) >= band - 1 &&
               linkedBandOf(each, read.second - 1) <= band + 1;
    };
    // A dab over tiles side by side reads the same wet rows over the same
    // bands in each. What a tile's reads hang on (its first document row, the
    // dab's rows on it, their wet rows) is kept for the first few looked at,
    // and a tile the same as one of them is passed over: its answer is theirs.
    struct Looked {
        int documentY, first, end;
        KivDabRasterizer::WetRows wetRows;
        bool operator==(const Looked&) const = default;
    };
    std::array<std::optional<Looked>, 8> looked;
    std::size_t lookedCount = 0;
    for (const TileDabs& each : tiles_) {
        const KivStorage2& tile = *each.tile;
        if (tile.isCleanedUp() || tile.halfPacked() || !KivDabRasterizer::laysInto(tile.format())) continue;
        const KivDabRasterizer::Target target{nullptr, tile.width(), tile.height(),
                                              KivStorage2::fixBytesPerRow(int64_t(tile.width()) * tile.bytesPerPixel()),
                                              tile.format()};
        const int documentY = int(tile.untrimmedRectInDocumentSpace().origin.y);
        for (std::size_t k = 0; k < each.dabs.size(); ++k) {
            if (each.stages[k] != stage) continue;
            const auto [first, end] = KivDabRasterizer::rowsOf(each.dabs[k], target);
            if (first >= end) continue;
            const KivDabRasterizer::WetRows wetRows(each.dabs[k], target);
            const Looked these{documentY, first, end, wetRows};
            const auto lookedEnd = looked.begin() + std::ptrdiff_t(lookedCount);
            if (std::find(looked.begin(), lookedEnd, these) != lookedEnd) continue;
            if (lookedCount < looked.size()) looked[lookedCount++] = these;
            for (int b = linkedBandOf(documentY + first); b <= linkedBandOf(documentY + end - 1); ++b) {
                const int from = std::max(first, b * kRowsPerLinkedBand - documentY);
                const int to = std::min(end, (b + 1) * kRowsPerLinkedBand - documentY);
                const auto read = wetRows.of(from, to);
                if (!read) return false;
                if (read->first >= read->second) continue;
                if (!near(pickUp, b, *read) || (also && !near(*also, b, *read))) return false;
            }
        }
    }
    return true;
}

bool KivDabBatch::takesInNear(const PickUp& last, const PickUp& pickUp) {
    const auto near = [&](int row) { return std::abs(linkedBandOf(pickUp, row) - linkedBandOf(last, row)) <= 1; };
    if (!near(0)) return false;
    // A pick-up's band stays that of its first row until a row reads the first
    // document row of a band: the two bands apart can change only at such a
    // row of either, and those are all looked at.
    for (const PickUp* each : {&last, &pickUp}) {
        constexpr int rows = kRowsPerLinkedBand;
        for (int row = ((-each->originY) % rows + rows) % rows; row < pickUp.height; row += rows)
            if (!near(row)) return false;
    }
    return true;
}

bool KivDabBatch::deferPickUp(PickUp pickUp) {
    if (pickUp.height < 1 || pickUp.top >= pickUp.bottom || !pickUp.takeIn) return false;
    const int stage = int(pickUps_.size());
    // The dabs queued since the last pick-up read what it took in near where
    // they lay (they are all queued now), and no row this one takes in from
    // further than a band away; this one takes in each wet row no further
    // than a band from where the last took it in.
    const PickUp* const last = stage > 0 ? &pickUps_.back() : nullptr;
    if (last && (last->height != pickUp.height || !takesInNear(*last, pickUp))) return false;
    if (!laidNear(stage, pickUp, last)) return false;
    pickUps_.push_back(std::move(pickUp));
    return true;
}

void KivDabBatch::layWithPickUps() {
    findTargets();
    findWetColumns();
    // Pick-up s takes in its bands and the dabs after it (stage s + 1) are
    // laid over theirs; stage 0 holds the dabs queued before any pick-up.
    const int stages = int(pickUps_.size()) + 1;
    int firstBand = std::numeric_limits<int>::max(), lastBand = std::numeric_limits<int>::min();
    double pixels = pixels_;
    for (const PickUp& pickUp : pickUps_) {
        const auto [first, last] = bandsOf(pickUp);
        firstBand = std::min(firstBand, first);
        lastBand = std::max(lastBand, last);
        pixels += pickUp.pixels;
    }
    for (const Laid& each : laid_)
        if (each.top < each.bottom) {
            firstBand = std::min(firstBand, linkedBandOf(each.documentY + each.top));
            lastBand = std::max(lastBand, linkedBandOf(each.documentY + each.bottom - 1));
        }
    const int bands = lastBand - firstBand + 1;
    const std::size_t helpers = std::size_t(pixels / kWetPixelsPerHelper);
    // The dabs of the last pick-up were not yet queued when it was: where they
    // read wet rows further than a band from theirs, they are laid after it all.
    const bool lastLaidNear = laidNear(stages - 1, pickUps_.back());
    // A step is a stage's pick-up or dabs over one band. Pick-up s over band b
    // follows the dabs before it over bands b − 1 to b + 1 (the rows it reads,
    // and the wet rows they read, which it rewrites) and pick-up s − 1 over
    // those bands (the wet rows it mixes into); dabs s over band b follow
    // pick-up s over bands b − 1 to b + 1 (the wet rows they read) and dabs
    // s − 1 over b. A step with nothing to do is a step all the same, so that
    // following it is following what it follows. Whoever finishes the last step
    // another follows makes that one ready; a worker runs next a step it made
    // ready over the band of the one it ran, else takes the ready step of its
    // home (below) whose band is nearest that one's (the latest made ready of
    // those as near): the rows it reads are then likeliest still in its own
    // cache, where rows last written on another core are read at about memory
    // speed.
    const auto idOf = [&](int stage, bool pickUp, int band) { return (stage * 2 + (pickUp ? 0 : 1)) * bands + band; };
    const auto exists = [&](int stage, bool pickUp, int band) {
        return stage >= 0 && stage < stages && band >= 0 && band < bands && !(pickUp && stage == 0) &&
               !(!pickUp && stage == stages - 1 && !lastLaidNear);
    };
    const auto forEachFollowerOf = [&](int stage, bool pickUp, int band, const auto& follower) {
        for (int b = band - 1; b <= band + 1; ++b) {
            if (pickUp && exists(stage, false, b)) follower(idOf(stage, false, b));
            if (exists(stage + 1, true, b)) follower(idOf(stage + 1, true, b));
        }
        if (!pickUp && exists(stage + 1, false, band)) follower(idOf(stage + 1, false, band));
    };
    const auto forEachFollower = [&](int id, const auto& follower) {
        forEachFollowerOf(id / bands / 2, (id / bands) % 2 == 0, id % bands, follower);
    };
    const int ids = stages * 2 * bands;
    std::vector<int>& waiting = waiting_;
    waiting.assign(std::size_t(ids), 0);
    std::vector<int>& ready = ready_;
    ready.clear();
    std::size_t steps = 0;
    // The steps in the order of their ids (stage by stage, a stage's pick-up
    // before its dabs, band by band), each found by its place, not its id.
    for (int stage = 0; stage < stages; ++stage)
        for (const bool pickUp : {true, false})
            for (int band = 0; band < bands; ++band)
                if (exists(stage, pickUp, band)) {
                    ++steps;
                    forEachFollowerOf(stage, pickUp, band, [&](int follower) { ++waiting[std::size_t(follower)]; });
                }
    for (int stage = stages - 1; stage >= 0; --stage)
        for (const bool pickUp : {false, true})
            for (int band = bands - 1; band >= 0; --band)
                if (exists(stage, pickUp, band) && waiting[std::size_t(idOf(stage, pickUp, band))] == 0)
                    ready.push_back(idOf(stage, pickUp, band));
    // Held only to hand out a step or count down its followers: a waiter spins,
    // which at radius 256 ends a piece about 5% sooner than sleeping in the kernel.
    KivSpinLock readyLock;
    // How many steps are ready, for the workers out of steps to watch without
    // taking the lock that those finishing steps need to hand out the next.
    std::atomic<std::size_t> readyCount{ready.size()};
    std::atomic<std::size_t> left{steps};
    std::atomic<bool> failed{false};
    const auto run = [&](int id) {
        const int stage = id / bands / 2, band = firstBand + id % bands;
        if ((id / bands) % 2 == 0) {
            const PickUp& pickUp = pickUps_[std::size_t(stage - 1)];
            const auto [first, end] = wetRowsOf(pickUp, band);
            if (first < end) pickUp.takeIn(first, end);
        } else {
            layRows(band * kRowsPerLinkedBand, (band + 1) * kRowsPerLinkedBand, stage);
        }
    };
    // The threads that take steps (the caller and its helpers, as runPiece
    // caps them) each have a home: a run of neighbouring bands, the i-th of
    // as many. A worker takes a ready step of its home before any other, so
    // that from dab to dab the same rows, wet and laid, are read and written
    // on the same core; it takes another's only when none of its own is
    // ready. Any order of the ready steps lays the same pixels.
    const std::size_t workers = dispatchWorkerCount();
    const int threads = int(std::min(helpers + 1, std::max<std::size_t>(workers, 1)));
    const auto work = [&](std::size_t worker) {
        const int home = int(std::min(worker, std::size_t(threads - 1)));
        const int homeFirst = bands * home / threads, homeEnd = bands * (home + 1) / threads;
        // A step over the band of the one this worker has just run, made ready
        // by it: the worker keeps it for itself and runs it next, while the rows
        // it reads are still in its cache.
        int next = -1, lastBand = -1;
        for (int idle = 0; (next >= 0 || left.load(std::memory_order_acquire) > 0) &&
                           !failed.load(std::memory_order_relaxed);) {
            int id = std::exchange(next, -1);
            if (id < 0 && readyCount.load(std::memory_order_acquire) > 0) {
                const std::lock_guard<KivSpinLock> lock(readyLock);
                if (!ready.empty()) {
                    auto nearest = ready.end() - 1;
                    // Away from home costs more than any distance within it.
                    const auto distance = [&](int step) {
                        const int band = step % bands;
                        const int away = band >= homeFirst && band < homeEnd ? 0 : bands;
                        return away + (lastBand >= 0 ? std::abs(band - lastBand) : 0);
                    };
                    for (auto each = nearest; each != ready.begin() && distance(*nearest) > 0;)
                        if (distance(*--each) < distance(*nearest)) nearest = each;
                    id = *nearest;
                    ready.erase(nearest);
                    readyCount.store(ready.size(), std::memory_order_release);
                }
            }
            if (id < 0) {
                // A long wait gives the processor up: the step awaited may be on a thread that lost its own.
                if (++idle < 256)
                    KivBandRunner::relax();
                else
                    std::this_thread::yield();
                continue;
            }
            idle = 0;
            lastBand = id % bands;
            try {
                run(id);
            } catch (...) {
                failed.store(true);
                throw;
            }
            {
                const std::lock_guard<KivSpinLock> lock(readyLock);
                forEachFollower(id, [&](int follower) {
                    if (--waiting[std::size_t(follower)] != 0) return;
                    if (next < 0 && follower % bands == id % bands)
                        next = follower;
                    else
                        ready.push_back(follower);
                });
                readyCount.store(ready.size(), std::memory_order_release);
            }
            left.fetch_sub(1, std::memory_order_acq_rel);
        }
    };
    try {
        // Each worker takes ready steps until none is left.
        bandTeam_.runPiece(helpers + 1, helpers, work);
        if (!lastLaidNear)
            bandTeam_.runPiece(std::size_t(bands), std::size_t(pixels_ / kWetPixelsPerHelper), [&](std::size_t b) {
                const int band = firstBand + int(b);
                layRows(band * kRowsPerLinkedBand, (band + 1) * kRowsPerLinkedBand, stages - 1);
            });
    } catch (...) {
        // As layFollowedBy: what was laid goes up, the batch is emptied, the caller gets the error.
        finish();
        throw;
    }
    finish();
}

void KivDabBatch::finish() {
    std::vector<Changed>& changed = changed_;
    changed.clear();
    for (const Laid& each : laid_)
        if (each.top < each.bottom) changed.push_back({each.copy, each.tile->tile.get(), each.top, each.bottom});
    for (const Written& each : written_) {
        if (each.tile->isCleanedUp()) continue;
        const auto known = copies_.constFind(each.tile->identifier());
        Copy* copy = known != copies_.constEnd() && (*known)->tile == each.tile ? known->get() : nullptr;
        if (copy || laysInPlace(*each.tile)) changed.push_back({copy, each.tile.get(), each.top, each.bottom});
    }
    // Only the rows that changed go up, except the first time a copy is sent.
    for (const Changed& each : changed) {
        if (!each.copy) {
            // Laid in place: the tile's colour no longer says what it holds.
            each.tile->setPlainColor(std::nullopt);
            each.tile->touch();
            continue;
        }
        KivStorage2& tile = *each.copy->tile;
        const int top = each.copy->sent ? each.top : 0;
        const int bottom = each.copy->sent ? each.bottom : tile.height();
        const int rowBytes = KivStorage2::fixBytesPerRow(int64_t(tile.width()) * tile.bytesPerPixel());
        // The drawable marks the area the dabs changed dirty; the rest of the tile is not redrawn.
        if (tile.replaceRowsWith(top, bottom - top, each.copy->pixels.get() + std::ptrdiff_t(top) * rowBytes)) {
            each.copy->sent = true;
        } else {
            forget(tile);
        }
    }
    for (TileDabs& each : tiles_) {
        each.dabs.clear();
        spareDabs_.push_back(std::move(each.dabs));
    }
    tiles_.clear();
    bands_.clear();
    wetColumnsMade_.clear();
    wetColumns_.clear();
    firstWetColumns_.clear();
    changed.clear();
    laid_.clear();
    written_.clear();
    planes_.clear();
    pickUps_.clear();
    forgottenCopies_.clear();
    pixels_ = 0;
    wet_ = false;
}

KivDabBatch::Writable KivDabBatch::pixelsFor(const std::shared_ptr<KivStorage2>& tile) {
    if (!tile || tile->isCleanedUp() || tile->halfPacked()) return {};
    // The same choice lay() makes, so that what is read is what the next dabs are laid into.
    if (laysInPlace(*tile)) {
        forget(*tile);
        return {tile->data8(), tile->bytesPerRow()};
    }
    Copy* copy = copyOf(tile);
    if (!copy) return {};
    return {copy->pixels.get(), KivStorage2::fixBytesPerRow(int64_t(tile->width()) * tile->bytesPerPixel())};
}

KivDabBatch::Readable KivDabBatch::readablePixelsOf(const std::shared_ptr<KivStorage2>& tile) {
    const Writable pixels = pixelsFor(tile);
    return {pixels.pixels, pixels.bytesPerRow};
}

KivDabBatch::Writable KivDabBatch::writablePixelsOf(const std::shared_ptr<KivStorage2>& tile, int top, int bottom) {
    const Writable pixels = pixelsFor(tile);
    if (!pixels.pixels || top >= bottom) return pixels;
    const auto known = std::find_if(written_.begin(), written_.end(),
                                    [&](const Written& each) { return each.tile == tile; });
    if (known == written_.end()) {
        written_.push_back({tile, top, bottom});
    } else {
        known->top = std::min(known->top, top);
        known->bottom = std::max(known->bottom, bottom);
    }
    return pixels;
}

const uint8_t* KivDabBatch::pixelsOf(const KivStorage2& tile) const {
    const auto known = copies_.constFind(tile.identifier());
    return known != copies_.constEnd() && (*known)->tile.get() == &tile ? (*known)->pixels.get() : nullptr;
}

void KivDabBatch::forget(const KivStorage2& tile) {
    if (!pickUps_.empty()) {
        const auto known = copies_.constFind(tile.identifier());
        if (known != copies_.constEnd()) forgottenCopies_.push_back(*known);
    }
    copies_.remove(tile.identifier());
}

void KivDabBatch::forget() {
    if (!pickUps_.empty())
        for (const auto& copy : std::as_const(copies_)) forgottenCopies_.push_back(copy);
    copies_.clear();
}
