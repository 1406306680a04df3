#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

// The Euclidean distance from every pixel of an RGBA8 picture to the nearest
// pixel of a region of its alpha, in time linear in the pixels: first down
// each column the nearest pixel of the region above or below (columns split
// over the worker pool), then along each row the lower envelope of the
// parabolas (x − q)² + g(q)² through those column distances, which finds the
// nearest pixel of the whole picture. It gives what the distance programs'
// searches give, without their cost growing with the radius.
//
// As in those programs, a partly covered pixel of the region lies its
// uncovered fraction further away: the distance through a pixel of the region
// is its Euclidean distance plus that fraction (the smallest fraction where
// two pixels of a column are equally near). Columns only count pixels up to
// `reach` rows away, as the programs' searches stop there; distances beyond
// the reach come out larger than the reach, or kNone where nothing was found.
class KivDistanceField {
public:
    // The parts of a picture measured from, as "position" numbers them.
    enum Position : int {
        KivDistancePositionOutside = 1,  // from the covered pixels (alpha > 0)
        KivDistancePositionInside = 2,   // from the uncovered ones (alpha < 1)
        KivDistancePositionCentred = 3,  // from the other side of the alpha edge
    };
    static constexpr float kNone = 1.0e9f;

    // Reads the alpha of a width × height picture (rows bytesPerRow apart) and
    // finds the column distances, over the worker pool. Positions other than 2
    // and 3 read as 1. The pixels must stay as they are while rows are read.
    void measureColumns(const uint8_t* pixels, std::ptrdiff_t bytesPerRow, int width, int height, int position,
                        int reach);

    // The distance D of each pixel of row y, `width` values: for a pixel of
    // the region (outside and inside) its own uncovered fraction; for a
    // centred band 0 on the edge — a partly covered pixel, a transparent one
    // under or over a covered one, a covered one beside a transparent one —
    // and else the distance to the other side. May be called on many threads
    // at once.
    void rowDistances(int y, float* distances) const;

    int width() const { return width_; }
    int height() const { return height_; }

private:
    // The nearest pixel of one region down each column: its distance in rows
    // (kNoRow beyond the reach) and its uncovered fraction in 1/255.
    struct Columns {
        std::vector<int32_t> rows;
        std::vector<uint8_t> fractions;
    };
    static constexpr int32_t kNoRow = INT32_MAX;

    uint8_t alphaAt(int x, int y) const { return pixels_[std::ptrdiff_t(y) * bytesPerRow_ + std::ptrdiff_t(x) * 4 + 3]; }
    // Down the columns [firstX, endX): `covered` true for the region alpha > 0
    // (fraction 255 − alpha), false for alpha < 255 (fraction alpha).
    void measureColumnBand(Columns& columns, bool covered, int firstX, int endX) const;
    // The envelope along row y of one region's columns: the distance through
    // the nearest pixel of the region for every x.
    void nearestAlongRow(const Columns& columns, int y, float* distances) const;

    const uint8_t* pixels_ = nullptr;
    std::ptrdiff_t bytesPerRow_ = 0;
    int width_ = 0, height_ = 0;
    int position_ = KivDistancePositionOutside;
    int reach_ = 0;
    Columns toCovered_, toUncovered_;
};
