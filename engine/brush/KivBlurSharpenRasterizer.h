#pragma once

#include "engine/graph/KivDabRasterizer.h"

#include <cstdint>
#include <vector>

// The CPU loops of the blur and sharpen dab, computing for every pixel what
// KivDrawBlurSharpenOperation's program computes for its fragment: the eight
// neighbours and the pixel itself, premultiplied, weighed by a 3 × 3 kernel
// whose centre weight follows the flow (blur: 64 at no flow down to 0.25 at
// full flow; sharpen: −512 down to −64, so that the neighbours are taken
// away), mixed into the pixel by the tip's coverage (bilinear, or nearest for
// hard edges), the colour kept to what a pixel can hold. Every pixel reads the
// pixels as they were before the dab; the document's edge pixels stand for
// those beyond it. Pixels whose centre lies outside the dab's quad are left
// alone, as the rasterizer leaves them.
//
// A dab may span several tiles and reads one pixel beyond its own, so it is
// laid over the tiles of a buffer at once, in bands of rows: a band first
// gathers the pixels of its rows and of the rows either side, premultiplied,
// then works its rows out from there and writes them into the tiles. The bands
// of a large dab run across the worker pool, the rows either side of each
// (which its neighbours rewrite) gathered before they start. A dab whose sides lie along the axes finds
// a column's place on the tip once. The pixel loop takes four pixels a step,
// built for AVX-512, AVX2 and plain x86-64 and chosen at run time, each lane
// to the scalar loop's bits. Tiles are RGBA half floats or bytes, rounded as the
// framebuffer of that format rounds.
class KivBlurSharpenRasterizer {
public:
    static constexpr int32_t Blur = 0;
    static constexpr int32_t Sharpen = 1;

    struct Dab {
        // The tip's coverage (its first byte, or half float).
        KivDabRasterizer::Plane tip;
        // The tip's top-left corner in document pixels and the steps from it to
        // the top-right and the bottom-left corners (any parallelogram).
        double originX = 0, originY = 0, acrossX = 0, acrossY = 0, downX = 0, downY = 0;
        // "inputAlpha": more flow, a stronger effect.
        float flow = 1;
        int32_t blurOrSharpen = Blur;
    };

    // A tile of the buffer: its place in the document and its RAM pixels, read
    // and rewritten in place.
    struct Tile {
        int x = 0, y = 0, width = 0, height = 0;
        uint8_t* pixels = nullptr;
        int bytesPerRow = 0;
    };

    // The buffer the dab is laid into: its tiles (one format), the document
    // rectangle [left, right) × [top, bottom) whose edge pixels are repeated
    // beyond it, and where no tile lies the pixels read as clear.
    struct Buffer {
        std::vector<Tile> tiles;
        int64_t format = 0;
        int left = 0, top = 0, right = 0, bottom = 0;
    };

    // The document rows and columns [left, right) × [top, bottom) the dab may
    // change, within the document; empty when left ≥ right or top ≥ bottom.
    struct Area {
        int left = 0, top = 0, right = 0, bottom = 0;
        bool empty() const { return left >= right || top >= bottom; }
    };

    static bool laysInto(int64_t format);
    // The centre weight of the kernel at the flow, as the program finds it.
    static float centreWeight(int32_t blurOrSharpen, float flow);
    static Area areaOf(const Dab& dab, const Buffer& buffer);
    // Whether the pixel loop takes the widest vectors the processor has or
    // none (tests compare the two).
    enum class Vectors : uint8_t { Widest, None };
    // Lays the dab into the buffer's tiles; answers the area it may have changed.
    static Area lay(const Dab& dab, const Buffer& buffer, Vectors vectors = Vectors::Widest);
    // Pixels of a dab's area from which its bands are spread over the worker
    // pool: below, waking the pool costs more than it saves on a loaded machine
    // (a dab of radius 64 lays faster on the calling thread).
    static constexpr int64_t kPixelsForWorkers = 64 * 1024;
    // Rows a worker takes at a time.
    static constexpr int kRowsPerBand = 16;
};
