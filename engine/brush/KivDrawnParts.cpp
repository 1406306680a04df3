/*
 * Keeps a record, tile by tile, of the pixels painted, so that later work can be limited to them.
 * While the record is known, note() adds each draw both to one rectangle for its tile and to a
 * rectangle for each band of rows it crosses; pixelsIn() answers from the first and rowsIn() from
 * the second. Both move their answers from document space to the asked tile's own origin.
 */
#include "engine/brush/KivDrawnParts.h"

#include <cmath>
#include <vector>

void KivDrawnParts::start() {
    parts_.clear();
    known_ = true;
}

void KivDrawnParts::forget() {
    parts_.clear();
    known_ = false;
}

void KivDrawnParts::note(CGRect tile, CGRect drawn) {
    // A record begun midway would miss the earlier draws and pass for a full one, so nothing is
    // kept before start().
    if (!known_) return;
    // A pixel more on each side: a dab's rectangle rounded outward by its draw
    // stays inside.
    const CGRect part = CGRectIntersection(CGRectInset(CGRectIntegral(drawn), -1, -1), tile);
    if (CGRectIsNull(part) || CGRectIsEmpty(part)) return;
    Part* noted = nullptr;
    for (Part& each : parts_)
        if (CGRectEqualToRect(each.tile, tile)) {
            noted = &each;
            break;
        }
    if (!noted) {
        const auto bands = std::size_t(std::ceil(tile.size.height / kBandRows));
        // CGRectNull is neutral in a union, so the first draw sets the rectangle; a zero rectangle
        // would stretch it to the document's origin.
        parts_.push_back({tile, CGRectNull, std::vector<CGRect>(bands, CGRectNull)});
        noted = &parts_.back();
    }
    noted->drawn = CGRectUnion(noted->drawn, part);
    const double top = tile.origin.y;
    // The range excludes last: a part from row 10 to row 40 of the tile gives first 0 and last 3,
    // so bands 0 to 2 are updated.
    const auto first = std::size_t(std::floor((CGRectGetMinY(part) - top) / kBandRows));
    const auto last = std::size_t(std::ceil((CGRectGetMaxY(part) - top) / kBandRows));
    for (std::size_t band = first; band < last && band < noted->bands.size(); ++band) {
        const CGRect rows = CGRectMake(tile.origin.x, top + double(band) * kBandRows, tile.size.width, kBandRows);
        const CGRect inBand = CGRectIntersection(part, rows);
        if (!CGRectIsNull(inBand) && !CGRectIsEmpty(inBand))
            noted->bands[band] = CGRectUnion(noted->bands[band], inBand);
    }
}

void KivDrawnParts::emptied(CGRect tile) {
    // Matches the exact rectangle given to note(); a tile of another grid that merely overlaps
    // removes nothing.
    std::erase_if(parts_, [&](const Part& each) { return CGRectEqualToRect(each.tile, tile); });
}

CGRect KivDrawnParts::pixelsIn(CGRect tile) const {
    CGRect found = CGRectNull;
    for (const Part& each : parts_) {
        const CGRect part = CGRectIntersection(each.drawn, tile);
        if (!CGRectIsNull(part) && !CGRectIsEmpty(part)) found = CGRectUnion(found, part);
    }
    if (CGRectIsNull(found)) return found;
    return CGRectIntegral(CGRectOffset(found, -tile.origin.x, -tile.origin.y));
}

std::vector<CGRect> KivDrawnParts::rowsIn(CGRect tile) const {
    std::vector<CGRect> found;
    for (const Part& each : parts_) {
        if (!CGRectIntersectsRect(each.drawn, tile)) continue;
        for (const CGRect band : each.bands) {
            const CGRect rows = CGRectIntersection(band, tile);
            if (CGRectIsNull(rows) || CGRectIsEmpty(rows)) continue;
            found.push_back(CGRectIntegral(CGRectOffset(rows, -tile.origin.x, -tile.origin.y)));
        }
    }
    return found;
}
