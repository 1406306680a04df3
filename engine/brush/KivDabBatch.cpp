#include "engine/brush/KivDabBatch.h"

#include "engine/storage/KivStorage2.h"
#include "engine/storage/KivStorage2Lock.h"
#include "platform/Dispatch.h"

#include <algorithm>
#include <cmath>

void KivDabBatch::add(const std::shared_ptr<KivStorage2>& tile, const KivDabRasterizer::Dab& dab,
                      std::vector<std::shared_ptr<KivStorage2>> planes) {
    if (!tile) return;
    // Dabs come tile after tile in sorted drawing, so the last tile is the likely one.
    auto at = std::find_if(tiles_.rbegin(), tiles_.rend(), [&](const TileDabs& each) { return each.tile == tile; });
    if (at == tiles_.rend()) {
        tiles_.push_back({tile, {}});
        at = tiles_.rbegin();
    }
    at->dabs.push_back(dab);
    for (auto& plane : planes)
        if (plane) planes_.push_back(std::move(plane));
    pixels_ += std::abs(dab.acrossX * dab.downY - dab.acrossY * dab.downX);
}

void KivDabBatch::lay() {
    if (tiles_.empty()) return;
    // Every tile stays locked (and so in RAM) until all its bands are laid.
    std::vector<KivStorage2Lock> locks;
    locks.reserve(tiles_.size());
    struct Band {
        const TileDabs* tile;
        KivDabRasterizer::Target target;
        int first, end;
    };
    std::vector<Band> bands;
    for (const TileDabs& each : tiles_) {
        KivStorage2& tile = *each.tile;
        if (tile.isCleanedUp() || tile.halfPacked() || !KivDabRasterizer::laysInto(tile.format())) continue;
        locks.emplace_back(tile, KivStorage2Lock::Access::ReadAndWrite);
        if (!tile.data8()) continue;
        const KivDabRasterizer::Target target{tile.data8(), tile.width(), tile.height(), tile.bytesPerRow(),
                                              tile.format()};
        int top = target.height, bottom = 0;
        for (const auto& dab : each.dabs) {
            const auto [first, end] = KivDabRasterizer::rowsOf(dab, target);
            if (first >= end) continue;
            top = std::min(top, first);
            bottom = std::max(bottom, end);
        }
        for (int row = top; row < bottom; row += kRowsPerBand)
            bands.push_back({&each, target, row, std::min(bottom, row + kRowsPerBand)});
    }
    const auto layBand = [&bands](std::size_t index) {
        const Band& band = bands[index];
        for (const auto& dab : band.tile->dabs) KivDabRasterizer::lay(dab, band.target, band.first, band.end);
    };
    if (pixels_ < kPixelsForWorkers || bands.size() < 2) {
        for (std::size_t i = 0; i < bands.size(); ++i) layBand(i);
    } else {
        dispatchApply(bands.size(), layBand);
    }
    for (const TileDabs& each : tiles_) each.tile->setPlainColor(std::nullopt);
    locks.clear();
    tiles_.clear();
    planes_.clear();
    pixels_ = 0;
}
