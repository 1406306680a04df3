#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

// One pass of the box blur as CPU loops over RGBA bytes (straight alpha), as
// the program draws it: each output pixel the premultiplied sum of the pixel
// and of its neighbours at distances 1 … k = ceil(ρ) along the axis, the
// outermost pair weighted ρ − (k − 1), over 2ρ + 1, then divided by its
// alpha; taps beyond the input repeat its edge pixels.
//
// Pixels are premultiplied as whole numbers (colour · alpha, alpha · 255) and
// summed as such, so the window sums are exact and a pixel's value does not
// depend on where its window started sliding: a row's window slides along it
// once, a column's down a band of rows once, whatever the radius.
class KivBoxBlurLoops {
public:
    // Lanes of scratch a caller keeps between calls on one thread.
    using Scratch = std::vector<uint32_t>;

    // ρ is clamped to [0, 8191]: the sums stay below 2³².
    explicit KivBoxBlurLoops(double radius);

    int reach() const { return reach_; }

    // Along a row of `width` pixels: writes output pixels [firstX, endX) to
    // `to` (the byte of pixel firstX first).
    void blurRow(const uint8_t* row, int width, int firstX, int endX, uint8_t* to, Scratch& scratch) const;

    // Down the columns [firstX, endX) of an input of `height` rows: writes
    // output rows [firstY, endY) of those columns, each to `output` plus the
    // row's offset (`output` is the byte of pixel 0 of row 0).
    void blurColumns(const uint8_t* input, std::ptrdiff_t inputBytesPerRow, int height, int firstX, int endX,
                     int firstY, int endY, uint8_t* output, std::ptrdiff_t outputBytesPerRow, Scratch& scratch) const;

private:
    int reach_ = 0;        // k
    float outer_ = 0.0f;   // the weight of the pair at k
    float alphaScale_ = 0.0f;  // from a sum of alpha · 255 to 0 … 1
};
