/*
 * Finds distances in two passes. measureColumns walks the columns down and up and stores, for each
 * pixel, the rows to the nearest region pixel of its column and that pixel's fraction.
 * rowDistances then combines the columns of one row through nearestAlongRow, so measureColumns
 * must have finished before a row is asked for. The bands write separate columns of the shared
 * tables, and reading rows changes no member, which is what lets both passes run on several
 * threads.
 */
#include "engine/graph/KivDistanceField.h"

#include "engine/graph/KivPixelLoops.h"
#include "platform/Dispatch.h"

#include <algorithm>
#include <cmath>
#include <limits>

void KivDistanceField::measureColumns(const uint8_t* pixels, std::ptrdiff_t bytesPerRow, int width, int height,
                                      int position, int reach) {
    pixels_ = pixels;
    bytesPerRow_ = bytesPerRow;
    width_ = std::max(width, 0);
    height_ = std::max(height, 0);
    position_ = position == KivDistancePositionInside || position == KivDistancePositionCentred
                    ? position
                    : KivDistancePositionOutside;
    reach_ = std::max(reach, 0);
    const bool covered = position_ != KivDistancePositionInside;
    const bool uncovered = position_ != KivDistancePositionOutside;
    const std::size_t count = std::size_t(width_) * std::size_t(height_);
    // Only the regions the position needs get tables; a centred band needs both. Values left from
    // an earlier picture do no harm, as the downward walk writes every cell.
    for (auto [columns, wanted] : {std::pair{&toCovered_, covered}, std::pair{&toUncovered_, uncovered}}) {
        columns->rows.resize(wanted ? count : 0);
        columns->fractions.resize(wanted ? count : 0);
    }
    if (count == 0) return;
    // Bands of whole columns, each walked row by row so memory is read in order.
    const int bands = std::clamp(width_ / 16, 1, KivPixelLoops::cores());
    dispatchApply(std::size_t(bands), [&](std::size_t band) {
        // Neighbouring bands share their bound, so no column is missed or done twice: 100 columns
        // in 6 bands split at 16, 33, 50, 66 and 83.
        const int firstX = int(std::size_t(width_) * band / std::size_t(bands));
        const int endX = int(std::size_t(width_) * (band + 1) / std::size_t(bands));
        if (covered) measureColumnBand(toCovered_, true, firstX, endX);
        if (uncovered) measureColumnBand(toUncovered_, false, firstX, endX);
    });
}

void KivDistanceField::measureColumnBand(Columns& columns, bool covered, int firstX, int endX) const {
    const int n = endX - firstX;
    if (n <= 0) return;
    const auto at = [&](int y) { return std::ptrdiff_t(y) * width_; };
    // Downwards: the nearest pixel of the region at or above.
    std::vector<int> nearest(std::size_t(n), -1);
    for (int y = 0; y < height_; ++y) {
        const uint8_t* row = pixels_ + std::ptrdiff_t(y) * bytesPerRow_;
        int32_t* rows = columns.rows.data() + at(y);
        uint8_t* fractions = columns.fractions.data() + at(y);
        for (int x = firstX; x < endX; ++x) {
            const uint8_t a = row[std::ptrdiff_t(x) * 4 + 3];
            int& last = nearest[std::size_t(x - firstX)];
            if (covered ? a > 0 : a < 255) {
                last = y;
                rows[x] = 0;
                fractions[x] = covered ? uint8_t(255 - a) : a;
            } else if (last >= 0 && y - last <= reach_) {
                rows[x] = y - last;
                // Row `last` was filled earlier in this same walk, so its cell already holds that
                // pixel's own fraction.
                fractions[x] = columns.fractions[std::size_t(at(last) + x)];
            } else {
                rows[x] = kNoRow;
                fractions[x] = 0;
            }
        }
    }
    // Upwards: the nearest pixel of the region below, where it is nearer.
    std::fill(nearest.begin(), nearest.end(), -1);
    for (int y = height_ - 1; y >= 0; --y) {
        int32_t* rows = columns.rows.data() + at(y);
        uint8_t* fractions = columns.fractions.data() + at(y);
        for (int x = firstX; x < endX; ++x) {
            int& next = nearest[std::size_t(x - firstX)];
            // A zero can only be a region pixel from the first walk. It keeps its own fraction,
            // which rows above may then copy.
            if (rows[x] == 0) {
                next = y;
                continue;
            }
            if (next < 0 || next - y > reach_) continue;
            const int32_t d = next - y;
            const uint8_t fraction = columns.fractions[std::size_t(at(next) + x)];
            // kNoRow is the largest int32_t, so a pixel found below always replaces "nothing
            // found". For covered alphas 255, 0, 0, 128 the third row goes from 2 rows with
            // fraction 0 to 1 row with fraction 127.
            if (d < rows[x]) {
                rows[x] = d;
                fractions[x] = fraction;
            } else if (d == rows[x]) {
                fractions[x] = std::min(fractions[x], fraction);
            }
        }
    }
}

