#pragma once

#include <cmath>

// The dither noise of the stroke programs and the merges that stand in for
// them: at a texture coordinate (u, v), fract(sin(12.9898 hu + 78.233 hv) ×
// 43758.5453) of the hashes hu and hv of its two coordinates, each hash
// fract(sin(n) × 43758.5453 × seed), in single precision with the C library's
// sine, exactly as worked out pixel by pixel.
//
// A row of pixels shares its row's hash and a column its column's, so the
// merges work out the hashes once and the noise of a whole row at a time
// (row): where the processor has AVX-512, eight pixels a step,
// each sine worked out in double precision and rounded to single precision
// when it lies clear of the halfway points between two floats by more than the
// C library's own sine can miss by (elsewhere the C library's sine itself), so
// that every value is the one noise gives.
class KivDitherNoise {
public:
    static float fract(float v) { return v - std::floor(v); }
    // The hash of a coordinate.
    static float hash(float n, float seed) { return fract(std::sin(n) * 43758.5453f * seed); }
    // The noise from the hashes of its two coordinates.
    static float noise(float columnHash, float rowHash) {
        return fract(std::sin(12.9898f * columnHash + 78.233f * rowHash) * 43758.5453f);
    }
    // noise(columnHashes[i], rowHash) into out[i] for i in [0, count).
    static void row(const float* columnHashes, float rowHash, float* out, int count);
    // Whether row is quicker than noise for every pixel (where it is not, it
    // works them out one by one, and a caller needing only some pixels' noise
    // does better asking noise for those).
    static bool rowsAtOnce();
};
