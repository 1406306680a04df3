#include "engine/brush/KivDabBatch.h"

#include "engine/graph/KivBandRunner.h"
#include "engine/storage/KivStorage2.h"
#include "engine/storage/KivStorage2Lock.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <limits>

void KivDabBatch::add(const std::shared_ptr<KivStorage2>& tile, const KivDabRasterizer::Dab& dab,
                      std::initializer_list<const std::shared_ptr<KivStorage2>*> planes) {
    if (!tile) return;
    // Dabs come tile after tile in sorted drawing, so the last tile is the likely one.
    auto at = std::find_if(tiles_.rbegin(), tiles_.rend(), [&](const TileDabs& each) { return each.tile == tile; });
    if (at == tiles_.rend()) {
        tiles_.push_back({tile, {}});
        if (!spareDabs_.empty()) {
            tiles_.back().dabs = std::move(spareDabs_.back());
            spareDabs_.pop_back();
        }
        at = tiles_.rbegin();
    }
    at->dabs.push_back(dab);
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
    wetColumns_.clear();
    firstWetColumns_.clear();
    for (const Laid& each : laid_) {
        firstWetColumns_.push_back(wetColumns_.size());
        // A tile under another takes the same columns of the dab.
        for (const auto& dab : each.tile->dabs)
            wetColumns_.push_back(KivDabRasterizer::wetColumnsOf(dab, each.target, wetColumns_));
    }
}

const KivDabRasterizer::WetColumns* KivDabBatch::wetColumnsOf(std::size_t laid, std::size_t dab) const {
    return laid < firstWetColumns_.size() ? wetColumns_[firstWetColumns_[laid] + dab].get() : nullptr;
}

bool KivDabBatch::layFollowedBy(int top, int rows, int count, double followPixels,
                                const std::function<std::pair<int, int>(int)>& writes,
                                const std::function<void(int)>& follow) {
    if (tiles_.empty() || rows < 1 || count < 1) return false;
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
    const auto layBand = [&](int b) {
        const int first = top + b * rows, end = first + rows;
        for (std::size_t at = 0; at < laid_.size(); ++at) {
            const Laid& each = laid_[at];
            const int from = std::max(first - each.documentY, each.top), to = std::min(end - each.documentY, each.bottom);
            if (from >= to) continue;
            for (std::size_t k = 0; k < each.tile->dabs.size(); ++k)
                KivDabRasterizer::lay(each.tile->dabs[k], each.target, wetColumnsOf(at, k), from, to);
        }
    };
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
    wetColumns_.clear();
    firstWetColumns_.clear();
    changed.clear();
    laid_.clear();
    written_.clear();
    planes_.clear();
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

void KivDabBatch::forget(const KivStorage2& tile) { copies_.remove(tile.identifier()); }

void KivDabBatch::forget() { copies_.clear(); }
