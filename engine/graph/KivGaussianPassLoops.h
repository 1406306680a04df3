#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

class KivStorage2;

// One pass of the Gaussian blur as CPU loops over a storage's RAM pixels, as
// the programs draw it: premultiplied sums of the pixel and of the curve's
// taps on both sides along one axis, with the curve's 16-bit weights over
// 2 · curveSum + 1; taps beyond the input repeat its edge pixels. A pass
// along y first premultiplies the whole input (prepareRows, on every core);
// a pass along x reads each row as it sums it. sumRow may then run for any
// rows at once.
class KivGaussianPassLoops {
public:
    // The weights as the curve gives them and the sum of the unquantised ones.
    void setCurve(const std::vector<uint16_t>& weights, float curveSum);
    // A pass over the first width × height pixels of the input (RGBA bytes,
    // straight); with `invertAlpha` the pass reads 1 − alpha.
    void begin(const uint8_t* input, std::ptrdiff_t bytesPerRow, int width, int height, bool alongY,
               bool invertAlpha = false);
    bool needsPreparing() const { return alongY_; }
    // The core's share of premultiplying the input (cores < 1: all of it).
    void prepareRows(int core, int cores);
    // The premultiplied sums of row y over columns [firstX, endX) (endX < 0:
    // to the end), 4 floats a column into `sum`; `scratch` is the caller's
    // own, kept between calls.
    void sumRow(int y, float* sum, std::vector<float>& scratch, int firstX = 0, int endX = -1) const;

    // For a pass along y: the sums of rows [firstY, endY) over columns
    // [firstX, endX), row after row into `sums` (4 floats a column, rows
    // packed), worked a few columns at a time down all the rows, so that the
    // rows those columns read stay in the first-level cache from one output
    // row to the next. The same floats as sumRow gives row by row.
    void sumRowsAlongY(int firstY, int endY, float* sums, int firstX, int endX) const;

    int width() const { return width_; }
    int height() const { return height_; }

    // Calls rows(y) for the rows of the core's share: bands of rows dealt
    // round the cores (cores < 1: every row).
    template <class Rows>
    static void forBandsOfCore(int core, int cores, int height, const Rows& rows) {
        forEachBandOfCore(core, cores, height, [&](int first, int end) {
            for (int y = first; y < end; ++y) rows(y);
        });
    }
    // The same bands, each as band(first, end): rows [first, end).
    static constexpr int kBandRows = 16;
    template <class Band>
    static void forEachBandOfCore(int core, int cores, int height, const Band& band) {
        const int step = cores < 1 ? 1 : cores;
        const int first = cores < 1 ? 0 : core;
        for (int b = first; b * kBandRows < height; b += step)
            band(b * kBandRows, std::min(height, (b + 1) * kBandRows));
    }

    // The nearest byte of a value in 0 … 1 (halves up), clamped.
    static uint8_t byteOf(float v) {
        return static_cast<uint8_t>((v > 0.0f ? (v < 1.0f ? v : 1.0f) : 0.0f) * 255.0f + 0.5f);
    }
    // Premultiplied sums of `count` pixels (4 floats a pixel) back to
    // straight colour in 0 … 1: colour over alpha, alpha as it is; clear
    // where there is no alpha.
    static void straightRow(const float* sums, float* to, int count);
    // The same, each value then to its byte, with the alpha first divided by
    // `alphaDivisor` (1: as it is).
    static void straightBytesRow(const float* sums, uint8_t* to, int count, float alphaDivisor = 1.0f);

private:
    void premultiplyRow(int y, float* to) const;

    std::vector<float> kernel_;
    const uint8_t* input_ = nullptr;
    std::ptrdiff_t bytesPerRow_ = 0;
    int width_ = 0, height_ = 0;
    bool alongY_ = false;
    bool invertAlpha_ = false;
    // The premultiplied input of a pass along y, every float written by
    // prepareRows: kept between passes and never cleared.
    std::unique_ptr<float[]> premultiplied_;
    std::size_t premultipliedCapacity_ = 0;
};