void KivDistanceField::nearestAlongRow(const Columns& columns, int y, float* distances) const {
    const int32_t* g = columns.rows.data() + std::ptrdiff_t(y) * width_;
    const uint8_t* fractions = columns.fractions.data() + std::ptrdiff_t(y) * width_;
    // The lower envelope of the parabolas (x − q)² + g(q)²: v holds the
    // columns whose parabola is lowest somewhere, z where each starts to be.
    std::vector<int> v(static_cast<std::size_t>(width_));
    std::vector<float> z(std::size_t(width_) + 1);
    const auto lift = [&](int q) { return float(g[q]) * float(g[q]) + float(q) * float(q); };
    int k = -1;
    for (int q = 0; q < width_; ++q) {
        // A column without a find has no parabola; squaring kNoRow would only put a huge false one
        // into the envelope.
        if (g[q] == kNoRow) continue;
        if (k < 0) {
            k = 0;
            v[0] = q;
            z[0] = -std::numeric_limits<float>::infinity();
            z[1] = std::numeric_limits<float>::infinity();
            continue;
        }
        const float own = lift(q);
        float s = 0;
        for (;;) {
            const int p = v[std::size_t(k)];
            // Where the new parabola meets the last one kept. Columns 0 and 4 with g = 3 and 1
            // give (17 − 9) / 8 = 1: up to x = 1 column 0 is nearest, beyond it column 4.
            s = (own - lift(p)) / float(2 * (q - p));
            // If the crossing lies at or before the start of the last parabola, that one is lowest
            // nowhere and is dropped. z[0] is minus infinity, so the loop ends at the first
            // parabola at the latest.
            if (s > z[std::size_t(k)]) break;
            --k;
        }
        ++k;
        v[std::size_t(k)] = q;
        z[std::size_t(k)] = s;
        z[std::size_t(k) + 1] = std::numeric_limits<float>::infinity();
    }
    if (k < 0) {
        std::fill_n(distances, width_, kNone);
        return;
    }
    // j only moves forward along the row, which keeps the cost linear; the infinity after the last
    // start stops it.
    std::size_t j = 0;
    for (int x = 0; x < width_; ++x) {
        while (z[j + 1] < float(x)) ++j;
        const int q = v[j];
        const float dx = float(x - q), dy = float(g[q]);
        // The fraction is added once the nearest pixel is chosen and has no say in the choice.
        distances[x] = std::sqrt(dx * dx + dy * dy) + float(fractions[q]) / 255.0f;
    }
}

void KivDistanceField::rowDistances(int y, float* distances) const {
    // For a row outside the picture `distances` is left untouched.
    if (y < 0 || y >= height_ || width_ == 0) return;
    if (position_ == KivDistancePositionOutside) return nearestAlongRow(toCovered_, y, distances);
    if (position_ == KivDistancePositionInside) return nearestAlongRow(toUncovered_, y, distances);
    // A centred band: transparent pixels measure to the covered ones and
    // covered pixels to the uncovered ones; beyond the picture is transparent.
    std::vector<float> inside(static_cast<std::size_t>(width_));
    nearestAlongRow(toCovered_, y, distances);
    nearestAlongRow(toUncovered_, y, inside.data());
    const auto alpha = [&](int x, int yy) { return x < 0 || yy < 0 || x >= width_ || yy >= height_ ? 0 : alphaAt(x, yy); };
    for (int x = 0; x < width_; ++x) {
        const uint8_t a = alphaAt(x, y);
        // A step between rows is marked on its transparent pixel, a step between columns on its
        // opaque one, so an edge is one pixel wide. Opaque pixels in the first and last column
        // count as edge too.
        const bool edge = (a > 0 && a < 255) || (a == 0 && (alpha(x, y - 1) == 255 || alpha(x, y + 1) == 255)) ||
                          (a == 255 && (alpha(x - 1, y) == 0 || alpha(x + 1, y) == 0));
        if (edge) distances[x] = 0;
        else if (a == 255) distances[x] = inside[std::size_t(x)];
    }
}
