#pragma once

#include "engine/graph/KivOperation2.h"

#include <array>
#include <cstdint>

// The first step of a seed fill: turns the sampled image (input 1) into a
// distance map (the output, one byte per pixel of the same size) saying how far
// each pixel's colour is from "seedColor", 0 being the seed colour itself.
//
// For a one-byte input the distance is the difference from the seed's alpha.
// For 8-bit RGBA it is the larger of the alpha difference and the largest
// colour difference scaled by the pixel's own alpha, so fully transparent
// pixels differ only by alpha. Components are taken on the 0…255 scale, the
// seed's truncated. CPU only: rows are striped over the storage manager's
// cores, row y to core y mod n. Input and output must hold RAM pixels; other
// pixel formats are left alone.
class KivPrepareToBucketFillOperation : public KivOperationClass<KivPrepareToBucketFillOperation> {
public:
    void processCPU() override;
    void processCore(int core, int cores) override;

    // The seed colour's components on the 0…255 scale (red, green, blue, alpha), truncated.
    static std::array<int, 4> seedComponents(const Color& seed);
    // One row of `width` 8-bit RGBA pixels turned into their distances from the seed.
    static void distancesOfRGBARow(const std::uint8_t* pixels, std::uint8_t* distances, int width,
                                   const std::array<int, 4>& seed);
};
